// What the server refuses in the clauses of a select, where the engine would answer: a name of the
// select list used where only the FROM clause's columns stand (WHERE, GROUP BY, HAVING, or inside
// an expression of ORDER BY), a DISTINCT select ordered by what it does not return, a constant in
// ORDER BY, a compound ordered by a name its first member does not give, a column of a derived
// table or common table expression without a name or with the name of another, and a value where
// a condition belongs (IIF, CASE WHEN).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/tsql/Rewriter.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::tsql {

void Rewriter::clauseChecks(size_t b, size_t e) const {
    derivedColumnNames();
    for (size_t s = b; s < e; ++s)
        if (is(s, "SELECT")) selectClauses(s, b, e);
    orderLists(b, e);
    orderPlacement(b, e);
    windows(b, e);
    conditionArguments(b, e);
    conditionClauses(b, e);
    truthWords(b, e);
}

void Rewriter::selectClauses(size_t s, size_t b, size_t e) const {
    const int32_t d = t_[s].depth;
    size_t end = s + 1;
    while (end < e && t_[end].depth >= d && !(t_[end].depth == d && (isSetOperator(end) || kindAt(end, K::Semicolon))))
        ++end;
    const size_t list = afterSelectHead(s);
    size_t listEnd = end, where = end, group = end, having = end, order = end, tail = end;
    for (size_t k = list; k < end; ++k) {
        if (t_[k].depth != d) continue;
        if ((is(k, "FROM") || is(k, "INTO") || is(k, "WHERE") || is(k, "GROUP") || is(k, "HAVING") || is(k, "ORDER")) &&
            listEnd == end)
            listEnd = k;
        if (is(k, "WHERE") && where == end) where = k;
        if (is(k, "GROUP") && is(k + 1, "BY") && group == end) group = k;
        if (is(k, "HAVING") && having == end) having = k;
        if (is(k, "ORDER") && is(k + 1, "BY") && order == end) order = k;
        if ((is(k, "OPTION") || is(k, "FOR")) && tail == end) tail = k;
    }
    const bool compound = (end < e && isSetOperator(end)) ||
                          (s > b && (isSetOperator(s - 1) || (is(s - 1, "ALL") && s - 1 > b && isSetOperator(s - 2))));
    bool star = false;
    for (size_t k = list; k < listEnd; ++k)
        if (t_[k].depth == d && isOp(k, "*") && (k == list || kindAt(k - 1, K::Comma) || kindAt(k - 1, K::Dot)))
            star = true;
    const std::vector<SelectItem> items = star ? std::vector<SelectItem>() : selectItems(s, end);
    // A condition is no value of a select list (the engine would give its truth as 0 or 1).
    for (const SelectItem& it : items)
        for (size_t k = it.exprBegin; k < it.exprEnd; ++k) {
            if (t_[k].depth != d || ed_.aliasIs[k - ed_.base]) continue;
            if (is(k, "CASE")) {
                const size_t past = caseEnd(k, it.exprEnd);
                if (past > k) k = past - 1;
                continue;
            }
            if (isComparison(k) || is(k, "IS") || is(k, "LIKE") || is(k, "BETWEEN") || is(k, "AND") || is(k, "OR") ||
                (is(k, "IN") && kindAt(k + 1, K::OpenParen)))
                syntaxError("Incorrect syntax near '" + std::string(text(k)) + "'.");
        }
    std::vector<std::string> aliases;
    for (const SelectItem& it : items)
        if (it.alias != kTop)
            aliases.push_back(kindAt(it.alias, K::String) ? SqlLexer::stringValue(text(it.alias))
                                                          : SqlLexer::nameValue(text(it.alias)));

    // Whether every table the select and the selects around it read has columns the rewrite knows:
    // only then is a name that none of them has surely no column.
    auto scopeKnown = [&] {
        for (const TableRef& r : scope_)
            if (r.shape < 0 && (r.table.empty() || !columns_)) return false;
        return true;
    };
    auto isAliasName = [&](const std::string& name) {
        return std::any_of(aliases.begin(), aliases.end(), [&](const std::string& a) { return kx::text::equalsNoCase(a, name); });
    };
    // A name of the select list among the tokens [x, y) of this select's own level.
    auto noAliases = [&](size_t x, size_t y) {
        for (size_t k = x; k < y; ++k) {
            if (!isNameAt(k) || (k > 0 && kindAt(k - 1, K::Dot)) || kindAt(k + 1, K::Dot) || kindAt(k + 1, K::OpenParen))
                continue;
            if (selectOwner(k) != s || notAColumn(k, s)) continue;
            const std::string name = SqlLexer::nameValue(text(k));
            if (!isAliasName(name) || !columnType("", name, k).empty() || !scopeKnown()) continue;
            throw DbError(hresult::kCommandText, "Invalid column name '" + name + "'.");
        }
    };
    if (!aliases.empty()) {
        if (where < end) noAliases(where + 1, std::min({group, having, order, tail}));
        if (group < end) noAliases(group + 2, std::min({having, order, tail}));
        if (having < end) noAliases(having + 1, std::min(order, tail));
    }
    if (order >= end || compound) return;
    // The ORDER BY items: a name of the select list may stand alone, not inside an expression.
    size_t k = order + 2;
    std::vector<std::pair<size_t, size_t>> orderItems;
    for (size_t item = k; k <= tail; ++k) {
        if (k < tail && !(kindAt(k, K::Comma) && t_[k].depth == d)) continue;
        size_t ie = k;
        if (ie > item && (is(ie - 1, "ASC") || is(ie - 1, "DESC"))) --ie;
        if (ie >= item + 2 && is(ie - 2, "COLLATE")) ie -= 2;
        if (ie > item) orderItems.emplace_back(item, ie);
        item = k + 1;
    }
    for (auto& [ib, ie] : orderItems) {
        for (size_t x = ib; x < ie; ++x)  // OFFSET .. FETCH is no part of the item
            if (t_[x].depth == d && is(x, "OFFSET")) ie = x;
        const bool lone = ie == ib + 1 && isNameAt(ib);
        if (!lone && !aliases.empty()) noAliases(ib, ie);
    }
    if (!is(s + 1, "DISTINCT") || star) return;
    for (const auto& [ib, ie] : orderItems) {
        if (ie == ib + 1 && kindAt(ib, K::Number)) continue;  // a position of the select list
        if (ie == ib + 1 && isNameAt(ib) && isAliasName(SqlLexer::nameValue(text(ib)))) continue;
        const std::vector<GroupUnit> want = groupUnits(ib, ie);
        const bool listed = std::any_of(items.begin(), items.end(), [&](const SelectItem& it) {
            const std::vector<GroupUnit> have = groupUnits(it.exprBegin, it.exprEnd);
            return have.size() == want.size() &&
                   std::equal(have.begin(), have.end(), want.begin(),
                              [](const GroupUnit& x, const GroupUnit& y) { return x.key == y.key; });
        });
        if (!listed)
            throw DbError(hresult::kCommandText,
                          "ORDER BY items must appear in the select list if SELECT DISTINCT is specified.");
    }
}

