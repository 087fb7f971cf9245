// Typing: the server's type of an expression as a declared type name ("" when the rewrite cannot
// tell), by the server's rules for number literals, arithmetic (precision and scale of decimals),
// function results and aggregates; and the types of result columns the engine cannot report.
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

std::string Rewriter::typeText(size_t b, size_t e) const {
    std::string out;
    for (size_t k = b; k < e; ++k) {
        if (k > b && kindAt(k, K::Word) && kindAt(k - 1, K::Word)) out += ' ';
        out += text(k);
    }
    return out;
}

// The digits of an integer constant, which takes part in decimal arithmetic as a decimal of its
// own precision (3 as decimal(1,0)); 0 for anything else.
int Rewriter::constantDigits(size_t b, size_t e) const {
    while (b + 1 < e && kindAt(b, K::OpenParen) && static_cast<size_t>(match_[b]) == e - 1) {
        ++b;
        --e;
    }
    if (e != b + 1 || !kindAt(b, K::Number) || numberType(text(b)) != "int") return 0;
    std::string_view d = text(b);
    while (d.size() > 1 && d[0] == '0') d.remove_prefix(1);
    return static_cast<int>(d.size());
}

// The server name of an integer type ("int" for anything else of the integer family).
std::string Rewriter::integerName(const std::string& decl) {
    using namespace adotype;
    switch (typeFromDeclaration(decl).adoType) {
        case kBigInt:
            return "bigint";
        case kSmallInt:
            return "smallint";
        case kUnsignedTinyInt:
            return "tinyint";
        default:
            return "int";
    }
}

Rewriter::Family Rewriter::family(const std::string& decl) {
    if (decl.empty() || decl == kUnknownColumnType) return Family::None;
    using namespace adotype;
    switch (typeFromDeclaration(decl).adoType) {
        case kDBTimeStamp:
        case kDBDate:
        case kDBTime:
            return Family::Date;
        case kInteger:
        case kSmallInt:
        case kUnsignedTinyInt:
        case kBigInt:
            return Family::Integer;
        case kBoolean:
            return Family::Bit;
        case kCurrency:
        case kNumeric:
            return Family::Exact;
        case kDouble:
        case kSingle:
            return Family::Float;
        case kVarChar:
        case kChar:
        case kVarWChar:
        case kWChar:
        case kLongVarChar:
        case kLongVarWChar:
            return Family::Text;
        default:
            return Family::None;
    }
}

bool Rewriter::isMoney(const std::string& decl) {
    const std::string base = lowerAscii(decl.substr(0, decl.find('(')));
    return base == "money" || base == "smallmoney";
}

// The server's type of `l op r` (op one of + - * / %) for number operands, "" when either is no
// number: float when a float takes part, int or bigint for integers, money for money with money
// or integers, else decimal by the server's rules for precision and scale (money as
// decimal(19,4), an integer as decimal(10,0), an integer constant as a decimal of its own digits).
std::string Rewriter::numericResult(const std::string& l, char op, const std::string& r, int lDigits, int rDigits) {
    const Family fl = family(l), fr = family(r);
    auto number = [](Family f) { return f == Family::Integer || f == Family::Exact || f == Family::Float; };
    if (!number(fl) || !number(fr)) return {};
    if (fl == Family::Float || fr == Family::Float) {
        // real (float(24)) beside real or an exact number stays real; a float of double precision wins.
        auto isDouble = [](const std::string& t, Family f) {
            return f == Family::Float && typeFromDeclaration(t).adoType != adotype::kSingle;
        };
        return isDouble(l, fl) || isDouble(r, fr) ? "float" : "real";
    }
    if (fl == Family::Integer && fr == Family::Integer) {
        // The operand of higher precedence gives the type: tinyint + tinyint stays tinyint.
        for (const char* t : {"bigint", "int", "smallint", "tinyint"})
            if (integerName(l) == t || integerName(r) == t) return t;
        return "int";
    }
    if ((isMoney(l) || fl == Family::Integer) && (isMoney(r) || fr == Family::Integer)) return "money";
    auto shape = [](const std::string& t, Family f, int digits, int& precision, int& scale) {
        const TypeInfo ti = typeFromDeclaration(t);
        precision = ti.precision;
        scale = f == Family::Exact ? ti.scale : 0;
        if (digits > 0) precision = digits;
    };
    int p1, s1, p2, s2;
    shape(l, fl, lDigits, p1, s1);
    shape(r, fr, rDigits, p2, s2);
    int p, s;
    switch (op) {
        case '+':
        case '-':
            s = std::max(s1, s2);
            p = s + std::max(p1 - s1, p2 - s2) + 1;
            if (p > 38) {
                s = std::max(0, 38 - std::max(p1 - s1, p2 - s2));
                p = 38;
            }
            break;
        case '%':
            s = std::max(s1, s2);
            p = std::min(p1 - s1, p2 - s2) + s;
            break;
        default:
            if (op == '*') {
                s = s1 + s2;
                p = p1 + p2 + 1;
            } else {
                s = std::max(6, s1 + p2 + 1);
                p = p1 - s1 + s2 + s;
            }
            if (p > 38) {  // the integral part keeps its digits; the scale gives way, down to 6
                s = std::max(38 - (p - s), std::min(s, 6));
                p = 38;
            }
    }
    return "numeric(" + std::to_string(std::clamp(p, 1, 38)) + "," + std::to_string(std::clamp(s, 0, 38)) + ")";
}

