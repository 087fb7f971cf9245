// Literals and conversions: each text literal read as the server reads it for the type it meets
// (a compared or assigned column, a number, a date function's argument), converted at rewrite time
// or refused with the server's conversion error; exact number constants; ODBC date literals; and
// CONVERT / CAST calls with the source type and style the run-time conversion needs.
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

std::string Rewriter::hexBytes(std::string_view hex) {
    std::string digits(hex);
    if (digits.size() % 2) digits.insert(digits.begin(), '0');
    std::string out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// The literal of {ts '..'}, {d '..'} or {t '..'} at `open`, as quoted text for the engine.
std::string Rewriter::odbcLiteral(size_t open) const {
    const std::string kind = kindAt(open + 1, K::Word) ? upperAt(open + 1) : std::string();
    if ((kind != "TS" && kind != "D" && kind != "T") || !kindAt(open + 2, K::String) ||
        !kindAt(open + 3, K::CloseBrace))
        syntaxError("Incorrect syntax near '{'.");
    if (!t_[open + 2].terminated)
        syntaxError("Unclosed quotation mark after the character string '" +
                    SqlLexer::stringValue(text(open + 2)) + "'.");
    std::string v = SqlLexer::stringValue(text(open + 2));
    if (kind == "D" && v.find(':') == std::string::npos) v += " 00:00:00";
    return quoteString(v);
}

// A number the engine would read as a double must be one a double gives back exactly: a decimal
// constant of more than 15 significant digits (or an integer beyond 64 bits) is refused instead
// of being rounded. Constants with an exponent are floats on the server too.
void Rewriter::exactNumber(size_t i) const {
    const std::string_view n = text(i);
    if (n.find_first_of("eE") != std::string_view::npos) return;
    std::string digits;
    for (char c : n)
        if (c != '.') digits += c;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return;
    if (n.find('.') == std::string_view::npos &&
        (digits.size() - first < 19 || (digits.size() - first == 19 && digits.substr(first) <= "9223372036854775807")))
        return;  // an integer of 64 bits
    const size_t last = digits.find_last_not_of('0');
    const size_t significant = last - first + 1;
    if (digits.size() - first > 38)
        syntaxError("The number '" + std::string(n) + "' is out of the range for numeric representation (maximum precision 38).");
    if (significant > 15)
        syntaxError("The number '" + std::string(n) + "' has " + std::to_string(significant) +
                    " significant digits; the embedded database holds decimal values to 15 exactly.");
}

std::string Rewriter::hexText(std::string_view digits) {
    std::string d(digits);
    if (d.size() % 2) d.insert(d.begin(), '0');
    return d;
}

// CONVERT(type, x[, style]) and CAST(x AS type) -> KX_CONVERT('type', x[, style]).
void Rewriter::conversions(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        if (!kindAt(i + 1, K::OpenParen)) continue;
        const size_t open = i + 1, close = static_cast<size_t>(match_[open]);
        const int32_t inner = t_[open].depth + 1;
        // TRY_CAST and TRY_CONVERT give Null where the conversion fails.
        const bool attempt = is(i, "TRY_CONVERT") || is(i, "TRY_CAST");
        const char* fn = attempt ? "KX_TRY_CONVERT" : "KX_CONVERT";
        if (is(i, "CONVERT") || is(i, "TRY_CONVERT")) {
            size_t comma = open + 1;
            while (comma < close && !(t_[comma].kind == K::Comma && t_[comma].depth == inner)) ++comma;
            if (comma == close || comma == open + 1) syntaxError("Incorrect syntax near '" + upperAt(i) + "'.");
            ed_.set(i, fn);
            for (size_t k = open + 1; k < comma; ++k) ed_.skip[k - ed_.base] = 1;
            ed_.prefix[comma - ed_.base] += quoteString(typeText(open + 1, comma));
            size_t style = comma + 1;
            while (style < close && !(t_[style].kind == K::Comma && t_[style].depth == inner)) ++style;
            pendingConversions_.push_back({close, style < close, knownType(exprType(comma + 1, style))});
        } else if (is(i, "ISDATE") && close > open + 1) {
            pendingConversions_.push_back({close, true, knownType(exprType(open + 1, close))});
        } else if (is(i, "CAST") || is(i, "TRY_CAST")) {
            size_t as = close;
            for (size_t k = open + 1; k < close; ++k)
                if (t_[k].depth == inner && is(k, "AS")) as = k;
            if (as == close || as == open + 1 || as + 1 == close)
                syntaxError("Incorrect syntax near '" + upperAt(i) + "'.");
            ed_.set(i, fn);
            ed_.prefix[open + 1 - ed_.base] =
                quoteString(typeText(as + 1, close)) + ", " + ed_.prefix[open + 1 - ed_.base];
            for (size_t k = as; k < close; ++k) ed_.skip[k - ed_.base] = 1;
            pendingConversions_.push_back({close, false, knownType(exprType(open + 1, as))});
        }
    }
}

