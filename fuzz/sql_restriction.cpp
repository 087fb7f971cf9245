// A caller's query text is outside input: the restriction must never crash or hang on it, and a
// query it accepts must carry the filter where the server evaluates it, not inside a literal or a
// comment, not below a parenthesis the caller opened.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connector/session/RestrictedQuery.h"
#include "platform/db/SqlLexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx::connector;
    using kx::db::SqlLexer;
    const std::string sql(reinterpret_cast<const char*>(data), size);
    std::string upper = sql;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("KXFILTERMARK") != std::string::npos) return 0;
    const RestrictedQuery q = RestrictedQuery::analyse(sql);
    if (q.refusal() != RestrictedQuery::Refusal::None) return 0;
    const std::string restricted = q.withFilter("(KXFILTERMARK = 1)");
    bool found = false;
    for (const auto& t : SqlLexer::significant(restricted)) {
        if (t.kind == kx::db::SqlTokenKind::Word && SqlLexer::isWord(restricted, t, "KXFILTERMARK")) {
            if (t.depth != 1) std::abort();
            found = true;
        }
    }
    if (!found) std::abort();
    const RestrictedQuery again = RestrictedQuery::analyse(restricted);
    if (again.refusal() != RestrictedQuery::Refusal::None || again.mainTable() != q.mainTable()) std::abort();
    return 0;
}