// Whether [b, e) is a condition: a comparison, IS, LIKE, IN, BETWEEN, EXISTS, NOT, AND or OR at its
// own level, or a condition in parentheses.
bool Rewriter::isCondition(size_t b, size_t e) const {
    if (b >= e) return false;
    if (kindAt(b, K::OpenParen) && static_cast<size_t>(match_[b]) == e - 1) return isCondition(b + 1, e - 1);
    const int32_t d = t_[b].depth;
    for (size_t k = b; k < e; ++k) {
        if (t_[k].depth != d) continue;
        if (isComparison(k) || is(k, "IS") || is(k, "LIKE") || is(k, "IN") || is(k, "BETWEEN") || is(k, "EXISTS") ||
            is(k, "NOT") || is(k, "AND") || is(k, "OR"))
            return true;
        if (is(k, "CASE")) {  // a CASE .. END is one value, whatever its WHENs hold
            const size_t past = caseEnd(k, e);
            if (past > k) k = past - 1;
        }
    }
    return false;
}

size_t Rewriter::nonCondition(size_t b, size_t e, size_t limit) const {
    if (b >= e) return e < limit ? e : (e > 0 ? e - 1 : e);
    const int32_t d = t_[b].depth;
    size_t part = b;
    bool between = false;
    for (size_t k = b; k <= e; ++k) {
        if (k < e) {
            if (t_[k].depth != d) continue;
            if (is(k, "CASE")) {
                const size_t past = caseEnd(k, e);
                if (past > k) k = past - 1;
                continue;
            }
            if (is(k, "BETWEEN")) between = true;
            if (!is(k, "AND") && !is(k, "OR")) continue;
            if (is(k, "AND") && between) {  // the AND of BETWEEN .. AND ..
                between = false;
                continue;
            }
        }
        size_t pb = part;
        while (pb < k && is(pb, "NOT")) ++pb;
        const size_t near = k < limit ? k : (k > b ? k - 1 : k);
        if (pb >= k) return near;
        if (kindAt(pb, K::OpenParen) && static_cast<size_t>(match_[pb]) == k - 1 && !is(pb + 1, "SELECT")) {
            if (const size_t inner = nonCondition(pb + 1, k - 1, k - 1); inner != kTop) return inner;
        } else if (!isCondition(pb, k)) {
            return near;
        }
        part = k + 1;
        between = false;
    }
    return kTop;
}

