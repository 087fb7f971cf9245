// Queries of groups: a select with GROUP BY, HAVING, or an aggregate of its own level (one outside
// any sub-query and without OVER) gives one row per group. Each column of that select's own level
// in the select list, HAVING and ORDER BY must then stand inside an aggregate, be a GROUP BY
// expression or part of an expression that is one, or belong to an enclosing query. The engine
// would answer such a column from an arbitrary row of its group; the server refuses the statement,
// and so does the rewrite, naming the column as the server does (table or alias, then column).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/tsql/Rewriter.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::tsql {

namespace {

constexpr std::string_view kAggregateNames[] = {"COUNT", "COUNT_BIG", "SUM",        "AVG",          "MIN",
                                                "MAX",   "STDEV",     "STDEVP",     "VAR",          "VARP",
                                                "STRING_AGG", "CHECKSUM_AGG", "GROUPING", "GROUPING_ID"};

// Functions whose first argument is a word of the function's own (a type or a date part), no column.
constexpr std::string_view kWordFirst[] = {"CONVERT",  "TRY_CONVERT", "DATEADD",   "DATEDIFF", "DATEDIFF_BIG",
                                           "DATEPART", "DATENAME",    "DATETRUNC", "DATE_BUCKET"};

// Words of a window's OVER (..) clause that are no columns.
constexpr std::string_view kWindowWords[] = {"PARTITION", "ROWS",      "RANGE", "UNBOUNDED",
                                             "PRECEDING", "FOLLOWING", "ROW",   "CURRENT"};

bool among(const std::string& u, const std::string_view* b, const std::string_view* e) {
    return std::find(b, e, u) != e;
}

}  // namespace

// Where a column reference at p stands for something else: an alias, a type of CAST or CONVERT,
// a date part, a collation, the word of an ODBC escape, a word of a window's frame.
bool Rewriter::notAColumn(size_t p, size_t select) const {
    if (p > 0 && (is(p - 1, "AS") || is(p - 1, "COLLATE") || kindAt(p - 1, K::OpenBrace))) return true;
    if (p + 1 < n_ && p + 1 - ed_.base < ed_.aliasIs.size() && ed_.aliasIs[p + 1 - ed_.base]) return true;
    for (size_t o = parent_[p]; o != kTop && o > select; o = parent_[o]) {
        if (o == 0 || !kindAt(o - 1, K::Word)) continue;
        const std::string f = upperAt(o - 1);
        if (among(f, std::begin(kWordFirst), std::end(kWordFirst))) {
            bool first = true;
            for (size_t k = o + 1; k < p; ++k)
                if (kindAt(k, K::Comma) && t_[k].depth == t_[o].depth + 1) first = false;
            if (first) return true;
        }
        if (o >= 2 && is(o - 2, "AS")) return true;  // CAST(x AS varchar(max))
        if (f == "OVER" && kindAt(p, K::Word) && among(upperAt(p), std::begin(kWindowWords), std::end(kWindowWords)))
            return true;
    }
    return false;
}

