// A caller's query text is outside input: the restriction must never crash or hang on it, and a
// query it accepts must come back as the caller's text with only the main table's name replaced by
// a derived table that holds the filter: the text around it untouched, still one statement, the
// filter inside the derived table's own parentheses (not in a literal or a comment, not below a
// parenthesis the caller opened), and that derived table a query of the main table the restriction
// accepts in turn.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connector/session/RestrictedQuery.h"
#include "platform/db/SingleSelect.h"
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
    const RestrictedQuery::Reference* main = nullptr;
    for (const auto& r : q.references())
        if (r.main) {
            if (main) std::abort();
            main = &r;
        }
    if (!main || main->depth != 0) std::abort();

    const std::string restricted = q.withFilter("(KXFILTERMARK = 1)");
    const std::string& text = q.text();
    const size_t tail = text.size() - main->end;
    if (restricted.size() <= text.size() || restricted.compare(0, main->begin, text, 0, main->begin) != 0 ||
        restricted.compare(restricted.size() - tail, tail, text, main->end, tail) != 0)
        std::abort();
    if (!kx::db::SingleSelect::check(restricted)) std::abort();

    // What replaced the name: a parenthesis that closes where it ends (an alias may follow), the
    // filter right inside it.
    const std::string inserted = restricted.substr(main->begin, restricted.size() - tail - main->begin);
    const auto tokens = SqlLexer::significant(inserted);
    if (tokens.size() < 2 || tokens.front().kind != kx::db::SqlTokenKind::OpenParen) std::abort();
    size_t close = 0, marks = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const auto& t = tokens[i];
        if (t.depth < 0) std::abort();
        if (t.kind == kx::db::SqlTokenKind::CloseParen && t.depth == 0 && !close) close = i;
        if (t.kind == kx::db::SqlTokenKind::Word && SqlLexer::isWord(inserted, t, "KXFILTERMARK")) {
            if (t.depth != 2 || close) std::abort();
            ++marks;
        }
    }
    if (marks != 1 || !close) std::abort();
    const std::string body = inserted.substr(tokens.front().end, tokens[close].begin - tokens.front().end);
    const RestrictedQuery inner = RestrictedQuery::analyse(body);
    if (inner.refusal() != RestrictedQuery::Refusal::None || inner.mainTable() != q.mainTable()) std::abort();
    return 0;
}