// A datetime or number handed to a function that takes text, or matched with LIKE, is converted
// as the server converts it implicitly: a datetime in style 0 ("Dez 18 2008  2:05PM"), a date as
// yyyy-mm-dd (the same writer as CONVERT(varchar, date) without a style), a number by its type
// (KX_ASTEXT: a decimal with its scale, money with two places, a float in style 0). An argument of a
// type the rewrite cannot tell is passed through KX_ASTEXT too, which refuses a number there. Runs
// after the other rewrites so that the conversion encloses the argument as they have written it.
void Rewriter::valuesAsText(size_t b, size_t e) {
    struct TextArgs {
        std::string_view function;
        unsigned args;  // bit n: argument n is a text; all bits: every argument
    };
    static constexpr TextArgs kFunctions[] = {
        {"CONCAT", ~0u}, {"LEFT", 1},      {"RIGHT", 1},   {"SUBSTRING", 1}, {"UPPER", 1},   {"LOWER", 1},
        {"LTRIM", 1},    {"RTRIM", 1},     {"TRIM", 1},    {"REPLACE", 7},   {"LEN", 1},     {"CHARINDEX", 3},
        {"PATINDEX", 3}, {"STUFF", 9},     {"REVERSE", 1}, {"REPLICATE", 1}, {"QUOTENAME", 1},
        {"LENGTH", 1},   {"UCASE", 1},     {"LCASE", 1},   {"LOCATE", 3},  {"CONCAT_WS", ~0u}, {"TRANSLATE", 7}, {"STRING_AGG", 3},
    };
    auto wrap = [&](size_t ab, size_t ae, std::string_view construct) {
        const std::string t = lowerAscii(knownType(exprType(ab, ae)));
        const std::string base = t.substr(0, t.find('('));
        if (base == "datetime" || base == "smalldatetime" || base == "date") {
            ed_.prefix[ab - ed_.base].insert(0, "KX_CONVERT('varchar(30)', ");
            ed_.suffix[ae - ed_.base] += ", NULL, " + quoteString(base) + ")";
            return;
        }
        const Family f = family(t);
        const bool number = f == Family::Integer || f == Family::Exact || f == Family::Float || f == Family::Bit;
        if (!number && !(t.empty() && !(ae == ab + 1 && is(ab, "NULL")))) return;
        ed_.prefix[ab - ed_.base].insert(0, "KX_ASTEXT(");
        ed_.suffix[ae - ed_.base] += ", " + quoteString(t) + ", " + quoteString(construct) + ")";
    };
    numbersIntoColumns(b, e);
    for (size_t i = b; i + 1 < e; ++i) {
        if (is(i, "LIKE")) {
            size_t before = i > b && is(i - 1, "NOT") ? i - 1 : i;
            if (before >= b + 2 && is(before - 2, "COLLATE")) before -= 2;  // the text's own collation
            if (const size_t ref = operandStart(before, b); ref != before) wrap(ref, before, "LIKE");
            continue;
        }
        if (!kindAt(i, K::Word) || !kindAt(i + 1, K::OpenParen) || (i > b && kindAt(i - 1, K::Dot))) continue;
        const std::string f = upperAt(i);
        if (f == "TRIM") {  // TRIM(characters FROM text): the text stands after FROM
            const size_t close = static_cast<size_t>(match_[i + 1]);
            size_t from = i + 2;
            while (from < close && !(t_[from].depth == t_[i + 1].depth + 1 && is(from, "FROM"))) ++from;
            if (from < close) {
                if (from + 1 < close) wrap(from + 1, close, "TRIM");
                continue;
            }
        }
        for (const TextArgs& fa : kFunctions) {
            if (fa.function != f) continue;
            const auto args = arguments(i + 1);
            for (size_t n = 0; n < args.size() && n < 32; ++n)
                if (fa.args & (1u << n)) wrap(args[n].first, args[n].second, fa.function);
        }
    }
}