// The table a column reference at p names: its key (the same for every spelling of the same
// column), the select whose FROM gives it (kTop when no table in scope has it) and the name the
// server writes in its messages.
Rewriter::GroupedColumn Rewriter::groupedColumn(const std::string& q, const std::string& c, size_t p) const {
    GroupedColumn out;
    out.display = q.empty() ? c : q + "." + c;
    out.key = "?" + upperAscii(q) + "." + upperAscii(c);
    for (size_t level = selectOwner(p);; level = outerSelect(level)) {
        size_t qualified = kTop;
        for (size_t i = 0; i < scope_.size(); ++i) {
            const TableRef& r = scope_[i];
            if (r.owner != level) continue;
            if (!q.empty() && !qualifies(r, q)) continue;
            if (qualified == kTop) qualified = i;
            if (refColumn(r, c, 0).empty()) continue;
            qualified = i;
            out.level = level;
            out.found = true;
            break;
        }
        if (!out.found && !q.empty() && qualified != kTop) out.level = level;  // a table whose columns are not known
        if (level == kTop && !out.found && q.empty()) {
            // No table says it has the column (their columns are not known): with one table in
            // its own select, it can only be that table's.
            size_t only = kTop, count = 0;
            for (size_t i = 0; i < scope_.size(); ++i)
                if (scope_[i].owner == selectOwner(p)) {
                    only = i;
                    ++count;
                }
            if (count == 1) {
                const TableRef& r = scope_[only];
                out.display = (r.alias.empty() ? r.name : r.alias) + "." + c;
                out.key = "#" + std::to_string(only) + "." + upperAscii(c);
            }
            return out;
        }
        if (out.level != kTop || level == kTop) {
            if (qualified != kTop && (out.found || !q.empty())) {
                const TableRef& r = scope_[qualified];
                out.display = (r.alias.empty() ? r.name : r.alias) + "." + c;
                out.key = "#" + std::to_string(qualified) + "." + upperAscii(c);
            }
            return out;
        }
    }
}

// The tokens of [b, e) as units compared between a GROUP BY expression and the other clauses: a
// column reference is one unit keyed by the column it resolves to, the other tokens by their text
// (words without regard to case).
std::vector<Rewriter::GroupUnit> Rewriter::groupUnits(size_t b, size_t e) const {
    std::vector<GroupUnit> out;
    for (size_t k = b; k < e;) {
        std::string q, c;
        const size_t past = colRefAt(k, e, q, c);
        if (past != k) {
            const GroupedColumn g = groupedColumn(q, c, k);
            out.push_back({k, past, "\x01" + g.key});
            k = past;
            continue;
        }
        const K kind = t_[k].kind;
        std::string key = kind == K::Word || kind == K::Operator ? upperAt(k) : std::string(text(k));
        if (kind == K::QuotedName) key = "N" + upperAscii(SqlLexer::nameValue(text(k)));
        out.push_back({k, k + 1, std::move(key)});
        ++k;
    }
    return out;
}

// How tightly the operator at k binds its operands: 5 for a unary one and COLLATE, 3 for * / %,
// 2 for the additive and bitwise ones, 0 for anything that is no arithmetic operator.
int Rewriter::bindingAt(size_t k) const {
    if (k >= n_) return 0;
    if (is(k, "COLLATE")) return 5;
    if (!isArithmetic(k)) return 0;
    const std::string_view o = text(k);
    if (o == "~") return 5;
    if (o == "+" || o == "-") {
        const bool operandBefore =
            k > 0 && (kindAt(k - 1, K::CloseParen) || kindAt(k - 1, K::Number) || kindAt(k - 1, K::String) ||
                      kindAt(k - 1, K::NString) || kindAt(k - 1, K::Parameter) || kindAt(k - 1, K::Binary) ||
                      kindAt(k - 1, K::SystemVariable) || kindAt(k - 1, K::CloseBrace) || isNameAt(k - 1) ||
                      is(k - 1, "END") || is(k - 1, "NULL"));
        if (!operandBefore) return 5;
    }
    if (o == "*" || o == "/" || o == "%") return 3;
    return 2;
}

void Rewriter::ungroupedColumns(size_t b, size_t e) const {
    for (size_t s = b; s < e; ++s)
        if (is(s, "SELECT")) groupedSelect(s, b, e);
}

