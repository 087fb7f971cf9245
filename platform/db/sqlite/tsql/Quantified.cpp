// Comparisons with ALL, ANY and SOME of a sub-query. The engine has none; each is written out, in
// the dialect, as the server evaluates it, before the command is translated: the comparison is
// made once per row of the sub-query, with the same operator, so that the collation and the
// conversions of that operator apply, and the rows' answers are combined in three-valued logic:
//   x op ALL (s): true without rows; false when a row makes it false; else unknown when a row
//                 makes it unknown (a Null); else true.
//   x op ANY (s), SOME: true when a row makes it true; else unknown when a row makes it unknown;
//                 else false (also without rows).
// The left operand is written twice; one holding a parameter marker (whose number would move) or
// a function whose value changes from call to call is refused.
#include <string>

#include "platform/db/DbError.h"
#include "platform/db/sqlite/tsql/Rewriter.h"

namespace kx::db::sqlite::tsql {

namespace {

bool isVolatileFunction(const std::string& u) {
    return u == "NEWID" || u == "RAND" || u == "NEWSEQUENTIALID" || u == "CRYPT_GEN_RANDOM";
}

}  // namespace

// The select at s (up to `close`, its closing parenthesis) with its one column named KX_V.
std::string Rewriter::withColumnNamed(size_t s, size_t close, const std::string& name) const {
    const int32_t d = t_[s].depth;
    const size_t ib = afterSelectHead(s);
    size_t ie = ib;
    while (ie < close && !(t_[ie].depth == d && (kindAt(ie, K::Comma) || is(ie, "FROM") || is(ie, "INTO") ||
                                                 is(ie, "WHERE") || is(ie, "GROUP") || is(ie, "HAVING") ||
                                                 is(ie, "ORDER") || is(ie, "OPTION") || isSetOperator(ie))))
        ++ie;
    if (kindAt(ie, K::Comma) && t_[ie].depth == d)
        throw DbError(hresult::kCommandText,
                      "Only one expression can be specified in the select list when the subquery is not introduced "
                      "with EXISTS.");
    if (ie == ib) syntaxError("Incorrect syntax near '" + std::string(text(ie < n_ ? ie : ib - 1)) + "'.");
    if (isOp(ie - 1, "*"))
        throw DbError(hresult::kCommandText,
                      "A comparison with ALL, ANY or SOME of a sub-query that selects * is not supported by the "
                      "embedded database; name the column.");
    const std::string head = rawText(s, ib), rest = rawText(ie, close);
    if (ie - ib >= 3 && is(ie - 2, "AS")) return head + " " + rawText(ib, ie - 1) + " " + name + " " + rest;
    if (ie - ib >= 3 && isOp(ib + 1, "=") && (isNameAt(ib) || kindAt(ib, K::String)))
        return head + " " + rawText(ib + 2, ie) + " AS " + name + " " + rest;
    if (ie - ib >= 2 && (isNameAt(ie - 1) || kindAt(ie - 1, K::String)) && !kindAt(ie - 2, K::Dot) &&
        !kindAt(ie - 2, K::Operator) && !is(ie - 2, "COLLATE") &&
        (!isKeywordAt(ie - 2) || is(ie - 2, "END") || is(ie - 2, "NULL")))
        return head + " " + rawText(ib, ie - 1) + " " + name + " " + rest;
    return head + " " + rawText(ib, ie) + " AS " + name + " " + rest;
}

std::string Rewriter::quantifiedComparison(int number) const {
    for (size_t i = 1; i + 2 < n_; ++i) {
        if (!(is(i, "ALL") || is(i, "ANY") || is(i, "SOME")) || !isComparison(i - 1)) continue;
        if (!kindAt(i + 1, K::OpenParen) || !is(i + 2, "SELECT"))
            syntaxError("Incorrect syntax near '" + std::string(text(i + 1)) + "'.");
        const size_t op = i - 1, open = i + 1, close = static_cast<size_t>(match_[open]);
        const size_t xs = operandStart(op, 0);
        if (xs == op) syntaxError("Incorrect syntax near '" + std::string(text(op)) + "'.");
        for (size_t k = xs; k < op; ++k) {
            if (kindAt(k, K::Parameter))
                throw DbError(hresult::kCommandText,
                              "A comparison with " + upperAt(i) +
                                  " whose left operand holds a parameter marker is not supported by the embedded "
                                  "database; compare a column or a value.");
            if (kindAt(k, K::Word) && kindAt(k + 1, K::OpenParen) && isVolatileFunction(upperAt(k)))
                throw DbError(hresult::kCommandText, "A comparison with " + upperAt(i) + " whose left operand calls " +
                                                         upperAt(k) + " is not supported by the embedded database.");
        }
        const std::string q = "KX_Q" + std::to_string(number), v = q + ".KX_V";
        const std::string x = rawText(xs, op), o = std::string(text(op));
        const std::string holds = x + " " + o + " " + v;
        const std::string rows = " FROM (" + withColumnNamed(open + 1, close, "KX_V") + ") AS " + q + ")";
        std::string out;
        if (is(i, "ALL"))
            out = "((SELECT CASE WHEN SUM(CASE WHEN NOT (" + holds + ") THEN 1 ELSE 0 END) > 0 THEN 0 WHEN SUM(CASE WHEN " +
                  holds + " THEN 0 ELSE 1 END) > 0 THEN NULL ELSE 1 END" + rows + " = 1)";
        else
            out = "((SELECT CASE WHEN SUM(CASE WHEN " + holds + " THEN 1 ELSE 0 END) > 0 THEN 1 WHEN SUM(CASE WHEN NOT (" +
                  holds + ") THEN 0 ELSE 1 END) > 0 THEN NULL ELSE 0 END" + rows + " = 1)";
        return std::string(sql_.substr(0, t_[xs].begin)) + out + std::string(sql_.substr(t_[close].end));
    }
    return {};
}

}  // namespace kx::db::sqlite::tsql