// Type of a number literal: int, numeric(p,s) for a decimal point or a value beyond int, float
// for an exponent.
std::string Rewriter::numberType(std::string_view n) {
    if (n.find_first_of("eE") != std::string_view::npos) return "float";
    const size_t dot = n.find('.');
    if (dot == std::string_view::npos) {
        std::string d(n);
        while (d.size() > 1 && d[0] == '0') d.erase(0, 1);
        if (d.size() < 10 || (d.size() == 10 && d <= "2147483647")) return "int";
        return "numeric(" + std::to_string(std::min<size_t>(d.size(), 38)) + ",0)";
    }
    const size_t scale = n.size() - dot - 1;
    std::string whole(n.substr(0, dot));
    while (!whole.empty() && whole[0] == '0') whole.erase(0, 1);
    const size_t precision = std::max<size_t>(whole.size() + scale, std::max<size_t>(scale, 1));
    return "numeric(" + std::to_string(std::min<size_t>(precision, 38)) + "," + std::to_string(scale) + ")";
}

std::string Rewriter::lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// The server's type of the expression [b, e), as a declared type name; "" when unknown.
std::string Rewriter::exprType(size_t b, size_t e) const {
    while (b + 1 < e && kindAt(b, K::OpenParen) && static_cast<size_t>(match_[b]) == e - 1) {
        ++b;
        --e;
    }
    if (b >= e) return {};
    if (is(b, "SELECT") && b > 0 && kindAt(b - 1, K::OpenParen) && static_cast<size_t>(match_[b - 1]) == e) {
        // A sub-query used as a value: the type of its one column (a UNION's is left unknown).
        size_t next = e;
        const auto items = selectItems(b, e, 0, next, nullptr);
        return next == e && items.size() == 1 ? knownType(items[0].second) : std::string();
    }
    std::string q, c;
    if (e - b == 1) {
        switch (t_[b].kind) {
            case K::Number:
                return numberType(text(b));
            case K::String:
            case K::NString:
                return "varchar";
            default:
                break;
        }
        if (is(b, "CURRENT_TIMESTAMP")) return "datetime";
        if (text(b).starts_with("@@")) {
            const std::string v = upperAt(b);
            if (v == "@@ROWCOUNT" || v == "@@ERROR") return "int";
            if (v == "@@IDENTITY") return "numeric(38,0)";
            if (v == "@@DATEFIRST") return "tinyint";
            if (v == "@@LANGID") return "smallint";
            if (v == "@@VERSION" || v == "@@LANGUAGE") return "nvarchar";
        }
    }
    if (colRefAt(b, e, q, c) == e) return columnType(q, c, b);
    if (kindAt(b, K::OpenBrace) && e - b == 4 && (is(b + 1, "TS") || is(b + 1, "D"))) return "datetime";
    if (is(b, "CASE") && caseEnd(b, e) == e) {
        // The type of highest precedence among the results.
        std::vector<std::string> types;
        for (const auto& [rb, re] : caseResults(b, e)) types.push_back(branchType(rb, re));
        return mergeTypes(types, "CASE", false);
    }
    if (e - b > 2 && is(e - 2, "COLLATE") && kindAt(e - 1, K::Word)) return exprType(b, e - 2);
    if (is(b, "SELECT") && b > 0 && kindAt(b - 1, K::OpenParen)) {
        // A sub-query used as a value: the type of its one column.
        size_t next = e;
        const auto items = selectItems(b, e, 0, next, nullptr);
        if (items.size() != 1 || next != e) return {};
        return items[0].second == "null" ? std::string() : knownType(items[0].second);
    }
    // f(..) OVER (..): the function's type; the numbering functions count in bigint.
    if (kindAt(b, K::Word) && kindAt(b + 1, K::OpenParen) && is(static_cast<size_t>(match_[b + 1]) + 1, "OVER") &&
        kindAt(static_cast<size_t>(match_[b + 1]) + 2, K::OpenParen) &&
        static_cast<size_t>(match_[static_cast<size_t>(match_[b + 1]) + 2]) == e - 1) {
        const std::string f = upperAt(b);
        if (f == "ROW_NUMBER" || f == "RANK" || f == "DENSE_RANK" || f == "NTILE") return "bigint";
        return exprType(b, static_cast<size_t>(match_[b + 1]) + 1);
    }
    if (kindAt(b, K::Word) && kindAt(b + 1, K::OpenParen) && static_cast<size_t>(match_[b + 1]) == e - 1)
        return functionType(b, e);
    if (kindAt(b, K::Word) && kindAt(b + 1, K::OpenParen)) {
        // A window function: f(..) OVER (..) has the type of f(..).
        const size_t over = static_cast<size_t>(match_[b + 1]) + 1;
        if (is(over, "OVER") && kindAt(over + 1, K::OpenParen) && static_cast<size_t>(match_[over + 1]) == e - 1)
            return functionType(b, over);
    }
    // a + b - c, then a * b / c % d, each folded from the left as the server computes them: a
    // date with a number stays a date, numbers take the type of numericResult.
    std::vector<size_t> adds, mults;
    for (size_t k = b; k < e; ++k) {
        if (t_[k].depth != t_[b].depth) continue;
        if (is(k, "CASE")) {
            const size_t end = caseEnd(k, e);
            if (end > k) k = end - 1;
            continue;
        }
        if (k == b || isArithmetic(k - 1) || isComparison(k - 1)) continue;
        if (isOp(k, "+") || isOp(k, "-")) adds.push_back(k);
        if (isOp(k, "*") || isOp(k, "/") || isOp(k, "%")) mults.push_back(k);
    }
    if (!adds.empty()) {
        auto number = [](Family f) { return f == Family::Integer || f == Family::Exact || f == Family::Float; };
        // A text constant among the operands counts with its length.
        auto operand = [&](size_t from, size_t to) {
            return to == from + 1 && isLiteral(from, to) ? branchType(from, to) : exprType(from, to);
        };
        std::string type = operand(b, adds[0]);
        for (size_t n = 0; n < adds.size(); ++n) {
            const size_t from = adds[n] + 1, to = n + 1 < adds.size() ? adds[n + 1] : e;
            std::string r = operand(from, to);
            // A text with a number takes the number's type; two texts join.
            if (family(type) == Family::Text && number(family(r))) type = r;
            if (family(r) == Family::Text && number(family(type))) r = type;
            if (family(type) == Family::Date || family(r) == Family::Date) {
                type = "datetime";
                continue;
            }
            if (family(type) == Family::Text && family(r) == Family::Text) {
                type = joinedText(type, r);
                continue;
            }
            type = numericResult(type, text(adds[n])[0], r, n == 0 ? constantDigits(b, adds[0]) : 0,
                                 constantDigits(from, to));
            if (type.empty()) return {};
        }
        return type;
    }
    // A sign binds less tightly than * / %: -a * b is -(a * b).
    const bool sign = isOp(b, "-") || isOp(b, "+");
    if (!mults.empty()) {
        std::string type = exprType(sign ? b + 1 : b, mults[0]);
        for (size_t n = 0; n < mults.size() && !type.empty(); ++n) {
            const size_t from = mults[n] + 1, to = n + 1 < mults.size() ? mults[n + 1] : e;
            type = numericResult(type, text(mults[n])[0], exprType(from, to), n == 0 ? constantDigits(b, mults[0]) : 0,
                                 constantDigits(from, to));
        }
        return isOp(b, "-") ? negatedType(type) : type;
    }
    if (sign) {
        // A run of signs is read in a loop, not by recursion, since the text decides its length;
        // negatedType gives the same for one minus as for several.
        size_t k = b;
        bool minus = false;
        for (; k < e && (isOp(k, "-") || isOp(k, "+")); ++k) minus = minus || isOp(k, "-");
        return minus ? negatedType(exprType(k, e)) : exprType(k, e);
    }
    return {};
}

