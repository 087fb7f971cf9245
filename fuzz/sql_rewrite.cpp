// Command texts of callers reach the dialect translation unchecked: lexing and translating must
// never crash, hang or read out of bounds, whatever the bytes; the lexer's tokens always cover
// the text exactly; LIKE patterns and the collation behave on any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/ServerDate.h"
#include "platform/db/sqlite/SqliteFunctions.h"
#include "platform/db/sqlite/TsqlRewriter.h"

namespace {

void walk(const std::vector<kx::db::sqlite::BatchStatement>& statements) {
    for (const auto& s : statements) {
        if (s.parameterCount < 0 || s.firstParameter < 0) std::abort();
        walk(s.body);
        walk(s.elseBody);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    uint32_t at = 0;
    for (const kx::db::SqlToken& t : kx::db::SqlLexer::tokenize(in)) {
        if (t.begin != at || t.end <= t.begin || t.end > in.size()) std::abort();
        at = t.end;
    }
    if (at != in.size()) std::abort();

    // Column types by the first letter of the column, so that the typed paths (dates, numbers,
    // bits) meet every kind of text.
    kx::db::sqlite::TsqlRewriter rewriter(
        [](std::string_view catalog) {
            if (catalog.size() > 3) throw kx::db::DbError(kx::db::hresult::kUnknownTable, "unknown");
            return std::string("kxcat_1");
        },
        [](std::string_view, std::string_view column) -> std::string {
            switch (column.empty() ? ' ' : column[0]) {
                case 'D': return "datetime";
                case 'E': return "date";
                case 'I': return "int";
                case 'B': return "bit";
                case 'M': return "money";
                case 'N': return "decimal(5,2)";
                case 'F': return "float";
                case 'T': return "varchar(20)";
                default: return {};
            }
        });
    try {
        walk(rewriter.rewrite(in));
    } catch (const kx::db::DbError&) {
        // Refused text is an answer, not a fault.
    }

    for (auto type : {kx::db::sqlite::DateType::DateTime, kx::db::sqlite::DateType::Date}) {
        const auto r = kx::db::sqlite::readDate(in, type, static_cast<int>(size % 130));
        if (r.status == kx::db::sqlite::DateRead::Ok) {
            // What was read is written back in the stored form, which reads back to the same point.
            const auto again = kx::db::sqlite::readStoredDate(kx::db::sqlite::storedDateText(r.value));
            if (!again || again->day != r.value.day || again->ms != r.value.ms) std::abort();
            (void)kx::db::sqlite::dateInStyle(r.value, static_cast<int>(size % 130));
        }
    }

    const size_t nl = in.find('\n');
    const std::string_view pattern = in.substr(0, nl);
    const std::string_view text = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
    (void)kx::db::sqlite::likeMatch(pattern, text, '!');
    const int ab = kx::db::sqlite::compareCiAs(pattern, text);
    const int ba = kx::db::sqlite::compareCiAs(text, pattern);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
    return 0;
}
