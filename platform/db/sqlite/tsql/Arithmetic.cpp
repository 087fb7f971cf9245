// Arithmetic: a + b, x * y / z % w rewritten step by step from the left as the server computes them
// (integers checked for overflow, decimals and money exact at each result's scale, dates as days,
// texts converted by type precedence), and divisors checked so that a zero fails as on the server.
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

void Rewriter::additions(size_t b, size_t e) {
    std::vector<char> consumed(e - b, 0);
    for (size_t i = b; i < e; ++i) {
        if (consumed[i - b]) continue;
        size_t cur = term(i, e);
        if (cur == i) continue;
        std::vector<std::pair<size_t, size_t>> ops;  // operator, end of the term after it
        while (cur < e && (isOp(cur, "+") || isOp(cur, "-"))) {
            size_t next = term(cur + 1, e);
            if (next == cur + 1) break;
            ops.emplace_back(cur, next);
            cur = next;
        }
        // Tokens of this expression at its own level are done; nested groups and the
        // insides of CASE are looked at on their own.
        int caseNest = 0;
        for (size_t k = i; k < cur; ++k) {
            if (t_[k].depth != t_[i].depth) continue;
            if (is(k, "CASE"))
                ++caseNest;
            else if (is(k, "END") && caseNest > 0)
                --caseNest;
            else if (caseNest == 0)
                consumed[k - b] = 1;
        }
        if (ops.empty() && !hasProduct(i, cur)) continue;
        // The type of each term decides how + and - work: a date with days, a date with a
        // date (both as days since 1900), decimals to their scale, int within 32 bits.
        bool date = false, texts = false;
        std::vector<std::pair<size_t, size_t>> terms;
        size_t from = i;
        for (auto [op, end] : ops) {
            terms.emplace_back(from, op);
            from = op + 1;
        }
        terms.emplace_back(from, cur);
        std::vector<std::string> types;
        for (auto [tb, te] : terms) {
            types.push_back(exprType(tb, te));
            const Family f = family(types.back());
            date = date || f == Family::Date;
            texts = texts || f == Family::Text;
        }
        // A text term of the term list converts to the type the server's precedence gives it:
        // a text beside a datetime is read as a datetime and both count days since 1900-01-01
        // (wrapped in `late`, which goes round the term after the calls below are in place).
        std::vector<std::pair<size_t, std::string>> late;  // term, the server type it converts to
        if (date && texts) {
            for (size_t n = 0; n < terms.size(); ++n) {
                const auto [tb, te] = terms[n];
                if (family(types[n]) != Family::Text) continue;
                if (te != tb + 1 || !isLiteral(tb, e)) {
                    late.emplace_back(n, "datetime");
                    continue;
                }
                // The literal as a datetime is its number of days since 1900-01-01.
                const DateResult r = readDate(SqlLexer::stringValue(text(tb)), DateType::DateTime);
                if (r.status == DateRead::Syntax)
                    conversionError(241, "Conversion failed when converting date and/or time from character string.");
                if (r.status == DateRead::OutOfRange)
                    conversionError(242, "The conversion of a varchar data type to a datetime data type resulted in "
                                         "an out-of-range value.");
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(r.value.day) +
                                                           static_cast<double>(r.value.ms) / 86400000.0);
                ed_.set(tb, buf);
            }
        } else if (texts) {
            // Left to right: a text meeting a number becomes that number's type (every number
            // type outranks varchar), so '20240101' + 1 is the int 20240102.
            auto numeric = [](Family f) { return f == Family::Integer || f == Family::Exact || f == Family::Float; };
            auto convert = [&](size_t n, const std::string& type) {
                const auto [tb, te] = terms[n];
                if (te == tb + 1 && isLiteral(tb, e))
                    typeLiteral(tb, type);
                else
                    late.emplace_back(n, type);
            };
            std::string running = types[0];
            for (size_t n = 1; n < terms.size(); ++n) {
                const Family fr = family(running), ft = family(types[n]);
                if (fr == Family::Text && numeric(ft)) {
                    if (n == 1) convert(0, types[n]);  // a longer text sum is left to the engine's rules
                    running = types[n];
                } else if (numeric(fr) && ft == Family::Text) {
                    convert(n, running);
                } else if (numeric(fr) && numeric(ft)) {
                    running = ft == Family::Float || fr == Family::Float ? "float"
                              : fr == Family::Exact                      ? running
                                                                         : types[n];
                } else if (fr != Family::Text || ft != Family::Text) {
                    break;
                }
            }
        }
        // A long chain of + alone (address lines) is one call that adds from the left: as
        // nested calls it would overflow the engine's parser. Its numbers are checked once, at
        // the end.
        const bool chain = ops.size() > 8 &&
                           std::all_of(ops.begin(), ops.end(), [&](auto o) { return text(o.first) == "+"; });
        // The products inside each term close before a conversion of the term round them.
        std::vector<std::string> termOpen;
        if (!chain)
            for (auto [tb, te] : terms) termOpen.push_back(products(tb, te));
        // Each converted term is wrapped inside the calls that start or end at its edges and
        // outside whatever the term holds; the first term's opening follows the calls below.
        std::string firstOpen;
        for (const auto& [n, type] : late) {
            const auto [tb, te] = terms[n];
            std::string open = "KX_CONVERT(" + quoteString(type) + ", ";
            std::string close = ", NULL, 'varchar')";
            if (type == "datetime") {  // as days since 1900, which KX_ADD and KX_SUB take as a datetime
                open = "KX_CONVERT('float', " + open;
                close += ", NULL, 'datetime')";
            }
            if (n == 0)
                firstOpen = open;
            else
                ed_.prefix[tb - ed_.base].insert(0, open);
            ed_.suffix[te - ed_.base] += close;
        }
        // text, ntext and image take no part in + or - on the server.
        for (size_t n = 0; n < ops.size(); ++n) {
            auto base = [&](size_t t) {
                const std::string x = lowerAscii(exprType(terms[t].first, terms[t].second));
                return x.substr(0, x.find('('));
            };
            const std::string l = base(n), r = base(n + 1);
            auto large = [](const std::string& x) { return x == "text" || x == "ntext" || x == "image"; };
            if (large(l) || large(r))
                throw DbError(hresult::kCommandText, "The data types " + (l.empty() ? std::string("varchar") : l) +
                                                         " and " + (r.empty() ? std::string("varchar") : r) +
                                                         " are incompatible in the " +
                                                         (text(ops[n].first) == "+" ? "add" : "subtract") + " operator.");
        }
        if (chain) {
            const std::string whole = exprType(i, cur);
            const std::string check = family(whole) == Family::Exact ? "KX_EXACT(" : checkCall(whole);
            for (auto [op, end] : ops) ed_.set(op, ",");
            ed_.prefix[i - ed_.base] += check + "KX_ADD_CHAIN(" + firstOpen;
            ed_.suffix[cur - ed_.base] += ")";
            if (family(whole) == Family::Exact)
                ed_.suffix[cur - ed_.base] += ", " + std::to_string(typeFromDeclaration(whole).scale) + ")";
            else if (!check.empty())
                ed_.suffix[cur - ed_.base] += ")";
            if (family(whole) == Family::Text && collateLiterals_) ed_.suffix[cur - ed_.base] += kCollateCiAs;
            continue;
        }
        // Each step from the left as the server takes it: the products inside each term first
        // (their closing calls go before the sum's), then each + and -: an int or bigint step
        // checked for overflow, a decimal or money step computed exactly at its result's scale,
        // a date step by date arithmetic, anything else added at run time by KX_ADD.
        std::string type = exprType(terms[0].first, terms[0].second);
        std::string open;
        for (size_t n = 0; n < ops.size(); ++n) {
            const auto [op, end] = ops[n];
            const auto [rb, re] = terms[n + 1];
            const bool plus = text(op) == "+";
            if (!plus) textOperands(type, exprType(rb, re), '-');
            const std::string next =
                date ? std::string()
                     : numericResult(type, plus ? '+' : '-', exprType(rb, re),
                                     n == 0 ? constantDigits(terms[0].first, terms[0].second) : 0,
                                     constantDigits(rb, re));
            if (family(next) == Family::Exact) {
                open.insert(0, "KX_DEC(");
                ed_.set(op, std::string(", '") + (plus ? "+" : "-") + "',");
                ed_.suffix[end - ed_.base] += ", " + std::to_string(typeFromDeclaration(next).scale) + ")";
            } else {
                const std::string call = plus ? "KX_ADD(" : date ? "KX_SUB(" : "";
                const std::string check = checkCall(next);
                open.insert(0, check + call);
                if (!call.empty()) {
                    ed_.set(op, ",");
                    ed_.suffix[end - ed_.base] += ")";
                }
                if (!check.empty()) ed_.suffix[end - ed_.base] += ")";
            }
            type = next;
        }
        // Texts joined by + compare as the columns' texts do (the engine's result has no collation).
        if (collateLiterals_ && family(exprType(i, cur)) == Family::Text) ed_.suffix[cur - ed_.base] += kCollateCiAs;
        ed_.prefix[i - ed_.base] += open + firstOpen + termOpen[0];
        for (size_t n = 1; n < terms.size(); ++n) ed_.prefix[terms[n].first - ed_.base] += termOpen[n];
    }
}