// The type of two texts joined with +: nvarchar when either is Unicode (nchar, char when both are
// of fixed length), as long as both together, up to 8,000 bytes (4,000 characters of nvarchar);
// (max) when either is. Without a length when the length of either is not known.
std::string Rewriter::joinedText(const std::string& l, const std::string& r) {
    const std::string lb = lowerAscii(l.substr(0, l.find('('))), rb = lowerAscii(r.substr(0, r.find('(')));
    const bool national = lb.starts_with("n") || rb.starts_with("n");
    const bool fixed = (lb == "char" || lb == "nchar") && (rb == "char" || rb == "nchar");
    const std::string base = std::string(national ? "n" : "") + (fixed ? "char" : "varchar");
    if (l.find('(') == std::string::npos || r.find('(') == std::string::npos || lb.ends_with("text") ||
        rb.ends_with("text"))
        return base;
    const TypeInfo lt = typeFromDeclaration(l), rt = typeFromDeclaration(r);
    if (lt.isLong || rt.isLong) return (national ? "nvarchar" : "varchar") + std::string("(max)");
    const int64_t limit = national ? 4000 : 8000;
    return base + "(" + std::to_string(std::min<int64_t>(lt.definedSize + rt.definedSize, limit)) + ")";
}

// The type of -x: x's own, but a tinyint (which has no negative values) becomes a smallint.
std::string Rewriter::negatedType(const std::string& type) {
    return family(type) == Family::Integer && integerName(type) == "tinyint" ? "smallint" : type;
}