// IIF(condition, a, b) and CASE WHEN condition: a value where the condition belongs is refused as
// on the server (the engine would take its truth as a number's).
void Rewriter::conditionArguments(size_t b, size_t e) const {
    auto refuse = [&](size_t near) {
        throw DbError(hresult::kCommandText,
                      "An expression of non-boolean type specified in a context where a condition is expected, near '" +
                          std::string(near < n_ ? text(near) : std::string_view(")")) + "'.");
    };
    for (size_t i = b; i < e; ++i) {
        if (is(i, "IIF") && kindAt(i + 1, K::OpenParen)) {
            const auto args = arguments(i + 1);
            if (!args.empty()) {
                if (const size_t at = nonCondition(args[0].first, args[0].second, args[0].second + 1); at != kTop)
                    refuse(at);
            }
        } else if (is(i, "WHEN") && !is(i + 1, "NOT") && !is(i + 1, "MATCHED")) {
            // Only the WHEN of a searched CASE holds a condition: find its CASE.
            const int32_t d = t_[i].depth;
            int nest = 0;
            size_t c = i;
            while (c > b) {
                --c;
                if (t_[c].depth != d) continue;
                if (is(c, "END")) ++nest;
                if (is(c, "CASE")) {
                    if (nest == 0) break;
                    --nest;
                }
            }
            if (!is(c, "CASE") || !is(c + 1, "WHEN")) continue;
            size_t then = i + 1;
            while (then < e && !(t_[then].depth == d && is(then, "THEN"))) ++then;
            if (const size_t at = nonCondition(i + 1, then, then + 1); at != kTop) refuse(at);
        }
    }
}