// The columns INSERT INTO t [(a, b)] fills, from the token after the table's name (moved past the
// list): the names listed, or without a list the table's columns by position (kColumnAt + n).
std::vector<std::string> Rewriter::insertColumns(size_t& j, size_t e) const {
    std::vector<std::string> cols;
    if (kindAt(j, K::OpenParen)) {
        const size_t close = static_cast<size_t>(match_[j]);
        for (size_t k = j + 1; k < close; ++k)
            if (isNameAt(k)) cols.push_back(SqlLexer::nameValue(text(k)));
        j = close + 1;
        return cols;
    }
    if (!is(j, "VALUES") && !is(j, "SELECT")) return cols;
    // As many positions as the statement could fill: one more than its commas.
    size_t n = 1;
    for (size_t k = j; k < e; ++k) n += kindAt(k, K::Comma) ? 1 : 0;
    for (size_t k = 0; k < n; ++k) cols.push_back(std::string(kColumnAt) + std::to_string(k));
    return cols;
}

// A number stored in a text, integer or real column (INSERT .. VALUES, INSERT .. SELECT, UPDATE ..
// SET) is converted to the column's type as CONVERT converts it: into text a decimal with its scale,
// an integer too long for the column as "*"; into an integer without its fraction. A number whose
// type the rewrite cannot tell is left to the engine here.
void Rewriter::numbersIntoColumns(size_t b, size_t e) {
    auto store = [&](const std::string& decl, size_t xb, size_t xe) {
        if (xb < xe && family(decl) == Family::Float && typeFromDeclaration(decl).adoType == adotype::kSingle) {
            // A real column keeps single precision.
            ed_.prefix[xb - ed_.base].insert(0, "KX_REAL(");
            ed_.suffix[xe - ed_.base] += ")";
            return;
        }
        if (xb >= xe) return;
        if (family(decl) == Family::Integer) {
            // A decimal or floating-point value stored in an integer column is converted as CAST
            // converts it: its fraction cut off, a value beyond the column's type an overflow.
            const std::string t = lowerAscii(knownType(exprType(xb, xe)));
            if (family(t) != Family::Exact && family(t) != Family::Float) return;
            ed_.prefix[xb - ed_.base].insert(0, "KX_CONVERT(" + quoteString(decl) + ", ");
            ed_.suffix[xe - ed_.base] += ", NULL, " + quoteString(t) + ")";
            return;
        }
        if (family(decl) != Family::Text) return;
        const std::string t = lowerAscii(knownType(exprType(xb, xe)));
        const Family f = family(t);
        if (f != Family::Integer && f != Family::Exact && f != Family::Float && f != Family::Bit) return;
        ed_.prefix[xb - ed_.base].insert(0, "KX_CONVERT(" + quoteString(decl) + ", ");
        ed_.suffix[xe - ed_.base] += ", NULL, " + quoteString(t) + ")";
    };
    if (is(b, "UPDATE")) {
        size_t set = b + 1;
        while (set < e && !(is(set, "SET") && t_[set].depth == t_[b].depth)) ++set;
        std::string q, c;
        for (size_t k = set + 1; k < e;) {
            const size_t ref = colRefAt(k, e, q, c);
            if (ref == k || !isOp(ref, "=")) return;
            size_t end = ref + 1;
            int nest = 0;
            for (; end < e; ++end) {
                if (t_[end].depth != t_[b].depth) continue;
                if (is(end, "CASE")) ++nest;
                if (is(end, "END") && nest > 0) --nest;
                if (nest == 0 && (kindAt(end, K::Comma) || is(end, "WHERE") || is(end, "FROM") || is(end, "OUTPUT") ||
                                  kindAt(end, K::Semicolon)))
                    break;
            }
            store(lowerAscii(knownType(columnType(q, c, k))), ref + 1, end);
            if (!kindAt(end, K::Comma)) return;
            k = end + 1;
        }
        return;
    }
    if (!is(b, "INSERT") || !columns_) return;
    size_t j = b + 1;
    if (is(j, "INTO")) ++j;
    if (!(j < e && isNameAt(j)) || kindAt(j + 1, K::Dot)) return;
    const std::string table = SqlLexer::nameValue(text(j++));
    std::vector<std::string> cols = insertColumns(j, e);
    if (is(j, "SELECT")) {
        // INSERT .. SELECT: each item converts to its column's type. Members of a UNION would be
        // converted one by one before the union compares them, so they are left to the engine.
        for (size_t k = j + 1; k < e; ++k)
            if (t_[k].depth == t_[j].depth && isSetOperator(k)) return;
        const std::vector<SelectItem> items = selectItems(j, e);
        for (size_t n = 0; n < items.size() && n < cols.size(); ++n)
            store(lowerAscii(columns_(table, cols[n])), items[n].exprBegin, items[n].exprEnd);
        return;
    }
    if (!is(j, "VALUES")) return;
    for (++j; j < e && kindAt(j, K::OpenParen);) {
        const size_t end = static_cast<size_t>(match_[j]);
        size_t idx = 0, itemStart = j + 1;
        for (size_t k = j + 1; k <= end; ++k) {
            if (k != end && !(t_[k].kind == K::Comma && t_[k].depth == t_[j].depth + 1)) continue;
            if (idx < cols.size()) store(lowerAscii(columns_(table, cols[idx])), itemStart, k);
            ++idx;
            itemStart = k + 1;
        }
        j = end + 1;
        if (!kindAt(j, K::Comma)) break;
        ++j;
    }
}