// Two texts do not multiply, divide, take a remainder or subtract: refused as on the server
// (a text beside a number converts to the number's type instead).
void Rewriter::textOperands(const std::string& l, const std::string& r, char op) {
    if (family(l) != Family::Text || family(r) != Family::Text) return;
    const char* name = op == '*' ? "multiply" : op == '/' ? "divide" : op == '%' ? "modulo" : "subtract";
    const std::string base = lowerAscii(l.substr(0, l.find('(')));
    throw DbError(hresult::kCommandText, "Operand data type " + (base.empty() ? std::string("varchar") : base) +
                                             " is invalid for " + name + " operator.");
}

// x % y takes integers, decimals and money: a float, real or date operand is refused as on the
// server (the engine would take the remainder of a float's integral part).
void Rewriter::remainderOperands(const std::string& l, const std::string& r) {
    const Family fl = family(l), fr = family(r);
    if (fl != Family::Float && fl != Family::Date && fr != Family::Float && fr != Family::Date) return;
    if (fl == Family::None || fr == Family::None || fl == Family::Text || fr == Family::Text) return;
    auto name = [](const std::string& t) { return lowerAscii(t.substr(0, t.find('('))); };
    throw DbError(hresult::kCommandText,
                  "The data types " + name(l) + " and " + name(r) + " are incompatible in the modulo operator.");
}

