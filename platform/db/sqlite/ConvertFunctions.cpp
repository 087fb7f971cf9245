// CONVERT and CAST, typed addition, ISNUMERIC and STR.
#include "platform/db/sqlite/FunctionSupport.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <cctype>
#include <cfloat>

#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/db/ColumnInfo.h"
#include "platform/db/StoredDate.h"
#include "platform/db/sqlite/AddChain.h"
#include "platform/db/sqlite/NumberText.h"
#include "platform/db/sqlite/TsqlRewriter.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::fn {

namespace {

// Text of digits (with a sign and blanks around), whatever their number: beyond 64 bits it is an
// integer too large for every integer type, not text that is no number.
bool integerText(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Text that is no number, converted to decimal, numeric, float or real: the server's 8114, which
// names the types and no value.
void textNotNumber(sqlite3_context* ctx, const std::string& source, const char* target) {
    const bool national = source.starts_with("nvarchar") || source.starts_with("nchar") || source.starts_with("ntext");
    fail(ctx, hresult::kCantConvert,
         std::string("Error converting data type ") + (national ? "nvarchar" : "varchar") + " to " + target + ".");
}

}  // namespace

void convertFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::string decl(argText(argv[0]));
    sqlite3_value* v = argv[1];
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const bool hasStyle = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL;
    const int style = hasStyle ? sqlite3_value_int(argv[2]) : 0;
    // The server type of the value, when the rewrite knows it: a date column's stored text is a
    // date, not a text to be read under the login's rules.
    const std::string source = argc > 3 ? kx::text::lower(argText(argv[3])) : std::string();
    const bool fromDate = source.starts_with("date") || source.starts_with("smalldatetime") || source == "time";
    const TypeInfo t = typeFromDeclaration(decl);
    const int vt = sqlite3_value_type(v);
    std::string base = kx::text::lower(decl.substr(0, decl.find('(')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    using namespace adotype;
    // Of the dates only datetime and smalldatetime are numbers of days: date, time and datetime2
    // do not convert to a number at all, whatever the value.
    const std::string sourceBase = source.substr(0, source.find('('));
    if ((sourceBase == "date" || sourceBase == "time" || sourceBase == "datetime2") &&
        (t.adoType == kInteger || t.adoType == kSmallInt || t.adoType == kUnsignedTinyInt || t.adoType == kBigInt ||
         t.adoType == kBoolean || t.adoType == kDouble || t.adoType == kSingle || t.adoType == kCurrency ||
         t.adoType == kNumeric))
        return fail(ctx, hresult::kCommandText,
                    "Explicit conversion from data type " + sourceBase + " to " + base + " is not allowed.");
    switch (t.adoType) {
        case kVarChar:
        case kChar:
        case kVarWChar:
        case kWChar:
        case kLongVarChar:
        case kLongVarWChar: {
            if (t.adoType == kVarChar && base != "varchar")  // an unknown type name
                return fail(ctx, hresult::kCommandText, "Type " + decl + " is not a defined system type.");
            std::string s;
            const bool maybeDate = fromDate || (source.empty() && hasStyle);
            std::optional<ServerDate> d = vt == SQLITE_TEXT && maybeDate ? readStoredDate(argText(v)) : std::nullopt;
            if (d) {
                // A date without a style is written as style 0 ("Dez 18 2008  2:05PM"), a date of the
                // type date as yyyy-mm-dd.
                const int st = hasStyle ? style : source == "date" ? 23 : 0;
                std::optional<std::string> styled = dateInStyle(*d, st);
                if (!styled)
                    return fail(ctx, hresult::kCommandText,
                                std::to_string(style) +
                                    " is not a valid style number when converting from datetime to a character string.");
                s = *styled;
            }
            const bool sized = decl.find('(') != std::string::npos;
            const bool national = t.adoType == kVarWChar || t.adoType == kWChar || t.adoType == kLongVarWChar;
            const int64_t maxSize = national ? 4000 : 8000;
            if (sized && !t.isLong && t.definedSize > maxSize)
                return fail(ctx, hresult::kCommandText,
                            "The size (" + std::to_string(t.definedSize) + ") given to the type '" + base +
                                "' exceeds the maximum allowed (" + std::to_string(maxSize) + ").");
            int64_t n = sized ? t.definedSize : (t.isLong ? INT32_MAX : 30);
            if (d) {
                // written in its style above
            } else if (vt == SQLITE_BLOB) {
                s = std::string(argBytes(v));
            } else if ((vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) && !fromDate) {
                // A number is written by its server type, which the rewrite passes along; without
                // it the scale and form cannot be known.
                if (numberKind(source) == NumberKind::None && (source.empty() || source == kUnknownColumnType))
                    return fail(ctx, hresult::kCommandText,
                                "A number of a type the embedded database cannot tell is converted to text in CAST "
                                "or CONVERT; the server writes it by its type (decimal places, money, float), so it "
                                "is refused.");
                const NumberText r = numberAsText(v, source, hasStyle ? style : 0, n, national);
                if (!r.error.empty()) return r.overflow ? conversionFails(ctx, r.number, r.error) : fail(ctx, r.number, r.error);
                s = r.text;
            } else {
                s = valueText(v);
            }
            // Keys are stored as braced text; the server writes a key converted to text without
            // braces, so a key that would not fit keeps its 36 characters instead of losing its end.
            if (n < 38 && n >= 36 && isBracedGuid(s)) s = s.substr(1, 36);
            // A key is never cut: shorter than its 36 characters it does not convert.
            if (n < 36 && sourceBase == "uniqueidentifier" && isBracedGuid(s))
                return conversionFails(ctx, hresult::kCantConvert,
                                       "Insufficient result space to convert uniqueidentifier value to char.");
            if (charCount(s) > n) s = s.substr(0, byteOffset(s, n));
            if (t.adoType == kChar || t.adoType == kWChar) {  // char without a length is char(30)
                int64_t have = charCount(s);
                if (have < n) s.append(static_cast<size_t>(n - have), ' ');
            }
            return resultText(ctx, s);
        }
        case kInteger:
        case kSmallInt:
        case kUnsignedTinyInt:
        case kBigInt: {
            const std::string overflow = "Arithmetic overflow error converting expression to data type " + base + ".";
            int64_t x;
            if (vt == SQLITE_INTEGER) {
                x = sqlite3_value_int64(v);
            } else if (fromDate && vt == SQLITE_TEXT) {
                // A date as a whole number of days since 1900-01-01, rounded at noon.
                auto d = readStoredDate(argText(v));
                if (!d) return conversionFailed(ctx, v, base);
                x = d->day + (d->ms >= 43200000 ? 1 : 0);
            } else if (vt == SQLITE_FLOAT) {
                // Money is rounded to the nearest whole number (halves away from zero), every
                // other number cut towards zero.
                const double dv = sqlite3_value_double(v);
                const bool money = source.starts_with("money") || source.starts_with("smallmoney");
                const double whole = money ? std::round(dv) : std::trunc(dv);
                if (!(whole >= -0x1p63 && whole < 0x1p63)) return conversionFails(ctx, hresult::kCantConvert, overflow);
                x = static_cast<int64_t>(whole);
            } else if (auto p = parseInteger(argText(v))) {
                x = *p;
            } else if (blankText(argText(v))) {
                x = 0;  // an empty or blank text is the integer 0
            } else if (integerText(argText(v))) {
                return conversionFails(ctx, hresult::kCantConvert, overflow);  // digits beyond 64 bits
            } else {
                return conversionFailed(ctx, v, base, source);
            }
            const int64_t lo = t.adoType == kInteger           ? INT32_MIN
                               : t.adoType == kSmallInt        ? INT16_MIN
                               : t.adoType == kUnsignedTinyInt ? 0
                                                               : INT64_MIN;
            const int64_t hi = t.adoType == kInteger           ? INT32_MAX
                               : t.adoType == kSmallInt        ? INT16_MAX
                               : t.adoType == kUnsignedTinyInt ? 255
                                                               : INT64_MAX;
            if (x < lo || x > hi) return conversionFails(ctx, hresult::kCantConvert, overflow);
            return sqlite3_result_int64(ctx, x);
        }
        case kBoolean: {
            if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT)
                return sqlite3_result_int(ctx, sqlite3_value_double(v) != 0);
            std::string s = kx::text::upper(argText(v));
            if (s == "TRUE") return sqlite3_result_int(ctx, 1);
            if (s == "FALSE") return sqlite3_result_int(ctx, 0);
            if (auto d = parseNumber(s)) return sqlite3_result_int(ctx, *d != 0);
            return conversionFailed(ctx, v, base, source);
        }
        case kDouble:
        case kSingle:
        case kCurrency:
        case kNumeric: {
            if (t.adoType == kNumeric || t.adoType == kCurrency) {
                // Exactly, from the value's own digits: a double of a decimal or integer expression
                // stands for the decimal of 15 digits it was made from, any other double for its own
                // 17 digits.
                const std::string sb = source.substr(0, source.find('('));
                const bool exactSource = sb == "numeric" || sb == "decimal" || sb == "money" || sb == "smallmoney" ||
                                         sb == "int" || sb == "bigint" || sb == "smallint" || sb == "tinyint";
                std::optional<ExactDecimal> d;
                if (vt == SQLITE_INTEGER)
                    d = ExactDecimal::fromInteger(sqlite3_value_int64(v));
                else if (vt == SQLITE_FLOAT)
                    d = ExactDecimal::fromDouble(sqlite3_value_double(v), exactSource ? 15 : 17);
                else if (!fromDate)
                    d = ExactDecimal::fromText(argText(v));
                if (!d && vt == SQLITE_TEXT && !fromDate) {
                    // A blank text is money 0; text that is no number fails with the server's text.
                    if (t.adoType == kCurrency && blankText(argText(v))) d = ExactDecimal::fromInteger(0);
                    else if (t.adoType == kCurrency)
                        return fail(ctx, hresult::kCantConvert,
                                    "Cannot convert a char value to money. The char value has incorrect syntax.");
                    else
                        return textNotNumber(ctx, source, "numeric");
                }
                if (d || !fromDate) {
                    if (!d) return conversionFailed(ctx, v, base);
                    const std::optional<ExactDecimal> r = d->rescaled(t.scale);
                    const int integerRoom = t.adoType == kCurrency ? 15 : t.precision - t.scale;
                    // money ends at 922,337,203,685,477.5807 (the 64 bits of its ten-thousandths),
                    // smallmoney at 214,748.3647 (32 bits).
                    const double moneyEnd = base == "smallmoney" ? 214748.3647 : 922337203685477.5807;
                    if (!r || r->integerDigits() > integerRoom ||
                        (t.adoType == kCurrency && std::fabs(r->toDouble()) > moneyEnd))
                        return conversionFails(ctx, hresult::kCommandText,
                                    "Arithmetic overflow error converting " +
                                        std::string(vt == SQLITE_TEXT ? "varchar" : "numeric") + " to data type " +
                                        (t.adoType == kCurrency ? base : std::string("numeric")) + ".");
                    return resultDecimal(ctx, *r);
                }
            }
            double x;
            if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
                x = sqlite3_value_double(v);
            } else if (fromDate) {
                // A date as a number: days since 1900-01-01 and the fraction of the day.
                auto d = readStoredDate(argText(v));
                if (!d) return conversionFailed(ctx, v, base);
                x = static_cast<double>(d->day) + static_cast<double>(d->ms) / 86400000.0;
            } else if (auto p = parseNumber(argText(v))) {
                x = *p;
            } else if (t.adoType != kNumeric && t.adoType != kCurrency && blankText(argText(v))) {
                x = 0;  // an empty or blank text is the float 0
            } else if (vt == SQLITE_TEXT && (t.adoType == kDouble || t.adoType == kSingle)) {
                return textNotNumber(ctx, source, t.adoType == kSingle ? "real" : "float");
            } else {
                return conversionFailed(ctx, v, base, source);
            }
            if (t.adoType == kNumeric || t.adoType == kCurrency) {
                double scale = std::pow(10.0, t.scale);
                x = roundHalfAway(x * scale) / scale;
                if (t.adoType == kNumeric && std::fabs(x) >= std::pow(10.0, t.precision - t.scale))
                    return conversionFails(ctx, hresult::kCommandText,
                                "Arithmetic overflow error converting " + std::string(vt == SQLITE_TEXT ? "varchar" : "numeric") +
                                    " to data type numeric.");
                if (t.adoType == kNumeric && t.scale == 0 && std::fabs(x) < 9.2e18)
                    return sqlite3_result_int64(ctx, static_cast<int64_t>(x));
            }
            if (t.adoType == kSingle && std::fabs(x) > static_cast<double>(FLT_MAX))
                return conversionFails(ctx, hresult::kCantConvert,
                                       "Arithmetic overflow error converting expression to data type real.");
            if (t.adoType == kSingle) x = static_cast<double>(static_cast<float>(x));  // real keeps single precision
            return sqlite3_result_double(ctx, x);
        }
        case kDBTimeStamp:
        case kDBDate:
        case kDBTime: {
            const DateType target = base == "date"            ? DateType::Date
                                    : base == "smalldatetime" ? DateType::SmallDateTime
                                    : base == "time"          ? DateType::Time
                                    : base == "datetime2"     ? DateType::DateTime2
                                                              : DateType::DateTime;
            std::optional<ServerDate> d;
            if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
                if (target != DateType::DateTime && target != DateType::SmallDateTime)
                    return fail(ctx, hresult::kCommandText,
                                std::string("Explicit conversion from data type ") +
                                    (vt == SQLITE_INTEGER ? "int" : "float") + " to " + base + " is not allowed.");
                d = argDate(v);
            } else if (fromDate || (source.empty() && readStoredDate(argText(v)) &&
                                    argText(v).size() >= 19 && argText(v)[10] == ' ')) {
                // A stored date (or, of unknown type, text in exactly the stored form).
                d = readStoredDate(argText(v));
            } else {
                const DateResult r = readDate(argText(v), target, style);
                if (r.status == DateRead::Syntax)
                    return fail(ctx, hresult::kCantConvert,
                                "Conversion failed when converting date and/or time from character string.");
                if (r.status == DateRead::OutOfRange)
                    return fail(ctx, hresult::kCantConvert,
                                "The conversion of a varchar data type to a " + base +
                                    " data type resulted in an out-of-range value.");
                d = r.value;
            }
            if (!d)
                return fail(ctx, hresult::kCantConvert,
                            "Conversion failed when converting date and/or time from character string.");
            ServerDate out = *d;
            switch (target) {
                case DateType::DateTime:
                    out = roundToDateTime(out);
                    if (!inDateTimeRange(out))
                        return fail(ctx, hresult::kCantConvert,
                                    "Arithmetic overflow error converting expression to data type datetime.");
                    break;
                case DateType::SmallDateTime:
                    // To the minute, from 1900-01-01 to 2079-06-06 23:59.
                    out = fromDays(out.day, (out.ms + 30000) / 60000 * 60000);
                    if (out.day < 0 || out.day > fromParts(2079, 6, 6).day)
                        return conversionFails(
                            ctx, hresult::kCantConvert,
                            vt == SQLITE_TEXT
                                ? "The conversion of a " + std::string(fromDate ? "datetime" : "varchar") +
                                      " data type to a smalldatetime data type resulted in an out-of-range value."
                                : std::string("Arithmetic overflow error converting expression to data type smalldatetime."));
                    break;
                case DateType::Date:
                    out = fromDays(out.day, 0);
                    break;
                case DateType::Time:
                    out = fromDays(0, out.ms);
                    break;
                case DateType::DateTime2:
                    break;
            }
            return resultText(ctx, storedDateText(out));
        }
        case kGuid: {
            std::string s = kx::text::upper(valueText(v));
            std::string core = s;
            if (core.size() == 38 && core.front() == '{' && core.back() == '}') core = core.substr(1, 36);
            bool ok = core.size() == 36;
            for (size_t i = 0; ok && i < 36; ++i)
                ok = (i == 8 || i == 13 || i == 18 || i == 23)
                         ? core[i] == '-'
                         : std::isxdigit(static_cast<unsigned char>(core[i])) != 0;
            if (!ok)
                return fail(ctx, hresult::kCantConvert,
                            "Conversion failed when converting from a character string to uniqueidentifier.");
            return resultText(ctx, "{" + core + "}");
        }
        case kBinary:
        case kVarBinary:
        case kLongVarBinary: {
            std::string bytes;
            if (vt == SQLITE_INTEGER) {
                uint64_t x = static_cast<uint64_t>(sqlite3_value_int64(v));
                int64_t n = decl.find('(') != std::string::npos ? std::min<int64_t>(t.definedSize, 8) : 4;
                if (t.isRowVersion) n = 8;
                bytes.resize(static_cast<size_t>(n));
                for (int64_t i = n - 1; i >= 0; --i, x >>= 8)
                    bytes[static_cast<size_t>(i)] = static_cast<char>(x & 0xFF);
            } else {
                bytes = std::string(vt == SQLITE_BLOB ? argBytes(v) : argText(v));
            }
            return sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
        default:
            sqlite3_result_value(ctx, v);
    }
}