std::string Rewriter::functionType(size_t b, size_t e) const {
    const std::string f = upperAt(b);
    const auto args = arguments(b + 1);
    auto arg = [&](size_t n) { return n < args.size() ? exprType(args[n].first, args[n].second) : std::string(); };
    if (f == "GETDATE" || f == "GETUTCDATE") return "datetime";
    if (f == "EOMONTH") return "date";
    if (f == "DATEFROMPARTS") return "date";
    if (f == "DATETIMEFROMPARTS") return "datetime";
    if (f == "SMALLDATETIMEFROMPARTS") return "smalldatetime";
    if (f == "QUOTENAME") return "nvarchar";
    if (f == "NEWID") return "uniqueidentifier";
    if (f == "OBJECT_ID") return "int";
    if (f == "PI") return "float";
    if (f == "DATEADD") {
        const std::string t = arg(2);
        return family(t) == Family::Date ? t : "datetime";
    }
    // A character type without a length is 30 characters long there.
    auto target = [](std::string t) {
        if ((t == "char" || t == "varchar" || t == "nchar" || t == "nvarchar")) t += "(30)";
        return t;
    };
    if ((f == "CONVERT" || f == "TRY_CONVERT") && !args.empty())
        return target(lowerAscii(typeText(args[0].first, args[0].second)));
    if (f == "CAST" || f == "TRY_CAST") {
        for (size_t k = b + 2; k + 1 < e; ++k)
            if (t_[k].depth == t_[b + 1].depth + 1 && is(k, "AS")) return target(lowerAscii(typeText(k + 1, e - 1)));
        return {};
    }
    if (f == "MAX" || f == "MIN" || f == "SUM" || f == "AVG") {
        if (args.empty()) return {};
        size_t a = args[0].first;
        if (is(a, "DISTINCT") || is(a, "ALL")) ++a;
        const std::string t = exprType(a, args[0].second);
        if (f == "MAX" || f == "MIN") return t;
        // SUM and AVG: integers give int (bigint for bigint), decimal(p,s) gives decimal(38,s) and,
        // for AVG, decimal(38,max(s,6)); money stays money.
        switch (family(t)) {
            case Family::Integer:
                return t == "bigint" ? "bigint" : "int";
            case Family::Exact:
                if (isMoney(t)) return "money";
                return "numeric(38," +
                       std::to_string(f == "AVG" ? std::max(typeFromDeclaration(t).scale, 6) : typeFromDeclaration(t).scale) +
                       ")";
            case Family::Float:
                return "float";
            default:
                return {};
        }
    }
    if (f == "COALESCE" || f == "IIF" || f == "CHOOSE") {
        // The type of highest precedence among the values (IIF's and CHOOSE's first argument is
        // the condition or index).
        std::vector<std::string> types;
        for (size_t n = f == "COALESCE" ? 0 : 1; n < args.size(); ++n)
            types.push_back(branchType(args[n].first, args[n].second));
        return mergeTypes(types, f, false);
    }
    if (f == "ISNULL") {
        for (size_t n = 0; n < args.size(); ++n)
            if (std::string t = arg(n); !t.empty()) return t;
        return {};
    }
    if (f == "LAG" || f == "LEAD" || f == "FIRST_VALUE" || f == "LAST_VALUE") return arg(0);
    if (f == "FLOOR" || f == "CEILING") {
        // A decimal's whole part: the same precision, no places.
        const std::string t = arg(0);
        if (family(t) != Family::Exact || isMoney(t)) return t;
        const TypeInfo ti = typeFromDeclaration(t);
        return "decimal(" + std::to_string(ti.precision) + ",0)";
    }
    if (f == "NULLIF" || f == "ROUND" || f == "ABS") return arg(0);
    if (f == "POWER") {
        const std::string t = arg(0);
        const Family pf = family(t);
        return pf == Family::Integer ? integerName(t) : pf == Family::Exact ? t : std::string("float");
    }
    if (f == "SQRT" || f == "EXP" || f == "LOG10" || f == "ASIN" || f == "ACOS" || f == "SQUARE" || f == "LOG") return "float";
    static constexpr std::string_view kFloat[] = {"PI",  "RAND",  "SIN",    "COS", "TAN",  "COT",
                                                  "ATAN", "ATN2", "STDEV", "STDEVP", "VAR", "VARP"};
    static constexpr std::string_view kBigint[] = {"COUNT_BIG", "ROW_NUMBER", "RANK", "DENSE_RANK", "NTILE"};
    if (std::find(std::begin(kFloat), std::end(kFloat), f) != std::end(kFloat)) return "float";
    if (std::find(std::begin(kBigint), std::end(kBigint), f) != std::end(kBigint)) return "bigint";
    static constexpr std::string_view kText[] = {
        "UPPER", "LOWER",   "LTRIM", "RTRIM",  "TRIM",      "LEFT",  "RIGHT", "SUBSTRING", "REPLACE",
        "STUFF", "REVERSE", "SPACE", "STR",    "REPLICATE", "CHAR",  "NCHAR", "CONCAT", "CONCAT_WS", "TRANSLATE", "DATENAME",
    };
    static constexpr std::string_view kInt[] = {
        "LEN",      "DATALENGTH", "CHARINDEX", "PATINDEX", "DATEPART", "DATEDIFF", "YEAR",
        "MONTH",    "DAY",        "COUNT",     "ISDATE",   "ISNUMERIC", "ASCII",   "UNICODE", "SIGN",
    };
    if ((f == "UPPER" || f == "LOWER" || f == "LTRIM" || f == "RTRIM" || f == "REVERSE") && !args.empty()) {
        // The text's own type and length.
        const std::string t = branchType(args[0].first, args[0].second);
        if (family(t) == Family::Text) return t;
    }
    if (std::find(std::begin(kText), std::end(kText), f) != std::end(kText)) {
        // A Unicode text taken in gives a Unicode text out: LEFT of an nvarchar is an nvarchar
        // (which a failed conversion names), as is a text that joins one.
        static constexpr std::string_view kTakesText[] = {"LEFT", "RIGHT", "SUBSTRING", "REPLACE", "STUFF",
                                                          "REPLICATE", "CONCAT", "CONCAT_WS", "TRANSLATE"};
        const bool every = f == "REPLACE" || f == "STUFF" || f == "CONCAT" || f == "CONCAT_WS" || f == "TRANSLATE";
        if (std::find(std::begin(kTakesText), std::end(kTakesText), f) != std::end(kTakesText))
            for (size_t n = 0; n < args.size() && (every || n == 0); ++n) {
                const std::string t = lowerAscii(branchType(args[n].first, args[n].second));
                if (t.starts_with("nvarchar") || t.starts_with("nchar") || t.starts_with("ntext")) return "nvarchar";
            }
        return "varchar";
    }
    if (std::find(std::begin(kInt), std::end(kInt), f) != std::end(kInt)) return f == "SIGN" ? arg(0) : "int";
    return {};
}

