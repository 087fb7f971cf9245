// dBASE table files come from outside: any bytes, with or without a memo file, must end in rows or
// an automation error, never in a read past the data or an allocation beyond its size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "connector/sources/DbfTable.h"
#include "platform/base/AutomationError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes split the rest into table and memo file (a split of 0 means no memo).
    const size_t split = std::min<size_t>(size - 2, size_t{data[0]} << 8 | data[1]);
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::optional<std::string> memo;
    if (split > 0) memo = rest.substr(rest.size() - split);
    try {
        kx::connector::sources_detail::DbfTable table(rest.substr(0, rest.size() - split), std::move(memo));
        const int columns = static_cast<int>(table.columns().size());
        while (table.next())
            for (int c = 0; c < columns; ++c)
                if (!table.isNull(c)) (void)table.value(c);
    } catch (const kx::automation::AutomationError&) {
    }
    return 0;
}