void Rewriter::conditionClauses(size_t b, size_t e) const {
    static constexpr std::string_view kAggregates[] = {"COUNT", "COUNT_BIG", "SUM",   "AVG",          "MIN",
                                                       "MAX",   "STDEV",     "STDEVP", "VAR",         "VARP",
                                                       "STRING_AGG", "CHECKSUM_AGG", "GROUPING", "GROUPING_ID"};
    static constexpr std::string_view kWindowed[] = {"ROW_NUMBER", "RANK",       "DENSE_RANK",  "NTILE",
                                                     "LAG",        "LEAD",       "FIRST_VALUE", "LAST_VALUE",
                                                     "PERCENT_RANK", "CUME_DIST"};
    auto among = [](const std::string& u, const auto& list) {
        return std::find(std::begin(list), std::end(list), u) != std::end(list);
    };
    // A select inside a sub-query may aggregate a column of the select around it in WHERE: left to
    // the engine, which refuses the rest in words of its own.
    auto inSubquery = [&](size_t s) {
        for (size_t p = s == kTop ? kTop : parent_[s]; p != kTop; p = parent_[p])
            if (usedAsValue(p) || (p > 0 && (is(p - 1, "IN") || is(p - 1, "EXISTS")))) return true;
        return false;
    };
    for (size_t k = b; k < e; ++k) {
        const bool where = is(k, "WHERE"), having = is(k, "HAVING"), group = is(k, "GROUP") && is(k + 1, "BY");
        bool on = false;
        if (is(k, "ON")) {
            // The ON of a join, not that of an index or a key's action.
            for (size_t x = k; x-- > b && t_[x].depth >= t_[k].depth;) {
                if (t_[x].depth != t_[k].depth) continue;
                if (is(x, "JOIN")) on = true;
                if (on || is(x, "FROM") || is(x, "SELECT")) break;
            }
        }
        if (!where && !having && !group && !on) continue;
        const int32_t d = t_[k].depth;
        size_t end = k + 1;
        for (; end < e; ++end) {
            if (t_[end].depth < d) break;
            if (t_[end].depth != d) continue;
            if (is(end, "GROUP") || is(end, "HAVING") || is(end, "ORDER") || is(end, "OPTION") || is(end, "FOR") ||
                is(end, "WINDOW") || isSetOperator(end) || kindAt(end, K::Semicolon))
                break;
            if (on && (is(end, "JOIN") || is(end, "INNER") || is(end, "LEFT") || is(end, "RIGHT") || is(end, "FULL") ||
                       is(end, "CROSS") || is(end, "OUTER") || is(end, "WHERE") || kindAt(end, K::Comma)))
                break;
        }
        const size_t owner = selectOwner(k);
        for (size_t x = k + 1; x + 1 < end; ++x) {
            if (!kindAt(x, K::Word) || !kindAt(x + 1, K::OpenParen) || kindAt(x - 1, K::Dot) || selectOwner(x) != owner)
                continue;
            const std::string u = upperAt(x);
            const bool windowed = is(static_cast<size_t>(match_[x + 1]) + 1, "OVER");
            if (windowed || among(u, kWindowed))
                throw DbError(hresult::kCommandText, "Windowed functions can only appear in the SELECT or ORDER BY clauses.");
            if (where && among(u, kAggregates) && !inSubquery(owner))
                throw DbError(hresult::kCommandText,
                              "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a "
                              "HAVING clause or a select list, and the column being aggregated is an outer reference.");
        }
        if (group || end == k + 1) continue;  // an empty clause is a fault of syntax
        if (const size_t at = nonCondition(k + 1, end, std::min(e, n_)); at != kTop)
            throw DbError(hresult::kCommandText,
                          "An expression of non-boolean type specified in a context where a condition is expected, near '" +
                              std::string(text(at)) + "'.");
    }
}