void Rewriter::conversionError(int32_t number, const std::string& message) {
    (void)number;  // the server's own number of the message, for the reader of this code
    throw DbError(hresult::kCantConvert, message);
}

std::string Rewriter::trimmed(std::string v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    size_t a = 0;
    while (a < v.size() && (v[a] == ' ' || v[a] == '\t')) ++a;
    return v.substr(a);
}

// The type a text literal compared with the column at `ref` is read as. A column whose type
// the rewrite cannot know is refused: the engine would compare the text as it stands, where
// the server would read it as a date or number.
std::string Rewriter::literalColumnType(const std::string& q, const std::string& c, size_t ref) const {
    std::string t = columnType(q, c, ref);
    if (t == kUnknownColumnType)
        throw DbError(hresult::kCommandText,
                      "The type of the column " + (q.empty() ? c : q + "." + c) +
                          " is not known to the embedded database (a computed column of a derived table, "
                          "common table expression or view, or a name of two tables), so a text compared with "
                          "it cannot be read as the server reads it; convert the text with CONVERT(type, text, "
                          "style) or the column with CAST.");
    return t;
}

// The literal at i converted as the server converts text to `decl`; replaced in place.
void Rewriter::typeLiteral(size_t i, const std::string& decl) {
    const Family f = family(decl);
    if (f == Family::None || f == Family::Text) return;
    const std::string v = SqlLexer::stringValue(text(i));
    const std::string base = lowerAscii(decl.substr(0, decl.find('(')));
    switch (f) {
        case Family::Date: {
            const DateType dt = base == "date"            ? DateType::Date
                                : base == "smalldatetime" ? DateType::SmallDateTime
                                : base == "datetime2"     ? DateType::DateTime2
                                : base == "time"          ? DateType::Time
                                                          : DateType::DateTime;
            const DateResult r = readDate(v, dt);
            if (r.status == DateRead::Syntax)
                conversionError(241, "Conversion failed when converting date and/or time from character string.");
            if (r.status == DateRead::OutOfRange)
                conversionError(242, "The conversion of a varchar data type to a " + base +
                                         " data type resulted in an out-of-range value.");
            ed_.set(i, quoteString(storedDateText(r.value)));
            return;
        }
        case Family::Integer:
        case Family::Bit: {
            const std::string s = trimmed(v);
            if (s.empty()) {
                ed_.set(i, "0");
                return;
            }
            if (f == Family::Bit && (upperAscii(s) == "TRUE" || upperAscii(s) == "FALSE")) {
                ed_.set(i, upperAscii(s) == "TRUE" ? "1" : "0");
                return;
            }
            size_t k = (s[0] == '-' || s[0] == '+') ? 1 : 0;
            bool ok = k < s.size();
            for (size_t x = k; x < s.size(); ++x) ok = ok && s[x] >= '0' && s[x] <= '9';
            if (!ok)
                conversionError(245, "Conversion failed when converting the varchar value '" + v +
                                         "' to data type " + base + ".");
            const std::string digits = s.substr(k);
            const bool big = digits.size() > 18;
            const long long n = big ? 0 : std::strtoll(s.c_str(), nullptr, 10);
            const long long lo = base == "bigint" ? LLONG_MIN : base == "smallint" ? -32768 : base == "tinyint" ? 0 : INT32_MIN;
            const long long hi = base == "bigint" ? LLONG_MAX : base == "smallint" ? 32767 : base == "tinyint" ? 255 : INT32_MAX;
            if (f == Family::Bit) {
                ed_.set(i, n != 0 || big ? "1" : "0");
                return;
            }
            if (big || n < lo || n > hi)
                conversionError(248, "The conversion of the varchar value '" + v + "' overflowed an " + base +
                                         " column.");
            ed_.set(i, std::to_string(n));
            return;
        }
        case Family::Exact:
        case Family::Float: {
            const std::string s = trimmed(v);
            char* end = nullptr;
            const double x = s.empty() ? 0.0 : std::strtod(s.c_str(), &end);
            const bool exponent = s.find_first_of("eE") != std::string::npos;
            if (!s.empty() && (end != s.c_str() + s.size() || s.find_first_of("xXnNiI") != std::string::npos ||
                               (f == Family::Exact && exponent))) {
                if (base == "money" || base == "smallmoney")
                    conversionError(235, "Cannot convert a char value to money. The char value has incorrect syntax.");
                conversionError(8114, std::string("Error converting data type varchar to ") +
                                          (f == Family::Float ? "float" : "numeric") + ".");
            }
            if (s.empty() && f == Family::Exact && base != "money" && base != "smallmoney")
                conversionError(8114, "Error converting data type varchar to numeric.");
            char buf[400];
            if (f == Family::Exact) {
                // Read as the exact type itself: rounded to its scale, refused beyond its precision.
                const TypeInfo ti = typeFromDeclaration(decl);
                const double unit = std::pow(10.0, ti.scale);
                const double y = std::round(x * unit) / unit;
                if (std::fabs(y) >= std::pow(10.0, ti.precision - ti.scale))
                    throw DbError(hresult::kCommandText,
                                  "Arithmetic overflow error converting varchar to data type numeric.");
                std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(ti.scale), y);
            } else {
                std::snprintf(buf, sizeof buf, "%.17g", x);
            }
            std::string out = buf;
            if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
            ed_.set(i, out);
            return;
        }
        default:
            return;
    }
}

