// Server functions that build values from parts or pick one: QUOTENAME, ASCII, CHAR, CHOOSE, the
// ...FROMPARTS date builders, KX_SINGLE, the aggregate that makes a sub-query used as a value
// fail as the server's does when it gives more than one row, and KX_COUNT, the check of a count
// known only when the statement runs. Registered with the others by registerFunctions.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/db/sqlite/FunctionSupport.h"

namespace kx::db::sqlite::fn {
namespace {

// The characters 0x80 to 0x9F of the code page (Windows-1252); 0 where it has none.
constexpr UChar32 k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// CHAR(n): the character of code n in the code page; Null outside 0..255.
void charFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const int64_t n = sqlite3_value_int64(argv[0]);
    if (n < 0 || n > 255) return sqlite3_result_null(ctx);
    const UChar32 c = n >= 0x80 && n < 0xA0 && k80[n - 0x80] != 0 ? k80[n - 0x80] : static_cast<UChar32>(n);
    resultText(ctx, fromCodePoints({c}, 0, 1));
}

// QUOTENAME(s[, q]): s in brackets (a ] doubled) or in the quote character given ([, ], ", ', (,
// ), <, >, {, }, `); Null for any other quote and for text longer than 128 characters.
void quotenameFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const std::string_view s = argText(argv[0]);
    const std::string_view q = argc > 1 ? argText(argv[1]) : std::string_view("[");
    if (charCount(s) > 128 || q.size() != 1) return sqlite3_result_null(ctx);
    char open = q[0], close = q[0];
    switch (q[0]) {
        case '[': case ']': open = '['; close = ']'; break;
        case '(': case ')': open = '('; close = ')'; break;
        case '<': case '>': open = '<'; close = '>'; break;
        case '{': case '}': open = '{'; close = '}'; break;
        case '"': case '\'': case '`': break;
        default: return sqlite3_result_null(ctx);
    }
    std::string out(1, open);
    for (char c : s) {
        out += c;
        if (c == close) out += c;
    }
    out += close;
    resultText(ctx, out);
}

// ASCII(s): the code of the first character in the code page (Windows-1252 for Latin1_General);
// Null for an empty text. A character the code page does not hold is '?' (63), as the server
// converts it.
void asciiFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const std::vector<UChar32> cps = codePoints(argText(argv[0]));
    if (cps.empty()) return sqlite3_result_null(ctx);
    const UChar32 c = cps[0];
    int code = 63;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        code = static_cast<int>(c);
    } else {
        for (int i = 0; i < 32; ++i)
            if (k80[i] == c && c != 0) code = 0x80 + i;
    }
    sqlite3_result_int(ctx, code);
}

// CHOOSE(i, v1, v2, ...): the i-th value, Null when i is Null or outside the list (a fraction is
// cut to its whole part, as the server converts the index to int).
void chooseFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 2) return fail(ctx, hresult::kCommandText, "The choose function requires 2 or more arguments.");
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int64_t i = 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const auto n = parseInteger(trimTrailingBlanks(argText(argv[0])));
        if (!n) return conversionFailed(ctx, argv[0], "int");
        i = *n;
    } else {
        i = static_cast<int64_t>(sqlite3_value_double(argv[0]));
    }
    if (i < 1 || i >= argc) return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, argv[i]);
}

bool intArgs(sqlite3_context* ctx, int argc, sqlite3_value** argv, int64_t* out) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_TEXT) {
            const auto n = parseInteger(trimTrailingBlanks(argText(argv[i])));
            if (!n) {
                conversionFailed(ctx, argv[i], "int");
                return false;
            }
            out[i] = *n;
        } else {
            out[i] = sqlite3_value_int64(argv[i]);
        }
    }
    return true;
}