std::vector<Rewriter::SelectItem> Rewriter::selectItems(size_t b, size_t e) const {
    std::vector<SelectItem> out;
    if (!is(b, "SELECT")) return out;
    const int32_t d = t_[b].depth;
    size_t itemStart = afterSelectHead(b);
    for (size_t k = itemStart; k <= e; ++k) {
        const bool stop = k == e || (t_[k].depth == d && (is(k, "FROM") || is(k, "INTO") || is(k, "WHERE") ||
                                                          is(k, "GROUP") || is(k, "HAVING") || is(k, "ORDER") ||
                                                          isSetOperator(k) || t_[k].kind == K::Semicolon));
        if (!stop && !(t_[k].kind == K::Comma && t_[k].depth == d)) continue;
        const size_t ib = itemStart, ie = k;
        itemStart = k + 1;
        if (ie > ib && isOp(ie - 1, "*")) break;
        // The alias: "x AS a", "x a", "a = x".
        if (ie >= ib + 2 && is(ie - 2, "AS")) {
            out.push_back({ib, ie - 2, ie - 1});
        } else if (ie >= ib + 2 && (isNameAt(ie - 1) || kindAt(ie - 1, K::String)) && !kindAt(ie - 2, K::Dot) &&
                   !kindAt(ie - 2, K::Operator) && !is(ie - 2, "COLLATE")) {
            out.push_back({ib, ie - 1, ie - 1});
        } else if (ie >= ib + 3 && isNameAt(ib) && isOp(ib + 1, "=")) {
            out.push_back({ib + 2, ie, ib});
        } else {
            out.push_back({ib, ie, kTop});
        }
        if (stop) break;
    }
    return out;
}

