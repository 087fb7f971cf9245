// Constructs of the dialect that the engine has under another form (OFFSET .. FETCH, a table value
// constructor with column names, TRIM(chars FROM text), the ^ operator, query hints), and those the
// embedded database refuses, each by its name: nothing the rewrite does not know reaches the engine
// to be answered with the engine's own message.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/tsql/Rewriter.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::tsql {

namespace {

[[noreturn]] void refuse(const std::string& construct) {
    throw DbError(hresult::kCommandText, construct + " is not supported by the embedded database.");
}

}  // namespace

void Rewriter::refusedConstructs(size_t b, size_t e) const {
    for (size_t i = b; i < e; ++i) {
        const SqlToken& tk = t_[i];
        if ((tk.kind == K::Other || tk.kind == K::Word) && (text(i).starts_with("#") || text(i).starts_with("$"))) {
            std::string name(text(i));
            if (i + 1 < n_ && t_[i + 1].begin == tk.end && t_[i + 1].kind == K::Word) name += text(i + 1);
            refuse(name[0] == '#' ? "The temporary table " + name : name);
        }
        // (SELECT ..) AS t (a, b): names for a derived table's columns.
        if (tk.kind == K::CloseParen && is(static_cast<size_t>(match_[i]) + 1, "SELECT")) {
            size_t a = i + 1;
            if (is(a, "AS")) ++a;
            if (isNameAt(a) && kindAt(a + 1, K::OpenParen)) refuse("A column list after the name of a derived table");
        }
        if (tk.kind != K::Word) continue;
        const std::string u = upperAt(i);
        if ((u == "CROSS" || u == "OUTER") && is(i + 1, "APPLY")) refuse(u + " APPLY");
        if (u == "PIVOT" || u == "UNPIVOT" || u == "TABLESAMPLE" || u == "MERGE" || u == "LATERAL") refuse(u);
        if (u == "FOR" && (is(i + 1, "XML") || is(i + 1, "JSON") || is(i + 1, "BROWSE")))
            refuse("FOR " + upperAt(i + 1));
        if (u == "NEXT" && is(i + 1, "VALUE") && is(i + 2, "FOR")) refuse("NEXT VALUE FOR");
        if (u == "WITHIN" && is(i + 1, "GROUP")) {
            const size_t open = kindAt(i - 1, K::CloseParen) ? static_cast<size_t>(match_[i - 1]) : i;
            refuse((open > 0 && open < i && kindAt(open - 1, K::Word) ? upperAt(open - 1) : std::string("An aggregate")) +
                   " ... WITHIN GROUP (ORDER BY ...)");
        }
        if ((u == "CURRENT_USER" || u == "SESSION_USER" || u == "SYSTEM_USER" || u == "USER") &&
            !kindAt(i + 1, K::Dot) && !(i > 0 && kindAt(i - 1, K::Dot)))
            refuse(u);
        if ((u == "STRING_SPLIT" || u == "GENERATE_SERIES") && kindAt(i + 1, K::OpenParen)) refuse(u);
        // PARSE and TRY_PARSE read text under a culture of their own.
        if ((u == "PARSE" || u == "TRY_PARSE") && kindAt(i + 1, K::OpenParen) && !(i > b && kindAt(i - 1, K::Dot)))
            refuse(u);
        if ((u == "ROLLUP" || u == "CUBE") && (kindAt(i + 1, K::OpenParen) || is(i - 1, "WITH")))
            refuse("GROUP BY " + u);
        if (u == "GROUPING" && (is(i + 1, "SETS") || kindAt(i + 1, K::OpenParen))) refuse("GROUPING");
        if (u == "GROUPING_ID" || u == "CONTAINS" || u == "FREETEXT" || u == "CONTAINSTABLE" || u == "FREETEXTTABLE" ||
            u == "OPENROWSET" || u == "OPENQUERY" || u == "OPENJSON" || u == "OPENXML" || u == "OPENDATASOURCE") {
            if (kindAt(i + 1, K::OpenParen)) refuse(u);
        }
        if ((u == "HASH" || u == "LOOP" || u == "REMOTE" || (u == "MERGE" && i > b)) && is(i + 1, "JOIN"))
            refuse("The join hint " + u);
        if (u == "INTO" && i > b && !is(i - 1, "INSERT") && !is(i - 1, "MERGE") && selectOwner(i) != kTop) {
            // SELECT .. INTO table: a new table from the rows (INSERT INTO is another statement).
            const size_t s = selectOwner(i);
            if (is(s, "SELECT") && t_[s].depth == t_[i].depth) refuse("SELECT ... INTO");
        }
    }
}