// a + b: numbers add, texts join, a date and a number give the date that many days later; a text
// and a number add when the text is a number, else the conversion fails (as on the server).
void addFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
        std::string s(argText(argv[0]));
        s += argText(argv[1]);
        return resultText(ctx, s);
    }
    if (ta == SQLITE_BLOB || tb == SQLITE_BLOB) {
        if (ta != SQLITE_BLOB || tb != SQLITE_BLOB)
            return fail(ctx, hresult::kCommandText,
                        "Operand type clash: varbinary is incompatible with a number or text.");
        std::string s(argBytes(argv[0]));
        s += argBytes(argv[1]);
        return sqlite3_result_blob(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    auto number = [&](sqlite3_value* v, std::optional<double>& d, bool& isInt, int64_t& i) -> bool {
        const int t = sqlite3_value_type(v);
        if (t == SQLITE_INTEGER) {
            isInt = true;
            i = sqlite3_value_int64(v);
            d = static_cast<double>(i);
            return true;
        }
        if (t == SQLITE_FLOAT) {
            d = sqlite3_value_double(v);
            return true;
        }
        if (auto p = parseInteger(argText(v))) {
            isInt = true;
            i = *p;
            d = static_cast<double>(i);
            return true;
        }
        d = parseNumber(argText(v));
        return d.has_value();
    };
    // A stored date plus a number of days.
    for (int k = 0; k < 2; ++k) {
        sqlite3_value* dv = argv[k];
        sqlite3_value* nv = argv[1 - k];
        if (sqlite3_value_type(dv) == SQLITE_TEXT && sqlite3_value_type(nv) != SQLITE_TEXT) {
            if (auto date = readStoredDate(argText(dv))) {
                const double days = sqlite3_value_double(nv);
                if (!std::isfinite(days) || std::fabs(days) > 4e6)
                    return fail(ctx, hresult::kCantConvert,
                                "Arithmetic overflow error converting expression to data type datetime.");
                const ServerDate r = roundToDateTime(
                    fromDays(date->day, date->ms + std::llround(days * 86400000.0)));
                if (!inDateTimeRange(r))
                    return fail(ctx, hresult::kCantConvert,
                                "Arithmetic overflow error converting expression to data type datetime.");
                return resultText(ctx, storedDateText(r));
            }
        }
    }
    std::optional<double> da, db;
    bool ia = false, ib = false;
    int64_t xa = 0, xb = 0;
    if (!number(argv[0], da, ia, xa)) return conversionFailed(ctx, argv[0], "int");
    if (!number(argv[1], db, ib, xb)) return conversionFailed(ctx, argv[1], "int");
    int64_t sum;
    if (ia && ib && !__builtin_add_overflow(xa, xb, &sum)) return sqlite3_result_int64(ctx, sum);
    sqlite3_result_double(ctx, *da + *db);
}

// ISNUMERIC: 1 when the text converts to one of the numeric types (money's currency sign and
// thousands separators included, as the server counts them).
void isnumericFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return sqlite3_result_int(ctx, 1);
    if (t != SQLITE_TEXT) return sqlite3_result_int(ctx, 0);
    std::string_view s = argText(argv[0]);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return sqlite3_result_int(ctx, 0);
    size_t i = 0;
    auto skipCurrency = [&] {
        for (std::string_view c : {"$", "€", "£", "¥"})
            if (s.substr(i).starts_with(c)) {
                i += c.size();
                return true;
            }
        return false;
    };
    const bool currency = skipCurrency();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!currency) skipCurrency();
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == ',' && !point) {
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D') && digits) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i == s.size()) return sqlite3_result_int(ctx, 0);
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    sqlite3_result_int(ctx, i == s.size() ? 1 : 0);
}

