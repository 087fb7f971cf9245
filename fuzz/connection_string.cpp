// Connection strings come from the login file: parsing must never crash or hang, and the password
// must never survive redaction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/db/ConnectionString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const kx::db::ConnectionInfo info = kx::db::parseConnectionString(in);
    const std::string redacted = kx::db::redactedConnectionString(in);
    const kx::db::ConnectionInfo again = kx::db::parseConnectionString(redacted);
    if (!info.password.empty() && again.password == info.password && info.password != "***") std::abort();
    return 0;
}
