// UPDATE and DELETE with a FROM clause of their own, and the exposed names of a FROM clause.
//
// The server's forms: UPDATE t SET .. FROM <join> [WHERE ..], DELETE [FROM] t FROM <join> [WHERE ..].
// The target t is an alias of the join, or the name of a table the join holds once (unaliased, or
// under one alias); a table the join does not hold joins it as a table of its own. Each row of
// the target the join finds is written once; where it meets several joined rows, an UPDATE takes
// the values of one of them, and @@ROWCOUNT counts the target's rows.
//
// The engine's UPDATE .. FROM never holds the target in its FROM clause, and its DELETE has none,
// so the join runs as written inside a sub-query that hands on the engine's number of each target
// row (rowid) with the values to set:
//   UPDATE t AS KX_T SET c = KX_U.KX_V1 FROM (SELECT k.rowid AS KX_ROW, <value> AS KX_V1 FROM <join>
//     WHERE ..) AS KX_U WHERE KX_T.rowid = KX_U.KX_ROW
//   DELETE FROM t WHERE rowid IN (SELECT k.rowid FROM <join> WHERE ..)
// The engine writes each target row once whatever number of sub-query rows meets it. Under the
// row rights nothing of it runs: the rights let a caller's statement only read, and their tables
// have no row numbers.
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

std::optional<Rewriter::JoinedWrite> Rewriter::findJoinedWrite(size_t b, size_t e) const {
    if (is(b, "WITH")) {
        // The engine would read the target named again in the join as a second table of its own.
        for (size_t k = b + 1; k < e; ++k) {
            if (t_[k].depth != t_[b].depth || !(is(k, "UPDATE") || is(k, "DELETE") || is(k, "SELECT") || is(k, "INSERT")))
                continue;
            if ((is(k, "UPDATE") || is(k, "DELETE")) && findJoinedWrite(k, e))
                refuse(upperAt(k) + " with a FROM clause after a common table expression");
            break;
        }
        return std::nullopt;
    }
    const bool update = is(b, "UPDATE");
    if (!update && !is(b, "DELETE")) return std::nullopt;
    const int32_t d = t_[b].depth;
    JoinedWrite w;
    w.update = update;
    size_t j = b + 1;
    const bool top = is(j, "TOP");
    if (top) {
        ++j;
        if (kindAt(j, K::OpenParen)) j = static_cast<size_t>(match_[j]);
        ++j;
        if (is(j, "PERCENT")) ++j;
    }
    if (update) {
        w.keyword = b;
    } else if (is(j, "FROM")) {
        w.keyword = j++;
    }
    if (!isNameAt(j)) return std::nullopt;
    std::vector<std::string> parts{SqlLexer::nameValue(text(j++))};
    while (kindAt(j, K::Dot)) {
        while (kindAt(j, K::Dot)) ++j;
        if (!isNameAt(j)) return std::nullopt;
        parts.push_back(SqlLexer::nameValue(text(j++)));
    }
    for (size_t k = j; k < e; ++k) {
        if (t_[k].depth != d) continue;
        if (update && is(k, "SET") && w.set == kTop) w.set = k;
        if (is(k, "WHERE")) break;
        if (is(k, "FROM") && (!update || w.set != kTop)) {
            w.from = k;
            break;
        }
    }
    if (w.from == kTop) return std::nullopt;
    const std::string what = update ? "UPDATE" : "DELETE";
    if (top) refuse(what + " TOP with a FROM clause");
    if (parts.size() > 2 || (parts.size() == 2 && !kx::text::equalsNoCase(parts[0], "dbo")))
        refuse(what + " with a FROM clause of a table of another database");
    w.target = parts.back();
    return w;
}