void Rewriter::typedLiterals(size_t b, size_t e) {
    std::string q, c;
    for (size_t i = b; i < e; ++i) {
        if (isComparison(i) && !ed_.aliasIs[i - ed_.base]) {
            // A text column or computed text compared with a number is read as that number's type
            // row by row (textAgainstNumbers, once the operands are written).
            // A number compared with a date: the number read as a date (datetime) or refused.
            if (const size_t ref = colRefBefore(i, b, q, c); ref != i && kindAt(i + 1, K::Number))
                numbersAsDates(knownType(columnType(q, c, ref)), i + 1, b, e);
            else if (kindAt(i + 1, K::Number) && operandStart(i, b) != i)
                numbersAsDates(knownType(exprType(operandStart(i, b), i)), i + 1, b, e);
            else if (kindAt(i - 1, K::Number) && i > b && colRefAt(i + 1, e, q, c) != i + 1)
                numbersAsDates(knownType(columnType(q, c, i + 1)), i - 1, b, e);
            if (loneLiteral(i + 1, b, e)) {
                if (const size_t ref = colRefBefore(i, b, q, c); ref != i) {
                    typeLiteral(i + 1, literalColumnType(q, c, ref));
                } else if (i > b && kindAt(i - 1, K::Number) && !(i - 1 > b && isArithmetic(i - 2))) {
                    typeLiteral(i + 1, numberType(text(i - 1)));
                } else {
                    // Any other expression whose type the rewrite knows (GETDATE(), CAST, a sum).
                    typeLiteral(i + 1, knownType(exprType(operandStart(i, b), i)));
                }
            } else if (i > b && loneLiteral(i - 1, b, e)) {
                const size_t end = colRefAt(i + 1, e, q, c);
                if (end != i + 1 && !(end < e && isArithmetic(end)))
                    typeLiteral(i - 1, literalColumnType(q, c, i + 1));
                else if (kindAt(i + 1, K::Number) && !(i + 2 < e && isArithmetic(i + 2)))
                    typeLiteral(i - 1, numberType(text(i + 1)));
                else
                    typeLiteral(i - 1, knownType(exprType(i + 1, operandEnd(i + 1, e))));
            }
            continue;
        }
        if (is(i, "CASE") && !is(i + 1, "WHEN")) {
            // CASE x WHEN 'a' THEN ...: each WHEN value is compared with x.
            std::vector<size_t> whens;
            int nest = 0;
            for (size_t k = i + 1; k < e && t_[k].depth >= t_[i].depth; ++k) {
                if (t_[k].depth != t_[i].depth) continue;
                if (is(k, "CASE")) ++nest;
                if (is(k, "END") && nest-- == 0) break;
                if (nest == 0 && is(k, "WHEN")) whens.push_back(k);
            }
            if (std::none_of(whens.begin(), whens.end(),
                             [&](size_t w) { return isLiteral(w + 1, e) && is(w + 2, "THEN"); }))
                continue;
            const size_t x = whens.front();
            std::string type;
            if (colRefAt(i + 1, x, q, c) == x)
                type = literalColumnType(q, c, i + 1);
            else
                type = knownType(exprType(i + 1, x));
            for (size_t w : whens)
                if (isLiteral(w + 1, e) && is(w + 2, "THEN")) typeLiteral(w + 1, type);
            continue;
        }
        if (kindAt(i, K::Word) && i + 1 < e && kindAt(i + 1, K::OpenParen)) {
            // Date functions read a text literal as the type the server gives it there:
            // DATEADD as datetime (dmy rules), the others as datetime2 or date (ISO order).
            const std::string f = upperAt(i);
            const auto args = arguments(i + 1);
            auto literalArg = [&](size_t n, const char* type) {
                if (n < args.size() && args[n].second == args[n].first + 1 && isLiteral(args[n].first, e))
                    typeLiteral(args[n].first, type);
            };
            if (f == "DATEADD") {
                literalArg(2, "datetime");
            } else if (f == "DATEDIFF") {
                literalArg(1, "datetime2");
                literalArg(2, "datetime2");
            } else if (f == "DATEPART" || f == "DATENAME") {
                literalArg(1, "datetime2");
            } else if (f == "YEAR" || f == "MONTH" || f == "DAY") {
                literalArg(0, "datetime2");
            } else if (f == "EOMONTH") {
                literalArg(0, "date");
            }
        }
        const size_t before = i > b && is(i - 1, "NOT") ? i - 1 : i;
        // The type of the operand before BETWEEN or IN: a column's, or any expression's the rewrite
        // can type (CAST(x AS date), a number), "" when none.
        auto leftType = [&]() -> std::string {
            if (colRefBefore(before, b, q, c) != before) return literalColumnType(q, c, colRefBefore(before, b, q, c));
            const size_t start = operandStart(before, b);
            if (start == before) return {};
            if (before == start + 1 && kindAt(start, K::Number)) return numberType(text(start));
            return knownType(exprType(start, before));
        };
        if (is(i, "BETWEEN")) {
            const std::string type = leftType();
            if (!type.empty()) {
                if (isLiteral(i + 1, e) && is(i + 2, "AND")) typeLiteral(i + 1, type);
                if (is(i + 2, "AND") && loneLiteral(i + 3, b, e)) typeLiteral(i + 3, type);
                numbersAsDates(type, i + 1, b, e);
                if (is(i + 2, "AND")) numbersAsDates(type, i + 3, b, e);
            }
        } else if (is(i, "IN") && i + 1 < e && kindAt(i + 1, K::OpenParen) && !is(i + 2, "SELECT")) {
            // Each value of the list is compared with the operand as = compares them: a text meets
            // a number or date by type precedence on either side.
            const size_t close = static_cast<size_t>(match_[i + 1]);
            std::vector<size_t> values;
            for (size_t k = i + 2, start = i + 2; k <= close; ++k)
                if (k == close || (kindAt(k, K::Comma) && t_[k].depth == t_[i + 1].depth + 1)) {
                    if (k > start) values.push_back(start | (static_cast<size_t>(k == start + 1) << 63));
                    start = k + 1;
                }
            auto lone = [](size_t v) { return (v >> 63) != 0; };
            auto at = [](size_t v) { return v & ~(size_t(1) << 63); };
            std::string type = leftType();
            const size_t start = operandStart(before, b);
            // The number type of highest precedence among the list's lone numbers.
            std::string best;
            for (size_t v : values)
                if (lone(v) && kindAt(at(v), K::Number)) {
                    const std::string t = numberType(text(at(v)));
                    if (best.empty() || static_cast<int>(family(t)) > static_cast<int>(family(best))) best = t;
                }
            if (family(type) == Family::Text && colRefBefore(before, b, q, c) != before && !best.empty()) {
                // A text column before a list with numbers is read as the highest number type
                // (textAgainstNumbers), and so are the list's texts.
                type = best;
            }
            const bool leftLiteral = start + 1 == before && isLiteral(start, e);
            if (leftLiteral) {
                // A text before IN takes the type of highest precedence among the numbers of the list.
                if (!best.empty()) {
                    typeLiteral(start, best);
                    type = best;
                }
            }
            if (!type.empty())
                for (size_t v : values) {
                    if (!lone(v)) continue;
                    if (isLiteral(at(v), e)) typeLiteral(at(v), type);
                    numbersAsDates(type, at(v), b, e);
                }
        }
    }
    insertValues(b, e);
}