void Rewriter::orderPlacement(size_t b, size_t e) const {
    const bool view = (is(b, "CREATE") || is(b, "ALTER")) &&
                      (is(b + 1, "VIEW") || (is(b + 1, "OR") && is(b + 2, "ALTER") && is(b + 3, "VIEW")));
    for (size_t k = b; k + 1 < e; ++k) {
        if (!is(k, "ORDER") || !is(k + 1, "BY")) continue;
        const size_t par = parent_[k];
        if (par != kTop && par > 0 && (is(par - 1, "OVER") || is(par - 1, "GROUP"))) continue;
        const int32_t d = t_[k].depth;
        size_t close = k + 2;
        bool offset = false;
        for (; close < e && t_[close].depth >= d; ++close) {
            if (t_[close].depth != d) continue;
            if (isSetOperator(close))
                syntaxError("Incorrect syntax near the keyword '" + std::string(text(close)) + "'.");
            if (is(close, "OFFSET") || is(close, "FOR")) offset = true;
        }
        if (offset) continue;
        if (par == kTop ? !view : !is(firstSelect(par) + 1, "SELECT")) continue;
        // A member of a compound in parentheses of its own is the compound's affair.
        if (par != kTop && ((par > 0 && (isSetOperator(par - 1) || is(par - 1, "ALL"))) ||
                            (close < n_ && isSetOperator(close + 1))))
            continue;
        const size_t from = par == kTop ? b : par + 1;
        bool compound = false;
        for (size_t x = from; x < k; ++x) compound = compound || (t_[x].depth == d && isSetOperator(x));
        const size_t s = ownSelect_[k];
        if (!compound && s != kTop && is(is(s + 1, "ALL") || is(s + 1, "DISTINCT") ? s + 2 : s + 1, "TOP")) continue;
        throw DbError(hresult::kCommandText,
                      "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and "
                      "common table expressions, unless TOP, OFFSET or FOR XML is also specified.");
    }
}

void Rewriter::truthWords(size_t b, size_t e) const {
    for (size_t k = b; k < e; ++k) {
        if (!kindAt(k, K::Word) || !(is(k, "TRUE") || is(k, "FALSE"))) continue;
        if ((k > b && (kindAt(k - 1, K::Dot) || is(k - 1, "AS"))) || kindAt(k + 1, K::Dot) || kindAt(k + 1, K::OpenParen))
            continue;
        if (!columnType("", std::string(text(k)), k).empty()) continue;
        throw DbError(hresult::kCommandText, "Invalid column name '" + std::string(text(k)) + "'.");
    }
}

// The name a select-list item gives its column: its alias, or the name of the column it is; ""
// for a computed item without an alias.
std::string Rewriter::itemName(const SelectItem& it) const {
    if (it.alias != kTop)
        return kindAt(it.alias, K::String) ? SqlLexer::stringValue(text(it.alias)) : SqlLexer::nameValue(text(it.alias));
    // A column, however qualified (db.dbo.t.c included): its last name.
    for (size_t k = it.exprBegin; k < it.exprEnd; k += 2)
        if (!isNameAt(k) || (k + 1 < it.exprEnd && !kindAt(k + 1, K::Dot))) return {};
    return (it.exprEnd - it.exprBegin) % 2 == 1 ? SqlLexer::nameValue(text(it.exprEnd - 1)) : std::string();
}

// A derived table or common table expression without a list of column names takes the names of
// its (first) select's items: each must have one (the server's error 8155), and no two the same
// (8156). The engine would name such a column after its text, or take the first of two alike.
void Rewriter::derivedColumnNames() const {
    auto check = [&](int si, const std::string& table) {
        const Shape& sh = shapes_[static_cast<size_t>(si)];
        if (!sh.names.empty() || !is(sh.open + 1, "SELECT")) return;
        const std::vector<SelectItem> items = selectItems(sh.open + 1, static_cast<size_t>(match_[sh.open]));
        std::vector<std::string> names;
        for (const SelectItem& it : items) {
            const std::string name = itemName(it);
            if (name.empty())
                throw DbError(hresult::kCommandText, "No column name was specified for column " +
                                                         std::to_string(names.size() + 1) + " of '" + table + "'.");
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return kx::text::equalsNoCase(n, name); }))
                throw DbError(hresult::kCommandText,
                              "The column '" + name + "' was specified multiple times for '" + table + "'.");
            names.push_back(name);
        }
    };
    std::vector<int> cteShapes;
    for (const auto& [name, si] : ctes_) {
        check(si, name);
        cteShapes.push_back(si);
    }
    for (const TableRef& r : scope_)
        if (r.shape >= 0 && r.table.empty() && r.name.empty() && !r.alias.empty() &&
            std::find(cteShapes.begin(), cteShapes.end(), r.shape) == cteShapes.end())
            check(r.shape, r.alias);
}