void Rewriter::bindJoinedTarget(size_t b, size_t e) {
    (void)b;
    (void)e;
    JoinedWrite& w = *joined_;
    const std::string what = w.update ? "UPDATE" : "DELETE";
    const TableRef* bound = nullptr;
    // The join's own tables: the FROM clause's, outside every select.
    std::vector<const TableRef*> join;
    for (const TableRef& r : scope_)
        if (r.owner == kTop && r.listed) join.push_back(&r);
    for (const TableRef* r : join)
        if (!r->alias.empty() && kx::text::equalsNoCase(r->alias, w.target)) {
            bound = r;
            break;
        }
    if (!bound)
        for (const TableRef* r : join)
            if (r->alias.empty() && kx::text::equalsNoCase(r->name, w.target)) {
                bound = r;
                break;
            }
    if (!bound) {
        // A table the join holds under an alias: once, it is the target; more often, the server
        // cannot tell which.
        for (const TableRef* r : join) {
            if (r->alias.empty() || r->shape >= 0 || !kx::text::equalsNoCase(r->name, w.target)) continue;
            if (bound) throw DbError(hresult::kCommandText, "The table '" + w.target + "' is ambiguous.");
            bound = r;
        }
    }
    if (bound) {
        if (bound->shape >= 0 || bound->table.empty())
            refuse(what + " of a derived table, a common table expression or a table of another database through a "
                          "FROM clause");
        w.table = bound->table;
        w.qualifier = bound->alias.empty() ? bound->name : bound->alias;
        return;
    }
    // Named nowhere in the join: the table joins it.
    w.added = true;
    w.table = w.target;
    w.qualifier = w.target;
    TableRef ref;
    ref.table = w.target;
    ref.name = w.target;
    ref.listed = true;
    scope_.push_back(std::move(ref));
}

std::string Rewriter::joinedWriteText(size_t b, size_t e) const {
    const JoinedWrite& w = *joined_;
    const std::string source = "FROM " + (w.added ? quoteName(w.table) + ", " : std::string()) +
                               emit(w.from + 1, e, true);
    const std::string row = quoteName(w.qualifier) + ".rowid";
    if (!w.update) return "DELETE FROM " + quoteName(w.table) + " WHERE rowid IN (SELECT " + row + " " + source + ")";
    const int32_t d = t_[b].depth;
    std::string sets, values;
    size_t item = w.set + 1;
    for (size_t k = item, n = 1; k <= w.from; ++k) {
        if (k < w.from && !(kindAt(k, K::Comma) && t_[k].depth == d)) continue;
        std::string q, c;
        const size_t eq = colRefAt(item, k, q, c);
        if (eq == item || !isOp(eq, "=")) syntaxError("Incorrect syntax near '" + std::string(text(eq)) + "'.");
        const std::string v = "KX_V" + std::to_string(n++);
        sets += (sets.empty() ? "" : ", ") + quoteName(c) + " = KX_U." + v;
        values += ", " + emit(eq + 1, k, true) + " AS " + v;
        item = k + 1;
    }
    return "UPDATE " + quoteName(w.table) + " AS KX_T SET " + sets + " FROM (SELECT " + row + " AS KX_ROW" + values +
           " " + source + ") AS KX_U WHERE KX_T.rowid = KX_U.KX_ROW";
}

// Two tables of one FROM clause are told apart by their exposed names (the alias, else the name):
// the server refuses two alike (the engine would take either where a column is qualified).
void Rewriter::exposedNames() const {
    for (size_t i = 0; i < scope_.size(); ++i) {
        const TableRef& a = scope_[i];
        if (!a.listed) continue;
        const std::string& x = a.alias.empty() ? a.name : a.alias;
        if (x.empty()) continue;
        for (size_t j = i + 1; j < scope_.size(); ++j) {
            const TableRef& o = scope_[j];
            if (!o.listed || o.owner != a.owner) continue;
            const std::string& y = o.alias.empty() ? o.name : o.alias;
            if (!kx::text::equalsNoCase(x, y)) continue;
            if (!a.alias.empty() && !o.alias.empty())
                throw DbError(hresult::kCommandText,
                              "The correlation name '" + y + "' is specified multiple times in a FROM clause.");
            const std::string& first = a.name.empty() ? a.alias : a.name;
            const std::string& second = o.name.empty() ? o.alias : o.name;
            throw DbError(hresult::kCommandText, "The objects \"" + second + "\" and \"" + first +
                                                     "\" in the FROM clause have the same exposed names. Use "
                                                     "correlation names to distinguish them.");
        }
    }
}

}  // namespace kx::db::sqlite::tsql
