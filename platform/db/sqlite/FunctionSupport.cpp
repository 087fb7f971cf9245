// Helpers shared by the server functions of the embedded driver.
#include "platform/db/sqlite/FunctionSupport.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AutomationError.h"
#include "platform/db/StoredDate.h"
#include "platform/db/sqlite/CommandClock.h"
#include "platform/os/Clock.h"

namespace kx::db::sqlite::fn {

// ---- helpers ----------------------------------------------------------------------------------

std::string_view argText(sqlite3_value* v) {
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

std::string_view argBytes(sqlite3_value* v) {
    const void* p = sqlite3_value_blob(v);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

namespace {
thread_local int attemptDepth = 0;  // inside KX_TRY_CONVERT: a failed conversion gives Null
}

void attemptConversion(sqlite3_context* ctx, int argc, sqlite3_value** argv,
                       void (*convert)(sqlite3_context*, int, sqlite3_value**)) {
    ++attemptDepth;
    convert(ctx, argc, argv);
    --attemptDepth;
}

void conversionFails(sqlite3_context* ctx, int32_t number, const std::string& message) {
    if (attemptDepth > 0) return sqlite3_result_null(ctx);
    fail(ctx, number, message);
}

void fail(sqlite3_context* ctx, int32_t number, const std::string& message) {
    if (attemptDepth > 0 && number == hresult::kCantConvert) return sqlite3_result_null(ctx);
    char head[16];
    std::snprintf(head, sizeof head, "%s%08X:", kErrorMarker, static_cast<uint32_t>(number));
    std::string m = head + message;
    if (const auto* shown = static_cast<const char*>(sqlite3_user_data(ctx))) {
        m += kFunctionMark;
        m += shown;
    }
    sqlite3_result_error(ctx, m.c_str(), static_cast<int>(m.size()));
}

void resultText(sqlite3_context* ctx, const std::string& s) {
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Whether a value of n bytes would pass the connection's length limit; when not, the call fails
// as the engine's own functions do, before the value is built (a restricted connection's limit
// keeps a few arguments from taking the process's memory).
bool fitsLengthLimit(sqlite3_context* ctx, size_t n) {
    const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    if (n <= static_cast<size_t>(limit)) return true;
    sqlite3_result_error_toobig(ctx);
    return false;
}

bool Budget::checkClock() {
    if (!over_ && CommandDeadline::passed()) {
        over_ = true;
        if (ctx_) fail(ctx_, hresult::kTimeout, "Query timeout expired");
    }
    return over_;
}

// Code points of UTF-8 text (malformed bytes become U+FFFD).
std::vector<UChar32> codePoints(std::string_view s) {
    std::vector<UChar32> out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}

// Byte offset of the character with 0-based index `chars` (clamped to the end).
size_t byteOffset(std::string_view s, int64_t chars) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    for (int64_t k = 0; k < chars && i < n; ++k) U8_FWD_1(p, i, n);
    return static_cast<size_t>(i);
}

int64_t charCount(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    int64_t count = 0;
    while (i < n) {
        U8_FWD_1(p, i, n);
        ++count;
    }
    return count;
}

std::string_view trimTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

UChar32 foldChar(UChar32 c) {
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

// The thread's clock (platform/os), so that tests and the rest of the system agree on "now".
// An automation date as the server's datetime keeps it (1/300 s).
ServerDate serverDateOf(double serial) {
    const double whole = std::trunc(serial);
    const double frac = std::fabs(serial - whole);
    return roundToDateTime(fromDays(static_cast<int64_t>(whole) - 2, std::llround(frac * 86400000.0)));
}

std::string nowText() {
    return storedDateText(serverDateOf(kx::os::now()));
}

// ---- numbers and conversions -------------------------------------------------------------------

std::optional<double> parseNumber(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    std::string tmp(s);
    char* end = nullptr;
    double v = std::strtod(tmp.c_str(), &end);
    // Beyond the range of a float (1e400) is no number either, as on the server.
    if (end != tmp.c_str() + tmp.size() || tmp.find_first_of("xXnN") != std::string::npos || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int64_t> parseInteger(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size() || s.size() > 20) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
    // Beyond 64 bits: no integer here (strtoll would give the nearest end of the range).
    errno = 0;
    const long long x = std::strtoll(std::string(s).c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return x;
}

bool blankText(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

// Rounds half away from zero, forgiving the binary error of a decimal that ends in 5 (2.675).
double roundHalfAway(double y) {
    const double a = std::fabs(y);
    double f = std::floor(a);
    if (a - f >= 0.5 - 1e-14 * std::max(1.0, a)) f += 1;
    return std::copysign(f, y);
}

std::string numberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::string valueText(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_FLOAT) return numberText(sqlite3_value_double(v));
    return std::string(argText(v));
}

// A text that does not convert fails with the server's message for the target type (245 quoting
// the text for integers and bit, 8114 for float and decimal, 235 for money). Under row rights the
// connection replaces every function's message by one that names no value.
void conversionFailed(sqlite3_context* ctx, sqlite3_value* v, std::string_view type, std::string_view source) {
    if (v && sqlite3_value_type(v) == SQLITE_TEXT) {
        const bool unicode = source.starts_with("nvarchar") || source.starts_with("nchar") || source.starts_with("ntext");
        const std::string kind = unicode ? "nvarchar" : "varchar";
        if (type == "int" || type == "bigint" || type == "smallint" || type == "tinyint" || type == "bit")
            return fail(ctx, hresult::kCantConvert,
                        "Conversion failed when converting the " + kind + " value '" + std::string(argText(v)) +
                            "' to data type " + std::string(type) + ".");
        if (type == "float" || type == "real" || type == "decimal" || type == "numeric")
            return fail(ctx, hresult::kCantConvert,
                        "Error converting data type " + kind + " to " + std::string(type == "real" ? "real" : type == "float" ? "float" : "numeric") + ".");
        if (type == "money" || type == "smallmoney")
            return fail(ctx, hresult::kCantConvert, "Cannot convert a char value to money. The char value has incorrect syntax.");
    }
    fail(ctx, hresult::kCantConvert, "Conversion failed when converting a value to data type " + std::string(type) + ".");
}

bool isBracedGuid(std::string_view s) {
    if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// A decimal value that needs more significant digits than the engine's doubles give back is
// refused: the server would answer with all of them.
const char* const kTooManyDigits =
    "The decimal value needs more than 15 significant digits, which the embedded database does not hold exactly.";

// A number argument as the exact decimal it stands for: integers as they are, doubles as the decimal
// of 15 significant digits they were made from (decimal and money values are stored so), text read
// digit for digit.
std::optional<ExactDecimal> argDecimal(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return ExactDecimal::fromInteger(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return ExactDecimal::fromDouble(sqlite3_value_double(v));
        case SQLITE_TEXT:
            return ExactDecimal::fromText(argText(v));
        default:
            return std::nullopt;
    }
}

// The result of an exact computation: an integer at scale 0, else the nearest double (which gives the
// decimal back, as it has at most 15 significant digits).
void resultDecimal(sqlite3_context* ctx, const ExactDecimal& d) {
    if (d.significantDigits() > ExactDecimal::kDoubleDigits) return fail(ctx, hresult::kCommandText, kTooManyDigits);
    if (d.isInteger()) return sqlite3_result_int64(ctx, d.toInteger());
    sqlite3_result_double(ctx, d.toDouble());
}

// ---- dates ------------------------------------------------------------------------------------------
// Date arguments arrive in the stored form (literals of the command text were read under the
// login's rules by the rewrite) or as numbers of days since 1900-01-01.

std::optional<ServerDate> argDate(sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_INTEGER) return fromDays(sqlite3_value_int64(v), 0);
    if (t == SQLITE_FLOAT) {
        const double x = sqlite3_value_double(v);
        if (!std::isfinite(x) || std::fabs(x) > 3e6) return std::nullopt;
        const double whole = std::floor(x);
        return roundToDateTime(fromDays(static_cast<int64_t>(whole), std::llround((x - whole) * 86400000.0)));
    }
    return readStoredDate(argText(v));
}

void badDate(sqlite3_context* ctx) {
    fail(ctx, hresult::kCantConvert, "Conversion failed when converting date and/or time from character string.");
}

std::string fromCodePoints(const std::vector<UChar32>& cps, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < cps.size(); ++i) {
        char buf[4];
        int32_t n = 0;
        UBool err = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, cps[i], err);
        if (!err) out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace kx::db::sqlite::fn

namespace kx::db::sqlite {

namespace {
thread_local std::optional<Clock::time_point> tDeadline;
}  // namespace

CommandDeadline::CommandDeadline(std::optional<Clock::time_point> at) : previous_(tDeadline) {
    if (!previous_ || (at && *at < *previous_)) tDeadline = at;
}
CommandDeadline::~CommandDeadline() {
    tDeadline = previous_;
}
bool CommandDeadline::passed() {
    return tDeadline && Clock::now() >= *tDeadline;
}

}  // namespace kx::db::sqlite