// The call that checks an integer step for overflow ("" for other types).
std::string Rewriter::checkCall(const std::string& type) {
    if (type == "int") return "KX_INT(";
    if (type == "bigint") return "KX_BIGINT(";
    if (type == "smallint") return "KX_SMALLINT(";
    if (type == "tinyint") return "KX_TINYINT(";
    if (type == "real") return "KX_REAL(";
    return {};
}

// The steps of x * y / z % w at the level of the term [tb, te), from the left: int and bigint
// steps checked for overflow, decimal and money steps computed exactly at their result's scale.
// Closing calls are added at each factor's end; returns the opening calls for the term's start.
std::string Rewriter::products(size_t tb, size_t te) {
    auto unary = [&](size_t k) { return k < te && (isOp(k, "-") || isOp(k, "+") || isOp(k, "~")); };
    size_t j = tb;
    while (unary(j)) ++j;
    size_t p = primary(j, te);
    if (p == j) return {};
    std::vector<std::pair<size_t, size_t>> ops;  // operator, end of the factor after it
    for (;;) {
        if (is(p, "COLLATE") && p + 1 < te && kindAt(p + 1, K::Word)) {
            p += 2;
            continue;
        }
        if (!(p < te && (isOp(p, "*") || isOp(p, "/") || isOp(p, "%")))) break;
        size_t k = p + 1;
        while (unary(k)) ++k;
        const size_t q = primary(k, te);
        if (q == k) break;
        ops.emplace_back(p, q);
        p = q;
    }
    if (ops.empty()) return {};
    // -a * b is -(a * b): the steps are those of the product; a product of tinyints is checked
    // as one, inside the sign, which then makes it a smallint.
    bool negated = false;
    for (size_t k = tb; k < j; ++k) negated = negated != isOp(k, "-");
    const bool signOutside = negated && integerName(exprType(j, ops[0].first)) == "tinyint";
    std::string type = exprType(signOutside ? j : tb, ops[0].first), open;
    for (size_t n = 0; n < ops.size(); ++n) {
        const auto [op, end] = ops[n];
        const char o = text(op)[0];
        textOperands(type, exprType(op + 1, end), o);
        if (o == '%') remainderOperands(type, exprType(op + 1, end));
        const std::string next = numericResult(type, o, exprType(op + 1, end),
                                               n == 0 ? constantDigits(tb, op) : 0, constantDigits(op + 1, end));
        if (family(next) == Family::Exact) {
            open.insert(0, "KX_DEC(");
            ed_.set(op, std::string(", '") + o + "',");
            ed_.suffix[end - ed_.base] += ", " + std::to_string(typeFromDeclaration(next).scale) + ")";
        } else if (const std::string check = checkCall(next); !check.empty()) {
            open.insert(0, check);
            ed_.suffix[end - ed_.base] += ")";
        }
        type = next;
    }
    if (signOutside) {
        ed_.prefix[j - ed_.base].insert(0, open);
        return {};
    }
    return open;
}