// STR(number[, length = 10[, decimals = 0]]): right-aligned; "*" * length when it does not fit.
void strFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    double x;
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        auto p = parseNumber(argText(argv[0]));
        if (!p) return conversionFailed(ctx, argv[0], "float");
        x = *p;
    } else {
        x = sqlite3_value_double(argv[0]);
    }
    const int64_t length = argc > 1 ? sqlite3_value_int64(argv[1]) : 10;
    int64_t decimals = argc > 2 ? std::clamp<int64_t>(sqlite3_value_int64(argv[2]), 0, 16) : 0;
    if (length < 1 || length > 8000) return sqlite3_result_null(ctx);
    const double scale = std::pow(10.0, static_cast<double>(decimals));
    x = roundHalfAway(x * scale) / scale;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimals), x);
    std::string s = buf;
    // Fewer decimals when only those fit; stars when not even the whole number does.
    while (static_cast<int64_t>(s.size()) > length && decimals > 0) {
        --decimals;
        const double sc = std::pow(10.0, static_cast<double>(decimals));
        std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimals), roundHalfAway(x * sc) / sc);
        s = buf;
    }
    if (static_cast<int64_t>(s.size()) > length) s = std::string(static_cast<size_t>(length), '*');
    resultText(ctx, std::string(static_cast<size_t>(length) - s.size(), ' ') + s);
}

}  // namespace kx::db::sqlite::fn