// DATEFROMPARTS(y, m, d), DATETIMEFROMPARTS(y, m, d, h, mi, s, ms),
// SMALLDATETIMEFROMPARTS(y, m, d, h, mi): Null when any part is Null, an error when the parts make
// no date of the type (milliseconds of a datetime must be what it keeps, rounded to 1/300 s).
template <int Kind>  // 0 date, 1 datetime, 2 smalldatetime
void fromPartsFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    int64_t p[7] = {0, 0, 0, 0, 0, 0, 0};
    if (!intArgs(ctx, argc, argv, p)) return;
    const char* type = Kind == 0 ? "date" : Kind == 1 ? "datetime" : "smalldatetime";
    auto bad = [&] {
        fail(ctx, hresult::kCantConvert,
             std::string("Cannot construct data type ") + type + ", some of the arguments have values which are not valid.");
    };
    if (p[0] < 1 || p[0] > 9999 || p[1] < 1 || p[1] > 12 || p[2] < 1 || p[2] > 31 ||
        !validParts(static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])))
        return bad();
    if (p[3] < 0 || p[3] > 23 || p[4] < 0 || p[4] > 59 || p[5] < 0 || p[5] > 59 || p[6] < 0 || p[6] > 999) return bad();
    const int64_t ms = ((p[3] * 60 + p[4]) * 60 + p[5]) * 1000 + p[6];
    ServerDate d = fromParts(static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]), ms);
    if (Kind == 1) {
        if (!inDateTimeRange(d)) return bad();
        d = roundToDateTime(d);
    }
    if (Kind == 2 && (p[0] < 1900 || p[0] > 2079 || (p[0] == 2079 && (p[1] > 6 || (p[1] == 6 && p[2] > 6)))))
        return bad();
    resultText(ctx, storedDateText(d));
}

// KX_SINGLE(x): the value of the one row of a sub-query used as a value, Null without rows; more
// than one row fails with the server's error 512.
struct Single {
    sqlite3_value* value;
    int64_t rows;
};

void singleStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, sizeof(Single)));
    if (!s) return sqlite3_result_error_nomem(ctx);
    if (++s->rows > 1)
        return fail(ctx, hresult::kCommandText,
                    "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, "
                    "<= , >, >= or when the subquery is used as an expression.");
    s->value = sqlite3_value_dup(argv[0]);
}

void singleFinal(sqlite3_context* ctx) {
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->value) return sqlite3_result_null(ctx);
    if (s->rows == 1) sqlite3_result_value(ctx, s->value);
    sqlite3_value_free(s->value);
    s->value = nullptr;
}

// KX_COUNT(n, kind): n unchanged, or the server's error for a count or offset it refuses, where the
// value is known only when the statement runs (a parameter, an expression): kind 0 the offset of
// LAG and LEAD, 1 a TOP count, 2 a TOP percent, 3 a FETCH count, 4 an OFFSET. The engine would take
// a negative offset of LAG as one of LEAD, and a negative LIMIT as none.
void countFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const double n = sqlite3_value_double(argv[0]);
    const char* refused = nullptr;
    switch (sqlite3_value_int(argv[1])) {
        case 0:
            if (n < 0) refused = "Offset parameter for Lag and Lead functions cannot be a negative value.";
            break;
        case 1:
            if (n < 0) refused = "A TOP N or FETCH rows count value may not be negative.";
            break;
        case 2:
            if (n < 0 || n > 100) refused = "Percent values must be between 0 and 100.";
            break;
        case 3:
            if (n <= 0) refused = "The number of rows provided for a FETCH clause must be greater then zero.";
            break;
        default:
            if (n < 0) refused = "The offset specified in a OFFSET clause may not be negative.";
            break;
    }
    if (refused) return fail(ctx, hresult::kCommandText, refused);
    sqlite3_result_value(ctx, argv[0]);
}

}  // namespace

void registerServerScalars(sqlite3* db) {
    struct Fn {
        const char* name;
        int args;
        Callback fn;
    };
    static const Fn kFns[] = {
        {"QUOTENAME", 1, quotenameFn},
        {"QUOTENAME", 2, quotenameFn},
        {"ASCII", 1, asciiFn},
        {"CHAR", 1, charFn},
        {"CHOOSE", -1, chooseFn},
        {"DATEFROMPARTS", 3, fromPartsFn<0>},
        {"DATETIMEFROMPARTS", 7, fromPartsFn<1>},
        {"SMALLDATETIMEFROMPARTS", 5, fromPartsFn<2>},
    };
    for (const Fn& f : kFns)
        if (sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.fn, nullptr,
                                       nullptr, nullptr) != SQLITE_OK)
            throw DbError(hresult::kFail, std::string("Cannot register the function ") + f.name + ".");
    if (sqlite3_create_function_v2(db, "KX_SINGLE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                   singleStep, singleFinal, nullptr) != SQLITE_OK)
        throw DbError(hresult::kFail, "Cannot register the function KX_SINGLE.");
    static const char kCountShown[] = "a count of TOP, OFFSET, FETCH, LAG or LEAD";
    if (sqlite3_create_function_v2(db, "KX_COUNT", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   const_cast<char*>(kCountShown), countFn, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(hresult::kFail, "Cannot register the function KX_COUNT.");
}

}  // namespace kx::db::sqlite::fn