// The text [b, e) of type `decl` compared with a value of type `number` (a number, bit or date):
// converted to it, around every call the other rewrites have put around the text.
void Rewriter::textAsNumber(size_t b, size_t e, const std::string& decl, const std::string& number) {
    if (family(decl) != Family::Text) return;
    const std::string base = lowerAscii(decl.substr(0, decl.find('(')));
    if (base == "text" || base == "ntext") return;  // refused as operands of a comparison
    ed_.prefix[b - ed_.base].insert(0, "KX_CONVERT(" + quoteString(number) + ", ");
    ed_.suffix[e - ed_.base] += ", NULL, " + quoteString(lowerAscii(decl)) + ")";
}

// A number constant at k (alone, not part of arithmetic) compared with a value of type `decl`:
// datetime and smalldatetime read it as days since 1900-01-01 (the fraction as the time of day);
// the other date and time types refuse it as the server does.
void Rewriter::numbersAsDates(const std::string& decl, size_t k, size_t b, size_t e) {
    if (family(decl) != Family::Date || !kindAt(k, K::Number)) return;
    if ((k > b && (isArithmetic(k - 1) || isOp(k - 1, "-"))) || (k + 1 < e && isArithmetic(k + 1))) return;
    const std::string base = lowerAscii(decl.substr(0, decl.find('(')));
    const std::string source = numberType(text(k));
    if (base != "datetime" && base != "smalldatetime")
        throw DbError(hresult::kCommandText, "Operand type clash: " + source.substr(0, source.find('(')) +
                                                 " is incompatible with " + base);
    ed_.set(k, "KX_CONVERT('" + base + "', " + std::string(text(k)) + ", NULL, '" + source + "')");
}