void Rewriter::groupedSelect(size_t s, size_t b, size_t e) const {
    const int32_t d = t_[s].depth;
    size_t end = s + 1;
    while (end < e && t_[end].depth >= d &&
           !(t_[end].depth == d && (isSetOperator(end) || kindAt(end, K::Semicolon))))
        ++end;
    const size_t list = afterSelectHead(s);
    size_t from = end, group = end, having = end, order = end, tail = end;
    for (size_t k = list; k < end; ++k) {
        if (t_[k].depth != d) continue;
        if ((is(k, "FROM") || is(k, "INTO") || is(k, "WHERE")) && from == end) from = k;
        if (is(k, "GROUP") && is(k + 1, "BY") && group == end) group = k;
        if (is(k, "HAVING") && having == end) having = k;
        if (is(k, "ORDER") && is(k + 1, "BY") && order == end) order = k;
        if ((is(k, "OPTION") || is(k, "FOR")) && tail == end) tail = k;
    }
    const size_t listEnd = std::min({from, group, having, order, tail});
    const size_t groupEnd = std::min({having, order, tail});
    const size_t havingEnd = std::min(order, tail);
    // The ORDER BY after the last member of a UNION orders the compound's rows, not this select's.
    const bool compound = (end < e && isSetOperator(end)) ||
                          (s > b && (isSetOperator(s - 1) || (is(s - 1, "ALL") && s - 1 > b && isSetOperator(s - 2))));
    const size_t orderEnd = compound ? order : tail;
    auto own = [&](size_t k) { return selectOwner(k) == s; };

    // The aggregates of this select's own level: [open, close] of each call's arguments.
    std::vector<std::pair<size_t, size_t>> aggregates;
    auto findAggregates = [&](size_t x, size_t y) {
        for (size_t k = x; k + 1 < y; ++k) {
            if (!kindAt(k, K::Word) || !kindAt(k + 1, K::OpenParen) || !own(k)) continue;
            if (!among(upperAt(k), std::begin(kAggregateNames), std::end(kAggregateNames))) continue;
            const size_t close = static_cast<size_t>(match_[k + 1]);
            if (is(close + 1, "OVER")) continue;  // a window function: one value per row
            aggregates.emplace_back(k + 1, close);
        }
    };
    findAggregates(list, listEnd);
    if (having < end) findAggregates(having, havingEnd);
    if (order < orderEnd) findAggregates(order, orderEnd);
    if (group == end && having == end && aggregates.empty()) return;
    auto inAnyAggregate = [&](size_t k) {
        for (size_t o = parent_[k]; o != kTop && o > s; o = parent_[o])
            if (o > 0 && kindAt(o - 1, K::Word) && among(upperAt(o - 1), std::begin(kAggregateNames), std::end(kAggregateNames)))
                return true;
        return false;
    };
    auto inAggregate = [&](size_t k) {
        return std::any_of(aggregates.begin(), aggregates.end(),
                           [&](const auto& a) { return k > a.first && k < a.second; });
    };

    // The GROUP BY expressions, as units, with how loosely each binds at its top.
    struct Grouped {
        std::vector<GroupUnit> units;
        int binding;
    };
    std::vector<Grouped> grouped;
    if (group < end) {
        size_t k = group + 2;
        if (is(k, "ALL")) ++k;
        for (size_t item = k; k <= groupEnd; ++k) {
            if (k < groupEnd && !(kindAt(k, K::Comma) && t_[k].depth == d)) continue;
            size_t ie = k;
            if (ie >= item + 2 && is(ie - 2, "WITH") && (is(ie - 1, "ROLLUP") || is(ie - 1, "CUBE"))) ie -= 2;
            if (ie > item) {
                int binding = 100;
                if (primary(item, ie) != ie) binding = term(item, ie) == ie ? 3 : 2;
                grouped.push_back({groupUnits(item, ie), binding});
            }
            item = k + 1;
        }
    }

    // The names of the select list's items, which ORDER BY may name.
    std::vector<std::string> aliases;
    std::vector<char> aliasToken(end - s, 0);
    {
        size_t item = list;
        for (size_t k = list; k <= listEnd; ++k) {
            if (k < listEnd && !(kindAt(k, K::Comma) && t_[k].depth == d)) continue;
            const size_t ib = item, ie = k;
            item = k + 1;
            if (ie <= ib) continue;
            if (isOp(ie - 1, "*") && (ie - ib == 1 || (ie - ib == 3 && kindAt(ib + 1, K::Dot))))
                throw DbError(hresult::kCommandText,
                              "SELECT * in a query with GROUP BY, HAVING or an aggregate is not supported by the "
                              "embedded database; name each column.");
            if (ie >= ib + 2 && is(ie - 2, "AS") && (isNameAt(ie - 1) || kindAt(ie - 1, K::String))) {
                aliases.push_back(kindAt(ie - 1, K::String) ? SqlLexer::stringValue(text(ie - 1))
                                                            : SqlLexer::nameValue(text(ie - 1)));
            } else if (ie >= ib + 2 && isNameAt(ie - 1) && !kindAt(ie - 2, K::Dot) && !kindAt(ie - 2, K::Operator) &&
                       !is(ie - 2, "COLLATE")) {
                aliases.push_back(SqlLexer::nameValue(text(ie - 1)));
                aliasToken[ie - 1 - s] = 1;
            } else if (ie >= ib + 3 && (isNameAt(ib) || kindAt(ib, K::String)) && isOp(ib + 1, "=")) {
                aliases.push_back(kindAt(ib, K::String) ? SqlLexer::stringValue(text(ib)) : SqlLexer::nameValue(text(ib)));
                aliasToken[ib - s] = 1;
            }
        }
    }

    auto check = [&](size_t x, size_t y, const char* clause) {
        if (x >= y) return;
        const std::vector<GroupUnit> units = groupUnits(x, y);
        std::vector<char> covered(units.size(), 0);
        for (const Grouped& g : grouped) {
            const size_t m = g.units.size();
            for (size_t i = 0; i + m <= units.size(); ++i) {
                bool same = true;
                for (size_t u = 0; u < m && same; ++u) same = units[i + u].key == g.units[u].key;
                if (!same) continue;
                const size_t first = units[i].b, past = units[i + m - 1].e;
                const int left = first > 0 ? bindingAt(first - 1) : 0;
                const int right = past < y ? bindingAt(past) : 0;
                if (left >= g.binding || right > g.binding) continue;  // not an operand of its own there
                std::fill(covered.begin() + static_cast<long>(i), covered.begin() + static_cast<long>(i + m), 1);
            }
        }
        for (size_t i = 0; i < units.size(); ++i) {
            const GroupUnit& u = units[i];
            if (u.key.empty() || u.key[0] != '\x01' || covered[i]) continue;
            // A column of this select named inside a sub-query is one value per group too, unless
            // an aggregate takes it.
            const bool nested = !own(u.b);
            if (nested ? inAnyAggregate(u.b) : inAggregate(u.b)) continue;
            if (aliasToken[u.b - s] || notAColumn(u.b, s)) continue;
            std::string q, c;
            colRefAt(u.b, y, q, c);
            const GroupedColumn g = groupedColumn(q, c, u.b);
            if ((g.found || g.level != kTop) && g.level != s) continue;  // a column of an enclosing query
            if (nested && !(g.found && g.level == s)) continue;          // the sub-query's own column
            if (std::string_view(clause) == "ORDER BY clause" && q.empty() && t_[u.b].depth == d &&
                (u.b == x || kindAt(u.b - 1, K::Comma)) &&
                (u.e == y || kindAt(u.e, K::Comma) || is(u.e, "ASC") || is(u.e, "DESC")) &&
                std::any_of(aliases.begin(), aliases.end(),
                            [&](const std::string& a) { return kx::text::equalsNoCase(a, c); }))
                continue;  // a name of the select list
            throw DbError(hresult::kCommandText,
                          "Column '" + g.display + "' is invalid in the " + clause +
                              " because it is not contained in either an aggregate function or the GROUP BY clause.");
        }
    };
    check(list, listEnd, "select list");
    if (having < end) check(having + 1, havingEnd, "HAVING clause");
    if (order < orderEnd) check(order + 2, orderEnd, "ORDER BY clause");
}

}  // namespace kx::db::sqlite::tsql