// Whether [b, e) multiplies, divides or takes a remainder at its own level.
bool Rewriter::hasProduct(size_t b, size_t e) const {
    for (size_t k = b; k < e; ++k)
        if (t_[k].depth == t_[b].depth && (isOp(k, "*") || isOp(k, "/") || isOp(k, "%"))) return true;
    return false;
}

// x / y and x % y: the divisor is checked, so that a zero fails as on the server instead of
// giving Null.
void Rewriter::divisions(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        if (!(isOp(i, "/") || isOp(i, "%"))) continue;
        size_t k = i + 1;
        while (k < e && (isOp(k, "-") || isOp(k, "+") || isOp(k, "~"))) ++k;
        const size_t q = primary(k, e);
        if (q == k) continue;
        ed_.prefix[i + 1 - ed_.base] += "KX_DIVISOR(";
        ed_.suffix[q - ed_.base] += ")";
    }
}

void Rewriter::bitwiseOperands(size_t b, size_t e) const {
    for (size_t i = b + 1; i + 1 < e; ++i) {
        if (!(isOp(i, "&") || isOp(i, "|") || isOp(i, "^"))) continue;
        // The operands as far as they bind tighter than & | ^: a primary with its signs.
        size_t rb = i + 1;
        while (rb < e && (isOp(rb, "-") || isOp(rb, "+") || isOp(rb, "~"))) ++rb;
        const size_t re = primary(rb, e);
        const size_t lb = primaryBefore(i, b);
        const std::string lt = lb >= b ? exprType(lb, i) : std::string(), rt = re > rb ? exprType(rb, re) : std::string();
        // Integers, bit and binary only: a text, float or decimal operand is refused as on the server.
        auto wrong = [](const std::string& t) {
            const Family f = family(t);
            return f == Family::Text || f == Family::Float || f == Family::Exact || f == Family::Date;
        };
        if (!wrong(lt) && !wrong(rt)) continue;
        auto name = [](const std::string& t) {
            const std::string base = lowerAscii(t.substr(0, t.find('(')));
            return base.empty() ? std::string("int") : base;
        };
        throw DbError(hresult::kCommandText, "The data types " + name(lt) + " and " + name(rt) +
                                                 " are incompatible in the '" + std::string(text(i)) + "' operator.");
    }
}

