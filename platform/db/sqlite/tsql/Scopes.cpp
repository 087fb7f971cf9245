// Lexing and scopes: the token list of a command text with its parentheses matched, the expression
// boundaries the other rewrites walk (primaries, terms, operands, CASE .. END, call arguments), and
// the tables each select sees (FROM lists, derived tables, common table expressions) with the
// columns they give. A column's type is looked up in its own select first, then in the enclosing
// ones; a derived table's columns are typed from its select list when first asked.
#include "platform/db/sqlite/tsql/Rewriter.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/db/ColumnInfo.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/ServerDate.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::tsql {

[[noreturn]] void syntaxError(const std::string& message) {
    throw DbError(hresult::kCommandText, message);
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool hasNonAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string quoteName(std::string_view name) {
    std::string n = hasNonAscii(name) ? kx::text::upper(name) : std::string(name);
    std::string out = "\"";
    for (char c : n) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

std::string quoteString(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

bool isEngineOnlyKeyword(std::string_view upper) {
    static constexpr std::string_view kWords[] = {
        "ABORT",     "ACTION",    "AFTER",      "ANALYZE",  "ATTACH",    "AUTOINCREMENT",
        "BEFORE",    "CONFLICT",  "DEFERRABLE", "DEFERRED", "DETACH",    "EACH",
        "EXCLUSIVE", "EXPLAIN",   "FAIL",       "FILTER",   "GLOB",      "IGNORE",
        "IMMEDIATE", "INDEXED",   "INITIALLY",  "INSTEAD",  "ISNULL",    "LIMIT",
        "MATCH",     "NATURAL",   "NO",         "NOTHING",  "NOTNULL",   "NULLS",
        "OFFSET",    "PRAGMA",    "QUERY",      "RAISE",    "RECURSIVE", "REGEXP",
        "REINDEX",   "RELEASE",   "RENAME",     "REPLACE",  "RETURNING", "ROW",
        "ROWS",      "TEMP",      "TEMPORARY",  "USING",    "VACUUM",    "VIRTUAL",
        "WINDOW",    "WITHOUT",   "GENERATED",  "ALWAYS",   "FIRST",     "LAST",
        "PARTITION", "RANGE",     "GROUPS",     "OTHERS",   "TIES",      "EXCLUDE",
        "PRECEDING", "FOLLOWING", "UNBOUNDED",
    };
    return std::find(std::begin(kWords), std::end(kWords), upper) != std::end(kWords);
}

bool isEngineOnlyFunction(std::string_view u) {
    static constexpr std::string_view kNames[] = {
        "LOG",          "LN",           "SUBSTR",        "INSTR",        "IFNULL",      "PRINTF",
        "FORMAT",       "TYPEOF",       "SUBTYPE",       "DATE",         "TIME",        "DATETIME",
        "JULIANDAY",    "UNIXEPOCH",    "STRFTIME",      "TIMEDIFF",     "GLOB",        "LIKELIHOOD",
        "LIKELY",       "UNLIKELY",     "ZEROBLOB",      "RANDOMBLOB",   "RANDOM",      "HEX",
        "UNHEX",        "QUOTE",        "TOTAL",         "GROUP_CONCAT", "CHANGES",     "TOTAL_CHANGES",
        "LAST_INSERT_ROWID", "SQLITE_VERSION", "SQLITE_SOURCE_ID", "SQLITE_COMPILEOPTION_GET",
        "SQLITE_COMPILEOPTION_USED", "SQLITE_OFFSET", "LOAD_EXTENSION", "LENGTH", "OCTET_LENGTH",
        "POW",          "MOD",          "TRUNC",         "CEIL",         "LOG2",
        "NTH_VALUE",    "MEDIAN",       "UNICODE_LOWER",
    };
    if (u.starts_with("JSON") || u.starts_with("SQLITE_")) return true;
    return std::find(std::begin(kNames), std::end(kNames), u) != std::end(kNames);
}

bool isStatementKeyword(std::string_view u) {
    static constexpr std::string_view kWords[] = {
        "SELECT", "INSERT",   "UPDATE",  "DELETE",    "EXEC",       "EXECUTE", "IF",    "ELSE",
        "BEGIN",  "END",      "COMMIT",  "ROLLBACK",  "DECLARE",    "SET",     "PRINT", "WHILE",
        "RETURN", "TRUNCATE", "DROP",    "CREATE",    "ALTER",      "USE",     "SAVE",  "GOTO",
        "BREAK",  "CONTINUE", "WAITFOR", "RAISERROR", "GRANT",      "REVOKE",  "DENY",  "DBCC",
        "KILL",   "OPEN",     "CLOSE",   "FETCH",     "DEALLOCATE",
    };
    return std::find(std::begin(kWords), std::end(kWords), u) != std::end(kWords);
}

Rewriter::Rewriter(std::string_view sql, const TsqlRewriter::CatalogResolver& resolver,
         const TsqlRewriter::ColumnResolver& columns)
    : sql_(sql), resolver_(resolver), columns_(columns) {
    std::vector<SqlToken> all = SqlLexer::tokenize(sql);
    int32_t lastDepth = 0;
    for (const SqlToken& tk : all) {
        if (tk.kind == K::BlockComment && !tk.terminated) syntaxError("Missing end comment mark '*/'.");
        if (tk.depth < 0) syntaxError("Incorrect syntax near ')'.");
        if (tk.depth > kMaxDepth) syntaxError("Some part of your SQL statement is nested too deeply.");
        if (!tk.isTrivia()) t_.push_back(tk);
        lastDepth = tk.kind == K::OpenParen ? tk.depth + 1 : tk.depth;
    }
    if (lastDepth != 0) syntaxError("Incorrect syntax near '('.");
    n_ = t_.size();
    match_.assign(n_, -1);
    paramNo_.assign(n_, -1);
    parent_.assign(n_, kTop);
    ownSelect_.assign(n_, kTop);
    std::vector<size_t> stack;
    std::vector<size_t> selects{kTop};  // the last SELECT of each open parenthesis
    int params = 0;
    for (size_t i = 0; i < n_; ++i) {
        if (!stack.empty()) parent_[i] = stack.back();
        if (t_[i].kind == K::Word && SqlLexer::isWord(sql_, t_[i], "SELECT")) selects.back() = i;
        ownSelect_[i] = selects.back();
        if (t_[i].kind == K::OpenParen) selects.push_back(kTop);
        if (t_[i].kind == K::CloseParen && selects.size() > 1) {
            selects.pop_back();
            ownSelect_[i] = selects.back();
        }
        if (t_[i].kind == K::OpenParen) stack.push_back(i);
        if (t_[i].kind == K::CloseParen) {
            // Balanced: the lexer's depths were checked above.
            size_t o = stack.back();
            stack.pop_back();
            match_[o] = static_cast<long>(i);
            match_[i] = static_cast<long>(o);
            parent_[i] = parent_[o];
        }
        if (t_[i].kind == K::Parameter) paramNo_[i] = params++;
    }
}

// The end of the CASE expression that starts at i (index past END), or i when it has none.
size_t Rewriter::caseEnd(size_t i, size_t e) const {
    int nest = 0;
    for (size_t k = i; k < e; ++k) {
        if (t_[k].depth < t_[i].depth) break;
        if (t_[k].depth != t_[i].depth) continue;
        if (is(k, "CASE"))
            ++nest;
        else if (is(k, "END") && --nest == 0)
            return k + 1;
    }
    return i;
}

size_t Rewriter::primary(size_t j, size_t e) const {
    if (j >= e) return j;
    switch (t_[j].kind) {
        case K::String:
        case K::NString:
        case K::Number:
        case K::Binary:
        case K::Parameter:
        case K::SystemVariable:
        case K::Variable:
            return j + 1;
        case K::OpenParen:
            return static_cast<size_t>(match_[j]) + 1;
        case K::OpenBrace:
            for (size_t k = j + 1; k < e; ++k)
                if (t_[k].kind == K::CloseBrace && t_[k].depth == t_[j].depth) return k + 1;
            return j;
        case K::Word:
        case K::QuotedName: {
            if (kindAt(j, K::Word) && SqlLexer::isKeyword(text(j))) {
                if (is(j, "NULL")) return j + 1;
                if (is(j, "CASE")) return caseEnd(j, e);
                if (kindAt(j + 1, K::OpenParen) && j + 1 < e &&
                    (is(j, "LEFT") || is(j, "RIGHT") || is(j, "CONVERT") || is(j, "CAST") || is(j, "TRY_CONVERT") ||
                     is(j, "COALESCE") || is(j, "NULLIF")))
                    return static_cast<size_t>(match_[j + 1]) + 1;
                if (is(j, "CURRENT_TIMESTAMP")) return j + 1;
                return j;
            }
            size_t k = j + 1;
            while (k < e && t_[k].kind == K::Dot) {
                while (k < e && t_[k].kind == K::Dot) ++k;
                if (k < e && (isNameAt(k) || isOp(k, "*")))
                    ++k;
                else
                    break;
            }
            if (k < e && t_[k].kind == K::OpenParen) k = static_cast<size_t>(match_[k]) + 1;
            return k;
        }
        default:
            return j;
    }
}

void Rewriter::refuseDeepCases() const {
    int open = 0;  // CASE expressions begun and not yet ended, whatever the parentheses
    for (size_t i = 0; i < n_; ++i) {
        if (is(i, "CASE") && ++open > kMaxCaseNesting)
            syntaxError("Case expressions may only be nested to level " + std::to_string(kMaxCaseNesting) + ".");
        if (is(i, "END") && open > 0) --open;
    }
}

size_t Rewriter::term(size_t i, size_t e) const {
    size_t j = i;
    while (j < e && (isOp(j, "-") || isOp(j, "+") || isOp(j, "~"))) ++j;
    size_t p = primary(j, e);
    if (p == j) return i;
    j = p;
    for (;;) {
        if (is(j, "COLLATE") && j + 1 < e && kindAt(j + 1, K::Word)) {
            j += 2;
            continue;
        }
        if (j < e && (isOp(j, "*") || isOp(j, "/") || isOp(j, "%") || isOp(j, "||"))) {
            size_t k = j + 1;
            while (k < e && (isOp(k, "-") || isOp(k, "+") || isOp(k, "~"))) ++k;
            size_t q = primary(k, e);
            if (q == k) return j;
            j = q;
            continue;
        }
        return j;
    }
}

// The SELECT keyword of the select that token p belongs to (the FROM tables of that select
// are owned by it; each member of a UNION has its own), or kTop outside every select.
size_t Rewriter::selectOwner(size_t p) const {
    for (size_t k = p; k != kTop; k = parent_[k]) {
        const size_t own = ownSelect_[k];
        if (own != kTop) return own >= ed_.base ? own : kTop;
    }
    return kTop;
}

// The select around the one whose SELECT is at `level`.
size_t Rewriter::outerSelect(size_t level) const {
    return level == kTop || parent_[level] == kTop ? kTop : selectOwner(parent_[level]);
}

// The parenthesis of the first select inside the parenthesis at `open` (looking through the
// parentheses of a first UNION member).
size_t Rewriter::firstSelect(size_t open) const {
    while (kindAt(open + 1, K::OpenParen)) ++open;
    return open;
}

void Rewriter::collectScope(size_t b, size_t e) {
    scope_.clear();
    shapes_.clear();
    ctes_.clear();
    pendingConversions_.clear();
    collateLiterals_ = !(is(b, "CREATE") || is(b, "ALTER") || is(b, "DROP"));
    // WITH name [(columns)] AS (select) [, name [(columns)] AS (select)] ...
    for (size_t k = b, more = kTop; k < e; ++k) {
        if (!is(k, "WITH") && !(k == more && kindAt(k, K::Comma))) continue;
        size_t j = k + 1;
        if (!(j < e && isNameAt(j))) continue;
        const std::string name = SqlLexer::nameValue(text(j++));
        std::vector<std::string> names;
        if (kindAt(j, K::OpenParen)) {
            const size_t close = static_cast<size_t>(match_[j]);
            for (size_t x = j + 1; x < close; ++x)
                if (isNameAt(x)) names.push_back(SqlLexer::nameValue(text(x)));
            j = close + 1;
        }
        if (!is(j, "AS") || !kindAt(j + 1, K::OpenParen)) continue;
        Shape sh;
        sh.open = firstSelect(j + 1);
        sh.names = std::move(names);
        shapes_.push_back(std::move(sh));
        ctes_.emplace_back(name, static_cast<int>(shapes_.size() - 1));
        k = static_cast<size_t>(match_[j + 1]);
        more = k + 1;  // a comma there begins the next definition
    }
    for (size_t k = b; k < e; ++k) {
        if (!(is(k, "FROM") || is(k, "JOIN") || is(k, "UPDATE") || is(k, "INTO"))) continue;
        // The target of a joined UPDATE or DELETE is one of its join's tables (bindJoinedTarget).
        if (joined_ && k == joined_->keyword) continue;
        const bool from = is(k, "FROM");
        const size_t owner = selectOwner(k);
        size_t j = k + 1;
        for (;;) {
            const size_t before = scope_.size();
            j = tableRef(j, e, owner);
            if (scope_.size() > before) scope_.back().listed = from || is(k, "JOIN");
            if (!(from && kindAt(j, K::Comma) && t_[j].depth == t_[k].depth)) break;
            ++j;
        }
    }
}

// One table of a FROM list: name [[AS] alias] or (select ...) [AS] alias [(columns)]. Returns
// the index past it.
size_t Rewriter::tableRef(size_t j, size_t e, size_t owner) {
    TableRef ref;
    ref.owner = owner;
    const size_t opened = j;
    if (kindAt(j, K::OpenParen)) {
        // A derived table; parentheses around joins hold no select of their own.
        const size_t first = firstSelect(j);
        if (is(first + 1, "SELECT") || is(j + 1, "VALUES")) {  // a select, or a table value constructor
            Shape sh;
            sh.open = is(j + 1, "VALUES") ? j : first;
            shapes_.push_back(std::move(sh));
            ref.shape = static_cast<int>(shapes_.size() - 1);
        }
        j = static_cast<size_t>(match_[j]) + 1;
    } else if (j < e && isNameAt(j)) {
        const bool single = !kindAt(j + 1, K::Dot);
        std::string table = SqlLexer::nameValue(text(j++));
        ref.name = table;
        if (single)
            for (const auto& [cte, shape] : ctes_)
                if (kx::text::equalsNoCase(cte, table)) {
                    ref.shape = shape;
                    table.clear();
                    break;
                }
        while (kindAt(j, K::Dot)) {
            const bool dbo = kx::text::equalsNoCase(table, "dbo") && !kindAt(j + 1, K::Dot);
            while (kindAt(j, K::Dot)) ++j;
            if (!(j < e && isNameAt(j))) break;
            // db..table and db.dbo.table name another database, whose columns are not looked up.
            table = dbo ? SqlLexer::nameValue(text(j)) : std::string();
            ref.name = SqlLexer::nameValue(text(j));
            ++j;
        }
        ref.table = std::move(table);
    } else {
        return j;
    }
    auto hints = [&] {
        if (is(j, "WITH") && kindAt(j + 1, K::OpenParen)) j = static_cast<size_t>(match_[j + 1]) + 1;
    };
    hints();
    if (is(j, "AS")) ++j;
    if (j < e && isNameAt(j)) ref.alias = SqlLexer::nameValue(text(j++));
    // A derived table must have a name (the engine would take one without); tables joined in
    // parentheses, ((SELECT ..) a JOIN b ON ..), have none.
    auto queryExpression = [&](size_t open) {
        for (size_t p = open; kindAt(p + 1, K::OpenParen); ++p) {
            const size_t after = static_cast<size_t>(match_[p + 1]) + 1;
            if (!(after == static_cast<size_t>(match_[p]) || isSetOperator(after) || is(after, "ORDER"))) return false;
        }
        return true;
    };
    if (ref.shape >= 0 && ref.name.empty() && ref.alias.empty() && queryExpression(opened)) {
        if (j >= e) syntaxError("Incorrect syntax near ')'.");
        syntaxError(std::string("Incorrect syntax near ") + (isKeywordAt(j) ? "the keyword '" : "'") +
                    std::string(text(j)) + "'.");
    }
    if (ref.shape >= 0 && ref.table.empty() && kindAt(j, K::OpenParen) && !ref.alias.empty() &&
        shapes_[static_cast<size_t>(ref.shape)].names.empty()) {
        const size_t close = static_cast<size_t>(match_[j]);
        for (size_t x = j + 1; x < close; ++x)
            if (isNameAt(x)) shapes_[static_cast<size_t>(ref.shape)].names.push_back(SqlLexer::nameValue(text(x)));
        j = close + 1;
    }
    hints();
    if (scope_.size() >= kMaxTables)
        syntaxError("Too many table names in the query. The maximum allowable is " + std::to_string(kMaxTables) + ".");
    scope_.push_back(std::move(ref));
    return j;
}

bool Rewriter::qualifies(const TableRef& r, const std::string& qualifier) const {
    return r.alias.empty() ? kx::text::equalsNoCase(qualifier, r.name) : kx::text::equalsNoCase(qualifier, r.alias);
}

// The server type of a column referred to as [qualifier.]column at token p: the declared type
// of a table's column, the type of a derived table's or common table expression's result
// column, kUnknownColumnType when the column exists but its type cannot be known (a computed
// column the rewrite cannot type, or a name that two tables give different types), "" when no
// table in scope has such a column.
std::string Rewriter::columnType(const std::string& qualifier, const std::string& column, size_t p, int depth) const {
    if (depth > kMaxShapeDepth) return std::string(kUnknownColumnType);
    for (size_t level = selectOwner(p);; level = outerSelect(level)) {
        std::string found;
        bool named = false;
        for (const TableRef& r : scope_) {
            if (r.owner != level) continue;
            if (!qualifier.empty() && !qualifies(r, qualifier)) continue;
            named = true;
            std::string t = refColumn(r, column, depth);
            if (t.empty()) continue;
            if (!qualifier.empty()) return t;
            if (!found.empty() && t != found &&
                !(family(t) == Family::Text && family(found) == Family::Text))
                return std::string(kUnknownColumnType);
            found = std::move(t);
        }
        if (!found.empty() || (named && !qualifier.empty())) return found;
        if (level == kTop) return {};
    }
}

std::string Rewriter::refColumn(const TableRef& r, const std::string& column, int depth) const {
    if (r.shape >= 0) return shapeColumn(static_cast<size_t>(r.shape), column, depth + 1);
    if (!r.table.empty() && columns_) return columns_(r.table, column);
    return {};
}

std::string Rewriter::shapeColumn(size_t si, const std::string& column, int depth) const {
    if (depth > kMaxShapeDepth || shapes_[si].busy) return std::string(kUnknownColumnType);
    if (!shapes_[si].done) describeShape(si, depth);
    const Shape& sh = shapes_[si];
    for (const auto& [name, type] : sh.columns)
        if (kx::text::equalsNoCase(name, column)) return type;
    for (const std::string& star : sh.stars) {
        for (const TableRef& r : scope_) {
            if (r.owner != sh.open + 1 || (!star.empty() && !qualifies(r, star))) continue;
            if (std::string t = refColumn(r, column, depth); !t.empty()) return t;
        }
    }
    return {};
}

// Names and types of the result columns of the select at shapes_[si].open; a compound's columns
// take the type of highest precedence among its members'.
void Rewriter::describeShape(size_t si, int depth) const {
    shapes_[si].busy = true;
    const size_t open = shapes_[si].open;
    const size_t end = static_cast<size_t>(match_[open]);
    std::vector<std::pair<std::string, std::string>> columns;
    std::vector<std::string> stars;
    std::vector<std::vector<std::string>> memberTypes;
    bool first = true;
    // A recursive common table expression has the types of its anchor: the recursive members,
    // which read the expression itself, take no part (recursions() checks that they match).
    std::string self;
    for (const auto& [name, shape] : ctes_)
        if (static_cast<size_t>(shape) == si) self = name;
    if (is(open + 1, "VALUES"))  // a table value constructor: its columns typed over its rows
        for (const std::string& t : valueColumnTypes(open, false))
            columns.emplace_back(std::string(), t.empty() ? std::string(kUnknownColumnType) : t);
    for (size_t s = open + 1; s < end;) {
        if (kindAt(s, K::OpenParen)) s = firstSelect(s) + 1;
        if (!is(s, "SELECT")) break;
        size_t next = end;
        if (!first && !self.empty() && readsItself(s, end, self)) {
            for (size_t k = s; k < end; ++k)
                if (t_[k].depth == t_[s].depth && isSetOperator(k)) {
                    next = k;
                    break;
                }
        } else if (std::vector<std::pair<std::string, std::string>> items =
                       selectItems(s, end, depth, next, first ? &stars : nullptr);
                   first) {
            columns = std::move(items);
            for (const auto& c : columns) memberTypes.push_back({c.second});
        } else {
            for (size_t x = 0; x < memberTypes.size() && x < items.size(); ++x) memberTypes[x].push_back(items[x].second);
        }
        first = false;
        s = next;
        while (s < end && (isSetOperator(s) || is(s, "ALL") || kindAt(s, K::CloseParen))) ++s;
    }
    // A compound's column has the type of highest precedence among its members' (unknown where
    // that cannot be worked out).
    for (size_t x = 0; x < columns.size() && x < memberTypes.size(); ++x) {
        if (memberTypes[x].size() < 2) continue;
        const std::string merged = mergeTypes(memberTypes[x], "UNION", false);
        columns[x].second = merged.empty() ? std::string(kUnknownColumnType) : merged;
    }
    for (auto& column : columns)
        if (column.second == "null") column.second = std::string(kUnknownColumnType);
    Shape& sh = shapes_[si];
    for (size_t x = 0; x < sh.names.size() && x < columns.size(); ++x) columns[x].first = sh.names[x];
    sh.columns = std::move(columns);
    sh.stars = std::move(stars);
    sh.done = true;
    sh.busy = false;
}

bool Rewriter::readsItself(size_t s, size_t end, const std::string& name) const {
    for (size_t x = s + 1; x < end && !(t_[x].depth == t_[s].depth && isSetOperator(x)); ++x)
        if (isNameAt(x) && (is(x - 1, "FROM") || is(x - 1, "JOIN")) && !kindAt(x + 1, K::Dot) &&
            kx::text::equalsNoCase(SqlLexer::nameValue(text(x)), name))
            return true;
    return false;
}

// The items of the select list that starts at `s` (SELECT), up to `end`: name and type each.
// `next` is set to the set operator that ends this select, or `end`.
std::vector<std::pair<std::string, std::string>> Rewriter::selectItems(size_t s, size_t end, int depth, size_t& next,
                                                             std::vector<std::string>* stars) const {
    std::vector<std::pair<std::string, std::string>> out;
    const int32_t d = t_[s].depth;
    size_t j = afterSelectHead(s);
    next = end;
    for (size_t k = j; k < end; ++k)
        if (t_[k].depth == d && isSetOperator(k)) {
            next = k;
            break;
        }
    size_t itemStart = j;
    for (size_t k = j; k <= next; ++k) {
        const bool stop = k == next || (t_[k].depth == d && (is(k, "FROM") || is(k, "INTO") || is(k, "WHERE") ||
                                                             is(k, "GROUP") || is(k, "HAVING") || is(k, "ORDER")));
        if (!stop && !(t_[k].kind == K::Comma && t_[k].depth == d)) continue;
        size_t ib = itemStart, ie = k;
        itemStart = k + 1;
        if (ie == ib) {
            if (stop) break;
            continue;
        }
        if (isOp(ie - 1, "*") && ie - ib <= 3) {  // * or t.*
            if (stars) stars->push_back(ie - ib == 3 ? SqlLexer::nameValue(text(ib)) : std::string());
            out.emplace_back(std::string(), std::string(kUnknownColumnType));
            if (stop) break;
            continue;
        }
        std::string name;
        if (ie >= ib + 2 && is(ie - 2, "AS")) {
            name = kindAt(ie - 1, K::String) ? SqlLexer::stringValue(text(ie - 1)) : SqlLexer::nameValue(text(ie - 1));
            ie -= 2;
        } else if (ie >= ib + 2 && (isNameAt(ie - 1) || kindAt(ie - 1, K::String)) && !kindAt(ie - 2, K::Dot) &&
                   !kindAt(ie - 2, K::Operator) && !is(ie - 2, "COLLATE")) {
            name = kindAt(ie - 1, K::String) ? SqlLexer::stringValue(text(ie - 1)) : SqlLexer::nameValue(text(ie - 1));
            ie -= 1;
        } else if (ie >= ib + 3 && isNameAt(ib) && isOp(ib + 1, "=")) {
            name = SqlLexer::nameValue(text(ib));
            ib += 2;
        }
        std::string q, c, type;
        if (colRefAt(ib, ie, q, c) == ie) {
            if (name.empty()) name = c;
            type = columnType(q, c, ib, depth);
        } else if (ie == ib + 1 && is(ib, "NULL")) {
            type = "null";  // takes no part in a compound's type; unknown where it stays alone
        } else if (ie == ib + 1 && isLiteral(ib, ie)) {
            type = branchType(ib, ie);  // a text constant with its length
        } else {
            type = exprType(ib, ie);
        }
        if (type.empty()) type = std::string(kUnknownColumnType);
        out.emplace_back(std::move(name), std::move(type));
        if (stop) break;
    }
    return out;
}

// A column reference (name or qualifier.name) starting at p: the index past it, or p.
size_t Rewriter::colRefAt(size_t p, size_t e, std::string& qual, std::string& col) const {
    if (!(p < e && isNameAt(p)) || (p > 0 && kindAt(p - 1, K::Dot))) return p;
    size_t j = p + 1;
    if (kindAt(j, K::Dot) && j + 1 < e && isNameAt(j + 1)) {
        qual = SqlLexer::nameValue(text(p));
        col = SqlLexer::nameValue(text(j + 1));
        j += 2;
    } else {
        qual.clear();
        col = SqlLexer::nameValue(text(p));
    }
    if (kindAt(j, K::Dot) || kindAt(j, K::OpenParen)) return p;
    return j;
}

// A column reference that ends just before `end`: its start, or `end` when there is none.
size_t Rewriter::colRefBefore(size_t end, size_t b, std::string& qual, std::string& col) const {
    if (end <= b) return end;
    size_t p = end - 1;
    if (p >= b + 2 && kindAt(p - 1, K::Dot) && isNameAt(p - 2)) p -= 2;
    if (colRefAt(p, end, qual, col) != end) return end;
    if (p > b && isArithmetic(p - 1)) return end;
    return p;
}

// A literal used as a column alias ('x' after AS, or right after an expression).
bool Rewriter::isAlias(size_t k) const {
    if (k == 0) return false;
    if (is(k - 1, "AS")) return true;
    const K p = t_[k - 1].kind;
    return p == K::QuotedName || p == K::Number || p == K::CloseParen || p == K::String ||
           p == K::NString || (p == K::Word && (!SqlLexer::isKeyword(text(k - 1)) || is(k - 1, "END")));
}

// The first token of the operand that ends just before the comparison at `op`: back over
// names, literals, arithmetic, calls and CASE .. END, up to a keyword, comma or parenthesis.
size_t Rewriter::primaryBefore(size_t i, size_t b) const {
    size_t lb = i - 1;
    if (kindAt(lb, K::CloseParen)) {
        lb = static_cast<size_t>(match_[lb]);
        if (lb > b && kindAt(lb - 1, K::Word)) --lb;
    } else if (lb >= b + 2 && kindAt(lb - 1, K::Dot)) {
        lb -= 2;
    }
    return lb;
}

size_t Rewriter::operandStart(size_t op, size_t b) const {
    const int32_t d = t_[op].depth;
    size_t k = op;
    while (k > b) {
        const size_t p = k - 1;
        if (t_[p].depth != d || kindAt(p, K::Comma) || kindAt(p, K::Semicolon) || isComparison(p)) break;
        if (kindAt(p, K::CloseParen)) {
            k = static_cast<size_t>(match_[p]);
            continue;
        }
        if (kindAt(p, K::Word) && SqlLexer::isKeyword(text(p))) {
            if (is(p, "END")) {
                int nest = 0;
                size_t c = p;
                for (; c > b; --c) {
                    if (t_[c].depth != d) continue;
                    if (is(c, "END")) ++nest;
                    if (is(c, "CASE") && --nest == 0) break;
                }
                if (!is(c, "CASE")) break;
                k = c;
                continue;
            }
            // A keyword that is a function (LEFT, CAST ...) with its parentheses; not a clause's
            // word before a parenthesised operand (WHERE (SELECT ..) = 1).
            if ((kindAt(k, K::OpenParen) && k == p + 1 && primary(p, n_) == static_cast<size_t>(match_[k]) + 1) ||
                is(p, "NULL") || is(p, "CURRENT_TIMESTAMP")) {
                k = p;
                continue;
            }
            break;
        }
        k = p;
    }
    return k;
}

// The index past the operand that starts at j: terms joined by + and -.
size_t Rewriter::operandEnd(size_t j, size_t e) const {
    size_t cur = term(j, e);
    if (cur == j) return j;
    while (cur < e && (isOp(cur, "+") || isOp(cur, "-"))) {
        const size_t next = term(cur + 1, e);
        if (next == cur + 1) break;
        cur = next;
    }
    return cur;
}

size_t Rewriter::betweenAnd(size_t op, size_t e) const {
    size_t andAt = op + 1;
    for (int nest = 0; andAt < e && t_[andAt].depth >= t_[op].depth; ++andAt) {
        if (t_[andAt].depth != t_[op].depth) continue;
        if (is(andAt, "CASE")) ++nest;
        if (is(andAt, "END") && nest > 0) --nest;
        if (nest == 0 && is(andAt, "AND")) return andAt;
    }
    return e;
}

std::vector<std::pair<size_t, size_t>> Rewriter::arguments(size_t open) const {
    std::vector<std::pair<size_t, size_t>> out;
    const size_t close = static_cast<size_t>(match_[open]);
    size_t start = open + 1;
    for (size_t k = open + 1; k <= close; ++k) {
        if (k == close || (t_[k].kind == K::Comma && t_[k].depth == t_[open].depth + 1)) {
            if (k > start) out.emplace_back(start, k);
            start = k + 1;
        }
    }
    return out;
}

// The first token of the select list of the SELECT at s: past ALL or DISTINCT and a TOP clause.
size_t Rewriter::afterSelectHead(size_t s) const {
    size_t j = s + 1;
    if (is(j, "ALL") || is(j, "DISTINCT")) ++j;
    if (is(j, "TOP")) {
        ++j;
        j = kindAt(j, K::OpenParen) ? static_cast<size_t>(match_[j]) + 1 : j + 1;
        if (is(j, "PERCENT")) ++j;
        if (is(j, "WITH") && is(j + 1, "TIES")) j += 2;
    }
    return j;
}

}  // namespace kx::db::sqlite::tsql