// OPTION (..) at the end of a statement: MAXRECURSION n bounds the recursion of common table
// expressions (recursions() enforces it); RECOMPILE, MAXDOP and the like only steer the plan and
// are dropped; any other hint is refused.
void Rewriter::queryOptions(size_t b, size_t e) {
    maxRecursion_ = 100;
    for (size_t i = b; i < e; ++i) {
        if (!is(i, "OPTION") || !kindAt(i + 1, K::OpenParen) || t_[i].depth != t_[b].depth) continue;
        const size_t close = static_cast<size_t>(match_[i + 1]);
        for (size_t k = i + 2; k < close; ++k) {
            const std::string h = kindAt(k, K::Word) ? upperAt(k) : std::string();
            if (h == "MAXRECURSION" && kindAt(k + 1, K::Number)) {
                const long n = std::strtol(std::string(text(k + 1)).c_str(), nullptr, 10);
                if (n < 0 || n > 32767)
                    throw DbError(hresult::kCommandText,
                                  "The MAXRECURSION option requires a number from 0 to 32767.");
                maxRecursion_ = static_cast<int>(n);
                ++k;
            } else if ((h == "MAXDOP" || h == "FAST" || h == "QUERYTRACEON") && kindAt(k + 1, K::Number)) {
                ++k;
            } else if (h == "RECOMPILE" || h == "KEEPFIXED" || h == "KEEP" || h == "PLAN" || h == "ROBUST" ||
                       h == "EXPAND" || h == "VIEWS" || h == "FORCE" || h == "ORDER") {
            } else if (!kindAt(k, K::Comma)) {
                refuse("The query hint " + std::string(text(k)));
            }
        }
        for (size_t k = i; k <= close; ++k) ed_.skip[k - ed_.base] = 1;
        i = close;
    }
}

// ORDER BY .. OFFSET n ROWS [FETCH FIRST|NEXT m ROWS ONLY] -> ORDER BY .. LIMIT m OFFSET n.
void Rewriter::offsetFetch(size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
        if (!is(i, "OFFSET")) continue;
        const int32_t d = t_[i].depth;
        size_t order = i;
        while (order > b && !(t_[order].depth == d && is(order, "ORDER"))) --order;
        if (!is(order, "ORDER")) syntaxError("Invalid usage of the option OFFSET in the statement.");
        const size_t s = selectOwner(i);
        if (s != kTop && (is(s + 1, "TOP") || ((is(s + 1, "DISTINCT") || is(s + 1, "ALL")) && is(s + 2, "TOP"))))
            throw DbError(hresult::kCommandText, "A TOP can not be used in the same query or sub-query as a OFFSET.");
        // A count: a number, a parameter or an expression in parentheses.
        auto count = [&](size_t k, const char* clause, bool positive) -> std::pair<std::string, size_t> {
            if (k >= e) syntaxError(std::string("Incorrect syntax near '") + clause + "'.");
            size_t past = k + 1;
            if (kindAt(k, K::OpenParen)) past = static_cast<size_t>(match_[k]) + 1;
            else if (!kindAt(k, K::Number) && !kindAt(k, K::Parameter))
                syntaxError("Incorrect syntax near '" + std::string(k < n_ ? text(k) : clause) + "'.");
            if (const std::optional<double> n = constantNumber(k, past)) {
                if (positive && *n <= 0)
                    throw DbError(hresult::kCommandText,
                                  "The number of rows provided for a FETCH clause must be greater then zero.");
                if (*n < 0)
                    throw DbError(hresult::kCommandText, "The offset specified in a OFFSET clause may not be negative.");
            }
            std::string expr = emit(k, past, false);
            if (!constantNumber(k, past)) expr = "KX_COUNT(" + expr + (positive ? ", 3)" : ", 4)");
            for (size_t x = k; x < past; ++x) {
                ed_.prefix[x - ed_.base].clear();
                ed_.skip[x - ed_.base] = 1;
                if (x > k) ed_.suffix[x - ed_.base].clear();
            }
            if (past < e) ed_.suffix[past - ed_.base].clear();
            return {expr, past};
        };
        if (isOp(i + 1, "-")) throw DbError(hresult::kCommandText, "The offset specified in a OFFSET clause may not be negative.");
        auto [offset, j] = count(i + 1, "OFFSET", false);
        if (!(is(j, "ROWS") || is(j, "ROW"))) syntaxError("Incorrect syntax near 'OFFSET'.");
        ed_.skip[j - ed_.base] = 1;
        ++j;
        std::string fetch = "-1";
        if (is(j, "FETCH")) {
            if (!(is(j + 1, "FIRST") || is(j + 1, "NEXT"))) syntaxError("Incorrect syntax near 'FETCH'.");
            auto [rows, past] = count(j + 2, "FETCH", true);
            if (!(is(past, "ROWS") || is(past, "ROW")) || !is(past + 1, "ONLY")) syntaxError("Incorrect syntax near 'FETCH'.");
            fetch = rows;
            for (size_t x = j; x < j + 2; ++x) ed_.skip[x - ed_.base] = 1;
            j = past + 2;
            ed_.skip[past - ed_.base] = 1;
            ed_.skip[past + 1 - ed_.base] = 1;
        }
        ed_.skip[i - ed_.base] = 1;
        ed_.limit[j - ed_.base] += " LIMIT " + fetch + " OFFSET " + offset;
        i = j - 1;
    }
}