// INSERT INTO t (a, b) VALUES ('..', '..'): each literal read for its column's type.
void Rewriter::insertValues(size_t b, size_t e) {
    if (!is(b, "INSERT")) return;
    size_t j = b + 1;
    if (is(j, "INTO")) ++j;
    if (!(j < e && isNameAt(j)) || kindAt(j + 1, K::Dot)) return;
    const std::string table = SqlLexer::nameValue(text(j++));
    if (!kindAt(j, K::OpenParen) || !columns_) return;
    const std::vector<std::string> cols = insertColumns(j, e);
    if (!is(j, "VALUES")) return;
    ++j;
    while (j < e && kindAt(j, K::OpenParen)) {
        const size_t end = static_cast<size_t>(match_[j]);
        size_t idx = 0, itemStart = j + 1;
        for (size_t k = j + 1; k <= end; ++k) {
            if (k == end || (t_[k].kind == K::Comma && t_[k].depth == t_[j].depth + 1)) {
                if (k == itemStart + 1 && isLiteral(itemStart, e) && idx < cols.size())
                    typeLiteral(itemStart, columns_(table, cols[idx]));
                ++idx;
                itemStart = k + 1;
            }
        }
        j = end + 1;
        if (!kindAt(j, K::Comma)) break;
        ++j;
    }
}

// KX_CONVERT('type', x[, style]) gets its style (Null when none) and the type of x, after the
// other rewrites have closed their calls inside x.
void Rewriter::finishConversions() {
    for (const PendingConversion& p : pendingConversions_)
        ed_.suffix[p.close - ed_.base] +=
            std::string(p.hasStyle ? "" : ", NULL") + ", " + quoteString(p.sourceType);
    pendingConversions_.clear();
}

}  // namespace kx::db::sqlite::tsql