void Rewriter::realComparisons(size_t b, size_t e) {
    auto isReal = [](const std::string& t) {
        return family(t) == Family::Float && typeFromDeclaration(t).adoType == adotype::kSingle;
    };
    auto exact = [](const std::string& t) { return family(t) == Family::Integer || family(t) == Family::Exact; };
    auto round = [&](size_t xb, size_t xe) {
        ed_.prefix[xb - ed_.base].insert(0, "KX_REAL(");
        ed_.suffix[xe - ed_.base] += ")";
    };
    for (size_t op = b; op < e; ++op) {
        if (isAssignment(op)) continue;
        if (isComparison(op)) {
            const size_t lb = operandStart(op, b), re = operandEnd(op + 1, e);
            if (lb >= op || re <= op + 1) continue;
            const std::string l = exprType(lb, op), r = exprType(op + 1, re);
            if (isReal(l) && exact(r)) round(op + 1, re);
            if (isReal(r) && exact(l)) round(lb, op);
            continue;
        }
        if (is(op, "BETWEEN")) {
            // x BETWEEN lo AND hi compares as x >= lo AND x <= hi, each pair by itself.
            const size_t before = op > b && is(op - 1, "NOT") ? op - 1 : op;
            const size_t lb = operandStart(before, b);
            const size_t andAt = betweenAnd(op, e);
            if (lb >= before || andAt >= e || andAt == op + 1) continue;
            const size_t he = operandEnd(andAt + 1, e);
            if (he <= andAt + 1) continue;
            const std::string x = exprType(lb, before), lo = exprType(op + 1, andAt), hi = exprType(andAt + 1, he);
            if (isReal(x)) {
                if (exact(lo)) round(op + 1, andAt);
                if (exact(hi)) round(andAt + 1, he);
            } else if (exact(x) && (isReal(lo) || isReal(hi))) {
                // The operand is real against a real bound, but exact against an exact one and float
                // against a float one (or one the rewrite cannot type): rounded only where every
                // bound is real or Null.
                auto realOrNull = [&](size_t xb, size_t xe, const std::string& t) {
                    return isReal(t) || (xe == xb + 1 && is(xb, "NULL"));
                };
                if (!realOrNull(op + 1, andAt, lo) || !realOrNull(andAt + 1, he, hi))
                    throw DbError(hresult::kCommandText,
                                  "BETWEEN with an integer or decimal operand, one real bound and one integer or "
                                  "decimal bound is not supported by the embedded database.");
                round(lb, before);
            }
            continue;
        }
        if (!is(op, "IN") || !kindAt(op + 1, K::OpenParen) || is(op + 2, "SELECT")) continue;
        const size_t before = op > b && is(op - 1, "NOT") ? op - 1 : op;
        const size_t lb = operandStart(before, b);
        if (lb >= before) continue;
        const std::string x = exprType(lb, before);
        const auto items = arguments(op + 1);
        if (isReal(x)) {
            for (const auto& [xb, xe] : items)
                if (xb < xe && exact(exprType(xb, xe))) round(xb, xe);
            continue;
        }
        // x IN (a, b) compares as x = a OR x = b: an integer or decimal operand is real against a
        // real item only, so it is rounded where every item is real or Null.
        if (!exact(x)) continue;
        bool anyReal = false, allReal = true;
        for (const auto& [xb, xe] : items) {
            const bool real = xb < xe && isReal(exprType(xb, xe));
            anyReal = anyReal || real;
            allReal = allReal && (real || (xe == xb + 1 && is(xb, "NULL")));
        }
        if (!anyReal) continue;
        if (!allReal)
            throw DbError(hresult::kCommandText,
                          "IN with an integer or decimal operand and a list of real and other items is not "
                          "supported by the embedded database.");
        round(lb, before);
    }
}

}  // namespace kx::db::sqlite::tsql