// The declared types the engine cannot report for the result columns of a SELECT statement.
std::vector<std::string> Rewriter::resultTypes(size_t b, size_t e) const {
    if (is(b, "WITH"))  // the main select after the common table expressions
        for (size_t k = b + 1; k < e; ++k)
            if (t_[k].depth == t_[b].depth && is(k, "SELECT")) {
                b = k;
                break;
            }
    std::vector<std::string> out;
    bool any = false;
    // A compound's columns have the merged type of its members; the engine would report the first
    // member's declared type.
    std::vector<std::string> merged;
    if (is(b, "SELECT"))
        for (size_t k = b + 1; k < e; ++k)
            if (t_[k].depth == t_[b].depth && isSetOperator(k)) {
                merged = compoundTypes(k, b, e, false);
                break;
            }
    const std::vector<SelectItem> items = selectItems(b, e);
    for (size_t x = 0; x < items.size(); ++x) {
        const SelectItem& item = items[x];
        if (x < merged.size() && !merged[x].empty() &&
            (family(merged[x]) != Family::Text || merged[x].find('(') != std::string::npos)) {
            out.push_back(merged[x]);
            any = true;
            continue;
        }
        // A column: the engine reports the declared type of a table's column itself, not that of
        // a computed column of a derived table.
        const std::string t = exprType(item.exprBegin, item.exprEnd);
        const Family f = family(t);
        // CASE, IIF, COALESCE and CHOOSE: the type of highest precedence, whatever the first value.
        const size_t ib = item.exprBegin, ie = item.exprEnd;
        const bool merging = (is(ib, "CASE") && caseEnd(ib, ie) == ie) ||
                             ((is(ib, "IIF") || is(ib, "COALESCE") || is(ib, "CHOOSE")) && kindAt(ib + 1, K::OpenParen) &&
                              static_cast<size_t>(match_[ib + 1]) == ie - 1);
        const bool hint = f == Family::Date || f == Family::Bit || f == Family::Exact || f == Family::Integer ||
                          f == Family::Float ||
                          (merging && f != Family::None && (f != Family::Text || t.find('(') != std::string::npos));
        out.push_back(hint ? t : std::string());
        any = any || hint;
    }
    if (!any) out.clear();
    return out;
}

