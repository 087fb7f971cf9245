// Command texts run on a small in-memory database through the embedded driver: translation, the
// server functions, LIKE, the collation and procedure calls must never crash or read out of
// bounds, whatever the text; failures come back as DbError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/DbError.h"
#include "platform/db/sqlite/SqliteConnection.h"

namespace {

constexpr const char* kSchema =
    "CREATE TABLE KX_DBTS (V INTEGER NOT NULL); INSERT INTO KX_DBTS VALUES (0);"
    "CREATE TABLE KX_PROCEDURES (NAME TEXT PRIMARY KEY COLLATE NOCASE, PARAMS TEXT NOT NULL, BODY TEXT NOT "
    "NULL);"
    "INSERT INTO KX_PROCEDURES VALUES ('P', 'A,B', 'SELECT @A, @B; INSERT INTO T (B) VALUES (@B)');"
    "CREATE TABLE T (A int, B varchar(10) COLLATE CI_AS, C datetime, D text COLLATE CI_AS, E image, F money);"
    "INSERT INTO T VALUES (1, 'Äpfel', '2008-12-18 14:05:09', 'x', X'00FF', 1.5), (NULL, NULL, NULL, NULL, "
    "NULL, NULL),"
    "(-5, 'b  ', '1900-01-01 00:00:00', 'ÄÖÜ ß', X'', 0);";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    kx::db::sqlite::SqliteOptions o;
    o.create = true;
    o.commandTimeout = 1;
    auto con = kx::db::sqlite::SqliteConnection::open(":memory:", o);
    con->executeNative(kSchema);
    try {
        auto cur = con->query(in);
        const int n = static_cast<int>(cur->columns().size());
        for (int rows = 0; rows < 1000 && cur->next(); ++rows)
            for (int i = 0; i < n; ++i) (void)cur->value(i);
    } catch (const kx::db::DbError&) {
        // Refused or failed commands are answers, not faults.
    }
    return 0;
}
