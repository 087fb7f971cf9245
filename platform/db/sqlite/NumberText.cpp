// Numbers as text, written as the server writes them (see NumberText.h).
#include "platform/db/sqlite/NumberText.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/db/ColumnInfo.h"
#include "platform/db/sqlite/FunctionSupport.h"
#include "platform/db/sqlite/TsqlRewriter.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::fn {

NumberKind numberKind(std::string_view decl) {
    if (decl.empty() || decl == kUnknownColumnType) return NumberKind::None;
    using namespace adotype;
    switch (typeFromDeclaration(std::string(decl)).adoType) {
        case kInteger:
        case kSmallInt:
        case kUnsignedTinyInt:
        case kBigInt:
            return NumberKind::Integer;
        case kBoolean:
            return NumberKind::Bit;
        case kNumeric:
            return NumberKind::Decimal;
        case kCurrency:
            return NumberKind::Money;
        case kDouble:
            return NumberKind::Float;
        case kSingle:
            return NumberKind::Real;
        default:
            return NumberKind::None;
    }
}

namespace {

// printf's exponent has two digits at least; the server writes three ("1.23457e+006").
std::string threeDigitExponent(std::string s) {
    const size_t e = s.find('e');
    if (e == std::string::npos || e + 2 > s.size()) return s;
    const size_t digits = e + 2;  // past the sign
    const size_t have = s.size() - digits;
    if (have < 3) s.insert(digits, 3 - have, '0');
    return s;
}

// Style 0: at most six significant digits, exponent form below 1e-4 and from 1e6 on; style 1:
// eight digits, style 2: sixteen, both always with an exponent.
std::string floatText(double x, int style) {
    char buf[64];
    if (style == 1)
        std::snprintf(buf, sizeof buf, "%.7e", x);
    else if (style == 2)
        std::snprintf(buf, sizeof buf, "%.15e", x);
    else
        std::snprintf(buf, sizeof buf, "%.6g", x);
    return threeDigitExponent(buf);
}

std::string withThousands(const std::string& s) {
    const size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
    size_t point = s.find('.');
    if (point == std::string::npos) point = s.size();
    std::string out = s.substr(point);
    size_t n = 0;
    for (size_t i = point; i > sign; --i, ++n) {
        if (n > 0 && n % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), s[i - 1]);
    }
    return s.substr(0, sign) + out;
}

std::optional<ExactDecimal> exactValue(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return ExactDecimal::fromInteger(sqlite3_value_int64(v));
    return ExactDecimal::fromDouble(sqlite3_value_double(v));
}

NumberText failure(int32_t number, std::string message) { return {{}, number, std::move(message)}; }
NumberText tooLong(std::string message) { return {{}, hresult::kCommandText, std::move(message), true}; }
NumberText written(std::string text) { return {std::move(text), 0, {}}; }

}  // namespace

NumberText numberAsText(sqlite3_value* v, const std::string& decl, int style, int64_t length, bool national) {
    const NumberKind kind = numberKind(decl);
    const std::string target = national ? "nvarchar" : "varchar";
    std::string base = kx::text::lower(decl.substr(0, decl.find('(')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    const std::string sourceName = kind == NumberKind::Real ? "real" : kind == NumberKind::Float ? "float" : base;
    auto unsupportedStyle = [&] {
        return failure(hresult::kCommandText, "Style " + std::to_string(style) + " of CONVERT from " + sourceName +
                                                  " to a character string is not supported by the embedded database.");
    };
    std::string s;
    switch (kind) {
        case NumberKind::Integer:
        case NumberKind::Bit: {
            if (style != 0) return unsupportedStyle();
            const int64_t x = sqlite3_value_type(v) == SQLITE_INTEGER
                                  ? sqlite3_value_int64(v)
                                  : static_cast<int64_t>(std::trunc(sqlite3_value_double(v)));
            s = kind == NumberKind::Bit ? (x != 0 ? "1" : "0") : std::to_string(x);
            if (static_cast<int64_t>(s.size()) > length) {
                if (national)
                    return tooLong("Arithmetic overflow error converting expression to data type " + target + ".");
                s = "*";  // an integer in too short a char or varchar
            }
            return written(s);
        }
        case NumberKind::Decimal:
        case NumberKind::Money: {
            int places = typeFromDeclaration(decl).scale;
            if (kind == NumberKind::Money) {
                // 126 is style 2 for char and varchar; any other number is style 0.
                if (style == 126) style = 2;
                if (style < 0 || style > 2) style = 0;
                places = style == 2 ? 4 : 2;
            } else if (style != 0) {
                return unsupportedStyle();
            }
            const std::optional<ExactDecimal> d = exactValue(v);
            const std::optional<ExactDecimal> r = d ? d->rescaled(places) : std::nullopt;
            if (!r) return failure(hresult::kCommandText, kTooManyDigits);
            s = r->toString();
            if (style == 1) s = withThousands(s);
            if (charCount(s) > length)
                return tooLong(std::string("Arithmetic overflow error converting ") +
                                   (kind == NumberKind::Money ? "expression" : "numeric") + " to data type " + target + ".");
            return written(s);
        }
        case NumberKind::Float:
        case NumberKind::Real: {
            // Style 3 (seventeen digits) and the legacy 126, 128 and 129 are not written here; any
            // other number is style 0.
            if (style == 3 || style == 126 || style == 128 || style == 129) return unsupportedStyle();
            if (style < 0 || style > 2) style = 0;
            double x = sqlite3_value_double(v);
            if (kind == NumberKind::Real) x = static_cast<double>(static_cast<float>(x));
            s = floatText(x, style);
            if (static_cast<int64_t>(s.size()) > length) {
                char buf[400];
                std::snprintf(buf, sizeof buf, "%f", x);
                return tooLong("Arithmetic overflow error for type " + target + ", value = " + buf + ".");
            }
            return written(s);
        }
        case NumberKind::None:
            break;
    }
    return written(valueText(v));
}

void asTextFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const int vt = sqlite3_value_type(v);
    if (vt != SQLITE_INTEGER && vt != SQLITE_FLOAT) return sqlite3_result_value(ctx, v);
    const std::string source(argText(argv[1]));
    if (numberKind(source) == NumberKind::None) {
        if (!source.empty() && source != kUnknownColumnType) return resultText(ctx, valueText(v));
        return fail(ctx, hresult::kCommandText,
                    "A number of a type the embedded database cannot tell is converted to text in " +
                        std::string(argText(argv[2])) +
                        "; the server writes it by its type (decimal places, money, float), so it is refused.");
    }
    const NumberText r = numberAsText(v, source, 0, INT32_MAX, false);
    if (!r.error.empty()) return fail(ctx, r.number, r.error);
    resultText(ctx, r.text);
}

}  // namespace kx::db::sqlite::fn