// Each ORDER BY of a select or compound (not a window's): a constant is no item to sort by (the
// server's error 408; the engine would sort by it, which is to leave the rows as they come), nor
// is a parameter (1008). A compound's items name the columns as its first member does: a name
// that only a later member gives is no column of it (207; the engine would take it).
void Rewriter::orderLists(size_t b, size_t e) const {
    for (size_t k = b; k + 1 < e; ++k) {
        if (!is(k, "ORDER") || !is(k + 1, "BY")) continue;
        const size_t par = parent_[k];
        if (par != kTop && par > 0 && (is(par - 1, "OVER") || is(par - 1, "GROUP"))) continue;
        const int32_t d = t_[k].depth;
        std::vector<std::pair<size_t, size_t>> items;
        size_t item = k + 2, x = item;
        for (;; ++x) {
            const bool end = x >= e || t_[x].depth < d ||
                             (t_[x].depth == d && (is(x, "OFFSET") || is(x, "OPTION") || is(x, "FOR") ||
                                                   kindAt(x, K::Semicolon) || isSetOperator(x)));
            if (!end && !(kindAt(x, K::Comma) && t_[x].depth == d)) continue;
            size_t ie = x;
            if (ie > item && (is(ie - 1, "ASC") || is(ie - 1, "DESC"))) --ie;
            if (ie >= item + 2 && is(ie - 2, "COLLATE")) ie -= 2;
            items.emplace_back(item, ie);
            item = x + 1;
            if (end) break;
        }
        for (size_t n = 0; n < items.size(); ++n) {
            const auto [ib, ie] = items[n];
            if (ie != ib + 1) continue;
            const std::string position = std::to_string(n + 1);
            if (kindAt(ib, K::String) || kindAt(ib, K::NString) || kindAt(ib, K::Binary) || is(ib, "NULL"))
                throw DbError(hresult::kCommandText,
                              "A constant expression was encountered in the ORDER BY list, position " + position + ".");
            if (kindAt(ib, K::Parameter))
                throw DbError(hresult::kCommandText,
                              "The SELECT item identified by the ORDER BY number " + position +
                                  " contains a variable as part of the expression identifying a column position. "
                                  "Variables are only allowed when ordering by an expression referencing a column "
                                  "name.");
        }
        // The compound this ORDER BY ends, if any: a set operator at its level before it.
        const size_t from = par == kTop ? b : par + 1;
        size_t op = kTop;
        for (size_t y = from; y < k; ++y)
            if (t_[y].depth == d && isSetOperator(y)) {
                op = y;
                break;
            }
        if (op == kTop) continue;
        const std::vector<std::pair<size_t, size_t>> members = compoundMembers(op, b, e);
        if (members.empty() || hasStarItem(members.front().first, members.front().second)) continue;
        auto namesOf = [&](size_t s, size_t end) {
            std::vector<std::string> names;
            for (const SelectItem& it : selectItems(s, end)) names.push_back(itemName(it));
            return names;
        };
        auto among = [](const std::vector<std::string>& names, const std::string& name) {
            return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return kx::text::equalsNoCase(n, name); });
        };
        const std::vector<std::string> first = namesOf(members.front().first, members.front().second);
        for (const auto& [ib, ie] : items) {
            if (ie != ib + 1 || !isNameAt(ib)) continue;
            const std::string name = SqlLexer::nameValue(text(ib));
            if (among(first, name)) continue;
            bool later = false;
            for (size_t m = 1; m < members.size(); ++m)
                later = later || among(namesOf(members[m].first, members[m].second), name);
            if (!later) continue;  // no column of the compound: the engine refuses it
            if (!columnType("", name, members.front().first + 1).empty())
                throw DbError(hresult::kCommandText, "ORDER BY items must appear in the select list if the statement "
                                                     "contains a UNION, INTERSECT or EXCEPT operator.");
            throw DbError(hresult::kCommandText, "Invalid column name '" + name + "'.");
        }
    }
}

}  // namespace kx::db::sqlite::tsql