// (VALUES (..), (..)) [AS] v (a, b): the engine names the constructor's columns column1, column2 ..;
// a select over it gives them the names of the list.
void Rewriter::valueTables(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        if (!kindAt(i, K::OpenParen) || !is(i + 1, "VALUES")) continue;
        const size_t close = static_cast<size_t>(match_[i]);
        size_t a = close + 1;
        if (is(a, "AS")) ++a;
        if (!isNameAt(a)) refuse("A table value constructor without a name");
        const size_t list = a + 1;
        if (!kindAt(list, K::OpenParen)) refuse("A table value constructor without column names");
        const size_t listEnd = static_cast<size_t>(match_[list]);
        std::string select = "SELECT ";
        size_t n = 0;
        for (size_t k = list + 1; k < listEnd; ++k) {
            if (kindAt(k, K::Comma)) continue;
            if (!isNameAt(k)) syntaxError("Incorrect syntax near '" + std::string(text(k)) + "'.");
            select += std::string(n ? ", " : "") + "column" + std::to_string(n + 1) + " AS " +
                      quoteName(SqlLexer::nameValue(text(k)));
            ++n;
        }
        // As many names as each row has values, as on the server.
        const auto rows = valueRows(i);
        if (rows.empty()) syntaxError("Incorrect syntax near 'VALUES'.");
        for (const auto& row : rows)
            if (row.size() != rows.front().size())
                syntaxError("The number of columns for each row in a table value constructor must be the same.");
        const std::string table = SqlLexer::nameValue(text(a));
        if (rows.front().size() > n)
            syntaxError("'" + table + "' has more columns than were specified in the column list.");
        if (rows.front().size() < n)
            syntaxError("'" + table + "' has fewer columns than were specified in the column list.");
        ed_.prefix[i + 1 - ed_.base].insert(0, select + " FROM (");
        ed_.prefix[close - ed_.base] += ")";
        for (size_t k = list; k <= listEnd; ++k) ed_.skip[k - ed_.base] = 1;
    }
}

// TRIM(characters FROM text) -> TRIM(text, characters).
void Rewriter::trimFrom(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        if (!is(i, "TRIM") || !kindAt(i + 1, K::OpenParen)) continue;
        const size_t close = static_cast<size_t>(match_[i + 1]);
        size_t from = i + 2;
        while (from < close && !(t_[from].depth == t_[i + 1].depth + 1 && is(from, "FROM"))) ++from;
        if (from == close) continue;
        if (from != i + 3 || !(isLiteral(i + 2, e) || kindAt(i + 2, K::Parameter)))
            refuse("TRIM with characters other than a literal or parameter before FROM");
        std::string chars = emit(i + 2, i + 3, false);
        ed_.prefix[i + 2 - ed_.base].clear();
        ed_.suffix[from - ed_.base].clear();
        ed_.skip[i + 2 - ed_.base] = 1;
        ed_.skip[from - ed_.base] = 1;
        ed_.prefix[close - ed_.base] += ", " + chars;
    }
}

