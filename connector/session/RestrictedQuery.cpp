#include "connector/session/RestrictedQuery.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "connector/session/cSQLRestriktion.h"
#include "platform/db/SingleSelect.h"
#include "platform/db/SqlLexer.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using db::SqlLexer;
using db::SqlToken;
using db::SqlTokenKind;

namespace {

bool isName(const SqlToken& t) {
    return t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::QuotedName;
}

std::string nameOf(std::string_view sql, const SqlToken& t) {
    return text::uCase(SqlLexer::nameValue(t.text(sql)));
}

bool oneOf(std::string_view sql, const SqlToken& t, std::initializer_list<std::string_view> words) {
    if (t.kind != SqlTokenKind::Word) return false;
    for (auto w : words)
        if (SqlLexer::isWord(sql, t, w)) return true;
    return false;
}

}  // namespace

RestrictedQuery RestrictedQuery::analyse(const std::string& sql) {
    RestrictedQuery q;
    auto refuse = [&q](Refusal why = Refusal::MainTable) {
        q.refusal_ = why;
        if (why != Refusal::UnlistedTable) q.refusedTable_.clear();
        q.mainTable_.clear();
        q.refs_.clear();
        return q;
    };
    // Comments go: a filter appended behind a line comment would otherwise be commented out. One
    // semicolon that ends the text ends the statement and goes as well.
    const std::vector<SqlToken> all = SqlLexer::tokenize(sql);
    size_t lastSignificant = all.size();
    for (size_t i = all.size(); i-- > 0;)
        if (!all[i].isTrivia()) {
            lastSignificant = i;
            break;
        }
    for (size_t i = 0; i < all.size(); ++i) {
        const SqlToken& t = all[i];
        if (!t.terminated) return refuse();
        if (t.kind == SqlTokenKind::LineComment || t.kind == SqlTokenKind::BlockComment ||
            (i == lastSignificant && t.kind == SqlTokenKind::Semicolon))
            q.text_ += ' ';
        else
            q.text_ += t.text(sql);
    }
    const std::string_view s = q.text_;
    // One SELECT: a statement behind it (with or without a semicolon), a write or a call anywhere
    // would run outside every filter.
    if (!db::SingleSelect::check(s)) return refuse();
    const std::vector<SqlToken> tokens = SqlLexer::significant(s);

    int32_t maxDepth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        if (t.depth < 0) return refuse();
        maxDepth = std::max(maxDepth, t.depth);
        // Each of these carries rows past the one condition the filter is put on, or reads
        // outside the database.
        if (oneOf(s, t,
                  {"UNION", "INTERSECT", "EXCEPT", "OPENROWSET", "OPENQUERY", "OPENDATASOURCE", "OPENXML"}))
            return refuse();
        // "x IN table" reads a table by a name that stands behind no FROM.
        if (oneOf(s, t, {"IN"}) && i + 1 < tokens.size() && tokens[i + 1].kind != SqlTokenKind::OpenParen)
            return refuse();
    }

    // The tables the query reads, scope by scope (a parenthesis opens a new one).
    std::vector<Reference>& refs = q.refs_;
    std::vector<long> fromOf;  // for each reference, the FROM it stands right behind, or -1
    std::vector<size_t> firstToken;
    std::vector<bool> inFrom(static_cast<size_t>(maxDepth) + 2, false);
    // The first table behind the top-level FROM is refused as the main table it cannot be.
    bool mainSeen = false;
    auto expectRef = [&](size_t j, int32_t depth, long fromToken) -> bool {
        const bool mainPlace = !mainSeen && depth == 0 && fromToken >= 0;
        if (mainPlace) mainSeen = true;
        auto unlisted = [&](std::string_view written) {
            if (!mainPlace) q.refusedTable_ = std::string(written);
            return false;
        };
        // A FROM, JOIN or comma of a FROM list with no table behind it: the text is not read whole,
        // so it is refused rather than passed on half understood.
        if (j >= tokens.size()) return false;
        const SqlToken& first = tokens[j];
        if (first.kind == SqlTokenKind::OpenParen) {
            // A derived table; a parenthesised join would hide its tables from this reading.
            return j + 1 < tokens.size() && oneOf(s, tokens[j + 1], {"SELECT", "VALUES"});
        }
        // The engine takes a string in a table's place for the table's name.
        if (first.kind == SqlTokenKind::String || first.kind == SqlTokenKind::NString) return false;
        // A variable, "::function" or anything else in a table's place reads what no list names.
        if (!isName(first)) return unlisted(first.text(s));
        Reference r;
        r.depth = depth;
        r.name = nameOf(s, first);
        size_t last = j;
        size_t k = j + 1;
        // Only the default schema may qualify a name: another schema (sys, INFORMATION_SCHEMA),
        // database or server holds tables of the same name that no list means.
        bool otherSchema = false;
        std::vector<std::string> parts = {r.name};
        while (k < tokens.size() && tokens[k].kind == SqlTokenKind::Dot) {
            // A dotted name counts by its last part; a dot with no name behind it leaves no name.
            size_t dots = 0;
            while (k < tokens.size() && tokens[k].kind == SqlTokenKind::Dot) ++k, ++dots;
            if (dots > 1) otherSchema = true;
            if (k < tokens.size() && isName(tokens[k])) {
                r.name = nameOf(s, tokens[k]);
                parts.push_back(r.name);
                last = k;
                ++k;
            } else {
                r.name.clear();
                last = k - 1;
            }
        }
        if (parts.size() > 2 || (parts.size() == 2 && parts.front() != "DBO")) otherSchema = true;
        r.begin = first.begin;
        r.end = tokens[last].end;
        r.written = std::string(s.substr(r.begin, r.end - r.begin));
        if (otherSchema || !cSQLRestriktion::IsReadableTable(r.name)) return unlisted(r.written);
        r.alias = isName(tokens[last]) ? std::string(tokens[last].text(s)) : std::string();
        if (k < tokens.size()) {
            const SqlToken& next = tokens[k];
            // A table-valued function (under a listed name or any other) is no table.
            if (next.kind == SqlTokenKind::OpenParen) return unlisted(r.written);
            r.hasAlias = oneOf(s, next, {"AS"}) || next.kind == SqlTokenKind::QuotedName ||
                         next.kind == SqlTokenKind::String ||
                         (next.kind == SqlTokenKind::Word && !SqlLexer::isKeyword(next.text(s)));
        }
        r.lastToken = last;
        if (r.hasAlias) {
            size_t a = oneOf(s, tokens[k], {"AS"}) ? k + 1 : k;
            if (a < tokens.size() && isName(tokens[a])) {
                r.exposed = SqlLexer::nameValue(tokens[a].text(s));
                r.lastToken = a;
            }
        } else {
            r.exposed = isName(tokens[last]) ? SqlLexer::nameValue(tokens[last].text(s)) : std::string();
        }
        refs.push_back(r);
        fromOf.push_back(fromToken);
        firstToken.push_back(j);
        return true;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        const auto d = static_cast<size_t>(std::max(t.depth, 0));
        bool ok = true;
        if (t.kind == SqlTokenKind::OpenParen) {
            inFrom[d + 1] = false;
        } else if (t.kind == SqlTokenKind::Comma) {
            if (inFrom[d]) ok = expectRef(i + 1, t.depth, -1);
        } else if (oneOf(s, t, {"SELECT", "WHERE", "GROUP", "HAVING", "ORDER", "FOR", "OPTION"})) {
            inFrom[d] = false;
        } else if (oneOf(s, t, {"FROM"})) {
            inFrom[d] = true;
            ok = expectRef(i + 1, t.depth, static_cast<long>(i));
        } else if (oneOf(s, t, {"JOIN", "APPLY"})) {
            ok = expectRef(i + 1, t.depth, -1);
        }
        if (!ok) return refuse(q.refusedTable_.empty() ? Refusal::MainTable : Refusal::UnlistedTable);
    }

    // The main table: the first one behind the top-level FROM, a bare name behind a single blank.
    long mainIndex = -1;
    for (size_t r = 0; r < refs.size(); ++r)
        if (refs[r].depth == 0 && fromOf[r] >= 0) {
            mainIndex = static_cast<long>(r);
            break;
        }
    if (mainIndex < 0) return refuse();
    Reference& main = refs[static_cast<size_t>(mainIndex)];
    const SqlToken& mainToken = tokens[firstToken[static_cast<size_t>(mainIndex)]];
    if (mainToken.kind != SqlTokenKind::Word || main.written != mainToken.text(s)) return refuse();
    const SqlToken& from = tokens[static_cast<size_t>(fromOf[static_cast<size_t>(mainIndex)])];
    if (s.substr(from.end, main.begin - from.end) != " ") return refuse();
    if (!cSQLRestriktion::IsAclTable(main.name) && !cSQLRestriktion::IsFreeReadTable(main.name))
        return refuse();
    main.main = true;

    // Detail rows pass no filter in the SQL: their values are judged row by row in the result, so
    // a detail table may only stand in the result's own FROM list, joined to the main table it
    // belongs to, and only once.
    int details = 0;
    for (const Reference& r : refs) {
        if (!cSQLRestriktion::IsDetTable(r.name)) continue;
        if (++details > 1 || r.depth != 0 || r.name != main.name + "DET") return refuse(Refusal::DetailTable);
        // Joined to the main table right behind it, on the master key: "M [m] [INNER] JOIN MDET [d]
        // ON m.DSN = d.M_DSN", names in any case, aliases allowed.
        size_t k = main.lastToken + 1;
        if (k < tokens.size() && oneOf(s, tokens[k], {"INNER"})) ++k;
        if (!(k < tokens.size() && oneOf(s, tokens[k], {"JOIN"}) && k + 1 < tokens.size() &&
              tokens[k + 1].begin == r.begin))
            return refuse(Refusal::DetailTable);
        k = r.lastToken + 1;
        auto nameAt = [&](size_t i, const std::string& upper) {
            return i < tokens.size() && isName(tokens[i]) && nameOf(s, tokens[i]) == upper;
        };
        auto dotAt = [&](size_t i) { return i < tokens.size() && tokens[i].kind == SqlTokenKind::Dot; };
        const bool on = k < tokens.size() && oneOf(s, tokens[k], {"ON"}) && nameAt(k + 1, text::uCase(main.exposed)) &&
                        dotAt(k + 2) && nameAt(k + 3, "DSN") && k + 4 < tokens.size() &&
                        tokens[k + 4].kind == SqlTokenKind::Operator && tokens[k + 4].text(s) == "=" &&
                        nameAt(k + 5, text::uCase(r.exposed)) && dotAt(k + 6) && nameAt(k + 7, main.name + "_DSN");
        if (!on) return refuse(Refusal::DetailTable);
        // The whole condition decides, not its start: behind the equality only further conditions
        // joined by AND may follow, so that every detail row stays paired with its own master ("...
        // OR 1=1", "= d.M_DSN + ''" or "<> 0" behind it would pair it with any).
        const int32_t depth = tokens[k].depth;
        size_t j = k + 8;
        auto ends = [&](size_t i) {
            return i >= tokens.size() || tokens[i].depth < depth ||
                   (tokens[i].depth == depth &&
                    (tokens[i].kind == SqlTokenKind::Comma ||
                     oneOf(s, tokens[i], {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "OUTER", "WHERE", "GROUP",
                                          "HAVING", "ORDER", "FOR", "OPTION", "WINDOW", "LIMIT", "APPLY"})));
        };
        if (!ends(j) && !oneOf(s, tokens[j], {"AND"})) return refuse(Refusal::DetailTable);
        for (; !ends(j); ++j)
            if (tokens[j].depth == depth && oneOf(s, tokens[j], {"OR"})) return refuse(Refusal::DetailTable);
    }
    q.mainTable_ = main.name;
    for (const Reference& r : refs)
        if (r.name == "ARCHIV") q.namesArchive_ = true;
    // The archive form: SELECT * FROM ARCHIV, then nothing, a condition or an order.
    q.archiveForm_ = main.name == "ARCHIV" && tokens.size() >= 4 && oneOf(s, tokens[0], {"SELECT"}) &&
                     tokens[1].kind == SqlTokenKind::Operator && tokens[1].text(s) == "*" &&
                     oneOf(s, tokens[2], {"FROM"}) && tokens[3].begin == main.begin &&
                     tokens[3].kind == SqlTokenKind::Word &&
                     (tokens.size() == 4 || oneOf(s, tokens[4], {"WHERE", "ORDER"}));

    return q;
}

std::string RestrictedQuery::fenced(const std::string& body) {
    static constexpr std::string_view kPlain = "SELECT * FROM ";
    if (body.compare(0, kPlain.size(), kPlain) == 0)
        return "SELECT TOP (9223372036854775807) * FROM " + body.substr(kPlain.size());
    return "SELECT TOP (9223372036854775807) * FROM (" + body + ") AS kx_fenced";
}

std::string RestrictedQuery::withFilter(const std::string& filter, const ReadThrough& readThrough) const {
    struct Edit {
        size_t begin, end;
        std::string text;
    };
    std::vector<Edit> edits;
    for (const Reference& r : refs_) {
        std::string body;
        if (r.main && !filter.empty())
            body = "SELECT * FROM " + r.written + " WHERE " + filter;
        else if (readThrough)
            body = readThrough(r);
        if (body.empty()) continue;
        edits.push_back({r.begin, r.end, "(" + fenced(body) + ")" + (r.hasAlias ? "" : " AS " + r.alias)});
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    size_t pos = 0;
    for (const Edit& e : edits) {
        out.append(text_, pos, e.begin - pos);
        out += e.text;
        pos = e.end;
    }
    out.append(text_, pos, std::string::npos);
    return out;
}

}  // namespace kx::connector