// The engine sees every name with letters beyond ASCII upper-cased (so that it matches the schema's
// spelling), and would report such an alias or column upper-cased too; the server reports it as the
// statement wrote it. An expression without an alias has no name on the server; the engine would
// name it after its (rewritten) text.
std::vector<std::optional<std::string>> Rewriter::resultNames(size_t b, size_t e) const {
    std::vector<std::optional<std::string>> out;
    bool any = false;
    for (const SelectItem& item : selectItems(b, e)) {
        std::string name, q, c;
        std::optional<std::string> reported;
        if (item.alias != kTop) {
            const size_t x = item.alias;
            name = kindAt(x, K::String) || kindAt(x, K::NString) ? SqlLexer::stringValue(text(x))
                                                                 : SqlLexer::nameValue(text(x));
            if (hasNonAscii(name)) reported = std::move(name);
        } else if (colRefAt(item.exprBegin, item.exprEnd, q, c) == item.exprEnd) {
            if (hasNonAscii(c)) reported = std::move(c);
        } else {
            reported = std::string();
        }
        any = any || reported.has_value();
        out.push_back(std::move(reported));
    }
    if (!any) out.clear();
    return out;
}

void Rewriter::largeTextColumns(size_t b, size_t e) const {
    auto operandType = [&](size_t x) -> std::string {
        if (x >= e) return "varchar";
        if (kindAt(x, K::String)) return "varchar";
        if (kindAt(x, K::NString)) return "nvarchar";
        const std::string t = lowerAscii(knownType(exprType(x, std::max(x + 1, primary(x, e)))));
        return t.empty() ? std::string("varchar") : t.substr(0, t.find('('));
    };
    std::string q, c;
    for (size_t k = b; k < e; ++k) {
        const size_t end = colRefAt(k, e, q, c);
        if (end == k) continue;
        if (isAssignment(end)) {
            k = end;
            continue;
        }
        const std::string t = lowerAscii(knownType(columnType(q, c, k)));
        const std::string base = t.substr(0, t.find('('));
        if (base != "text" && base != "ntext" && base != "image") {
            k = end - 1;
            continue;
        }
        const int32_t d = t_[k].depth;
        if (end < e && isComparison(end))
            throw DbError(hresult::kCommandText, "The data types " + base + " and " + operandType(end + 1) +
                                                     " are incompatible in the " + operationName(text(end)) +
                                                     " operator.");
        if (k > b && isComparison(k - 1) && !isAssignment(k - 1))
            throw DbError(hresult::kCommandText, "The data types " + operandType(k > b + 1 ? k - 2 : e) + " and " +
                                                     base + " are incompatible in the " + operationName(text(k - 1)) +
                                                     " operator.");
        if (is(end, "IN") || (is(end, "NOT") && is(end + 1, "IN")))
            throw DbError(hresult::kCommandText,
                          "The data types " + base + " and varchar are incompatible in the equal to operator.");
        if (k >= b + 2 && kindAt(k - 1, K::OpenParen) && is(k - 2, "LEN") && kindAt(end, K::CloseParen))
            throw DbError(hresult::kCommandText,
                          "Argument data type " + base + " is invalid for argument 1 of len function.");
        // An item of ORDER BY, GROUP BY or a DISTINCT select list.
        const bool itemStart = k > b && (kindAt(k - 1, K::Comma) || is(k - 1, "BY") || is(k - 1, "DISTINCT"));
        const bool itemEnd = end >= e || kindAt(end, K::Comma) || kindAt(end, K::CloseParen) || is(end, "ASC") ||
                             is(end, "DESC") || is(end, "COLLATE") || isKeywordAt(end) || kindAt(end, K::Semicolon);
        if (itemStart && itemEnd) {
            for (size_t x = k; x-- > b;) {
                if (t_[x].depth != d) {
                    if (t_[x].depth < d) break;
                    continue;
                }
                if (is(x, "BY") && x > b && (is(x - 1, "ORDER") || is(x - 1, "GROUP")))
                    throw DbError(hresult::kCommandText,
                                  "The text, ntext, and image data types cannot be compared or sorted, except when "
                                  "using IS NULL or LIKE operator.");
                if (is(x, "SELECT")) {
                    if (is(x + 1, "DISTINCT"))
                        throw DbError(hresult::kCommandText, "The " + base +
                                                                 " data type cannot be selected as DISTINCT because "
                                                                 "it is not comparable.");
                    break;
                }
                if (is(x, "FROM") || is(x, "WHERE") || is(x, "HAVING") || is(x, "ON") || is(x, "SET") ||
                    is(x, "VALUES") || isSetOperator(x))
                    break;
            }
        }
        k = end - 1;
    }
}

}  // namespace kx::db::sqlite::tsql