// a ^ b -> KX_XOR(a, b) where the two operands stand apart from other arithmetic (which would bind
// them in another order in the engine); beside other operators the operands are to be put in
// parentheses.
void Rewriter::exclusiveOr(size_t b, size_t e) {
    for (size_t i = b + 1; i + 1 < e; ++i) {
        if (!isOp(i, "^")) continue;
        size_t rb = i + 1;
        const size_t re = primary(rb, e);
        const size_t lb = primaryBefore(i, b);
        if (re == rb || (lb > b && (isArithmetic(lb - 1) || is(lb - 1, "COLLATE"))) || (re < e && isArithmetic(re)))
            refuse("The ^ operator beside other arithmetic without parentheses");
        ed_.prefix[lb - ed_.base].insert(0, "KX_XOR(");
        ed_.set(i, ",");
        ed_.suffix[re - ed_.base] += ")";
    }
}

}  // namespace kx::db::sqlite::tsql

namespace kx::db::sqlite::tsql {

// The type of a column of a recursive common table expression as the server compares anchor and
// recursive part: the merged type of the values (the Null constant is an int), decimal and numeric
// as one, in lower case; "" when it is not known exactly (a text of a length the rewrite cannot
// tell included).
std::string Rewriter::recursiveColumnType(const std::vector<std::string>& values) const {
    std::vector<std::string> types;
    for (const std::string& v : values) types.push_back(v == "null" ? std::string("int") : v);
    std::string t = types.size() == 1 ? types.front() : mergeTypes(types, "the anchor", false);
    if (t.empty() || t == kUnknownColumnType) return {};
    std::string out;
    for (char ch : lowerAscii(t))
        if (ch != ' ') out += ch;
    if (out.starts_with("decimal")) out = "numeric" + out.substr(7);
    if (family(out) == Family::Text && out.find('(') == std::string::npos && !out.ends_with("text")) return {};
    if (out == "numeric") out = "numeric(18,0)";
    return out;
}

// A recursive common table expression stops with the server's error 530 when it recurses more
// often than OPTION (MAXRECURSION n) allows (100 without it, no bound with 0): the engine has no
// bound, so each row carries its level in a column of its own (KX_LEVEL), counted by KX_RECURSION;
// the expression under its own name selects the columns without it. Anchor and recursive members
// must give each column the same type (the server's error 240).
void Rewriter::recursions(size_t b, size_t e) {
    if (!is(b, "WITH")) return;
    size_t k = b + 1;
    int number = 0;
    while (k < e && isNameAt(k)) {
        const size_t nameTok = k++;
        const std::string name = SqlLexer::nameValue(text(nameTok));
        size_t listOpen = kTop;
        if (kindAt(k, K::OpenParen)) {
            listOpen = k;
            k = static_cast<size_t>(match_[k]) + 1;
        }
        if (!is(k, "AS") || !kindAt(k + 1, K::OpenParen)) return;
        const size_t open = k + 1, close = static_cast<size_t>(match_[open]);
        k = close + 1;
        const bool more = kindAt(k, K::Comma);
        if (more) ++k;
        // The members: each SELECT at the body's own level, with the end of its select list and
        // the reference to the expression itself (kTop in an anchor member).
        struct Member {
            size_t select, listEnd, self;
        };
        std::vector<Member> members;
        const int32_t d = t_[open].depth + 1;
        for (size_t s = open + 1; s < close; ++s) {
            if (t_[s].depth != d || !is(s, "SELECT")) continue;
            Member m{s, close, kTop};
            size_t x = afterSelectHead(s);
            for (; x < close && !(t_[x].depth == d && isSetOperator(x)); ++x) {
                if (m.listEnd == close && t_[x].depth == d &&
                    (is(x, "FROM") || is(x, "WHERE") || is(x, "GROUP") || is(x, "HAVING") || is(x, "ORDER")))
                    m.listEnd = x;
                if (isNameAt(x) && (is(x - 1, "FROM") || is(x - 1, "JOIN")) && !kindAt(x + 1, K::Dot) &&
                    kx::text::equalsNoCase(SqlLexer::nameValue(text(x)), name))
                    m.self = x;
            }
            if (m.listEnd == close) m.listEnd = x;
            members.push_back(m);
        }
        const bool recursive =
            std::any_of(members.begin(), members.end(), [](const Member& m) { return m.self != kTop; });
        if (!recursive || members.empty() || members.front().self != kTop) {
            if (!more) return;
            continue;
        }
        // A recursive member joins the members before it with UNION ALL only; the engine would
        // take UNION too, and drop the rows it has seen.
        for (const Member& m : members)
            if (m.self != kTop && !(is(m.select - 1, "ALL") && is(m.select - 2, "UNION")))
                throw DbError(hresult::kCommandText, "Recursive common table expression '" + name +
                                                         "' does not contain a top-level UNION ALL operator.");
        // The column names: the definition's list, else the first anchor member's.
        std::vector<std::string> columns;
        if (listOpen != kTop) {
            for (size_t c = listOpen + 1; c < static_cast<size_t>(match_[listOpen]); ++c)
                if (isNameAt(c)) columns.push_back(SqlLexer::nameValue(text(c)));
        } else {
            for (const SelectItem& it : selectItems(members.front().select, members.front().listEnd)) {
                std::string q, c;
                if (it.alias != kTop)
                    columns.push_back(kindAt(it.alias, K::String) ? SqlLexer::stringValue(text(it.alias))
                                                                  : SqlLexer::nameValue(text(it.alias)));
                else if (colRefAt(it.exprBegin, it.exprEnd, q, c) == it.exprEnd)
                    columns.push_back(c);
                else
                    throw DbError(hresult::kCommandText,
                                  "No column name was specified for a column of '" + name + "'.");
            }
        }
        // Each recursive member must give each column the anchor's type, its length, precision
        // and scale included (the server's error 240). Where the rewrite cannot tell the type of
        // either, whether the server would refuse cannot be told: refused, naming the column.
        std::vector<std::vector<SelectItem>> items;
        for (const Member& m : members) items.push_back(selectItems(m.select, m.listEnd));
        for (size_t c = 0; c < columns.size(); ++c) {
            std::vector<std::string> anchors;
            for (size_t mi = 0; mi < members.size(); ++mi)
                if (members[mi].self == kTop && c < items[mi].size())
                    anchors.push_back(branchType(items[mi][c].exprBegin, items[mi][c].exprEnd));
            const std::string anchor = recursiveColumnType(anchors);
            for (size_t mi = 0; mi < members.size(); ++mi) {
                if (members[mi].self == kTop || c >= items[mi].size()) continue;
                const std::string t =
                    recursiveColumnType({branchType(items[mi][c].exprBegin, items[mi][c].exprEnd)});
                if (anchor.empty() || t.empty())
                    throw DbError(hresult::kCommandText,
                                  "The type of column \"" + columns[c] + "\" of recursive query \"" + name +
                                      "\" cannot be checked by the embedded database (the server refuses a recursive "
                                      "part whose types differ from the anchor's); convert the column with CAST in "
                                      "both parts.");
                if (t != anchor)
                    throw DbError(hresult::kCommandText,
                                  "Types don't match between the anchor and the recursive part in column \"" +
                                      columns[c] + "\" of recursive query \"" + name + "\".");
            }
        }
        const std::string inner = "KX_R" + std::to_string(++number);
        std::string list;
        for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + quoteName(c);
        ed_.set(nameTok, inner);
        if (listOpen != kTop)
            ed_.prefix[static_cast<size_t>(match_[listOpen]) - ed_.base] += ", KX_LEVEL";
        else
            ed_.suffix[nameTok + 1 - ed_.base] += "(" + list + ", KX_LEVEL)";
        for (const Member& m : members) {
            if (m.self == kTop) {
                ed_.suffix[m.listEnd - ed_.base] += ", 0";
                continue;
            }
            const bool aliased = isNameAt(m.self + 1) || (is(m.self + 1, "AS") && isNameAt(m.self + 2));
            const std::string ref =
                aliased ? SqlLexer::nameValue(text(is(m.self + 1, "AS") ? m.self + 2 : m.self + 1)) : name;
            ed_.set(m.self, aliased ? inner : inner + " AS " + quoteName(name));
            ed_.suffix[m.listEnd - ed_.base] +=
                ", KX_RECURSION(" + quoteName(ref) + ".KX_LEVEL + 1, " + std::to_string(maxRecursion_) + ")";
        }
        ed_.suffix[close + 1 - ed_.base] +=
            ", " + quoteName(name) + "(" + list + ") AS (SELECT " + list + " FROM " + inner + ")";
        if (!more) return;
    }
}

}  // namespace kx::db::sqlite::tsql
