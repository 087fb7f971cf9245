// The helpers of exact and overflow-checked arithmetic, and ROUND.
#include "platform/db/sqlite/FunctionSupport.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <new>

#include "platform/base/AutomationError.h"
#include "platform/db/StoredDate.h"

namespace kx::db::sqlite::fn {

// ---- functions added for scripts written against the server ------------------------------------

// x / y: y unchanged, or the server's error when it is zero.
void divisorFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int t = sqlite3_value_type(argv[0]);
    if ((t == SQLITE_INTEGER && sqlite3_value_int64(argv[0]) == 0) ||
        (t == SQLITE_FLOAT && sqlite3_value_double(argv[0]) == 0.0) ||
        (t == SQLITE_TEXT && parseNumber(argText(argv[0])) == 0.0))
        return fail(ctx, hresult::kCommandText, "Divide by zero error encountered.");
    sqlite3_result_value(ctx, argv[0]);
}

// KX_INT(x): the result of int arithmetic, which the server keeps in 32 bits.
void intFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int t = sqlite3_value_type(argv[0]);
    if ((t == SQLITE_INTEGER && (sqlite3_value_int64(argv[0]) < INT32_MIN || sqlite3_value_int64(argv[0]) > INT32_MAX)) ||
        (t == SQLITE_FLOAT && std::fabs(sqlite3_value_double(argv[0])) > 2147483648.0))
        return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type int.");
    sqlite3_result_value(ctx, argv[0]);
}

// KX_REAL(x): a value of the server's real (float(24)), which keeps single precision: the result
// of real arithmetic, a value stored in a real column or compared with one. A text that is no
// number passes as it is (the conversions that refuse it are made elsewhere).
void realFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int t = sqlite3_value_type(argv[0]);
    double x;
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        x = sqlite3_value_double(argv[0]);
    } else if (t == SQLITE_TEXT) {
        const auto p = parseNumber(argText(argv[0]));
        if (!p) return sqlite3_result_value(ctx, argv[0]);
        x = *p;
    } else {
        return sqlite3_result_value(ctx, argv[0]);
    }
    if (std::fabs(x) > static_cast<double>(FLT_MAX))
        return fail(ctx, hresult::kCantConvert, "Arithmetic overflow error converting expression to data type real.");
    sqlite3_result_double(ctx, static_cast<double>(static_cast<float>(x)));
}

// KX_SMALLINT(x) and KX_TINYINT(x): the result of smallint and tinyint arithmetic, which the
// server keeps in the operands' type (tinyint unsigned, 0 to 255).
template <int64_t Low, int64_t High>
void narrowIntFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int t = sqlite3_value_type(argv[0]);
    const double d = sqlite3_value_double(argv[0]);
    if ((t == SQLITE_INTEGER && (sqlite3_value_int64(argv[0]) < Low || sqlite3_value_int64(argv[0]) > High)) ||
        (t == SQLITE_FLOAT && (d < static_cast<double>(Low) || d >= static_cast<double>(High) + 1.0)))
        return fail(ctx, hresult::kCommandText, std::string("Arithmetic overflow error converting expression to data type ") +
                                                    (Low == 0 ? "tinyint." : "smallint."));
    sqlite3_result_value(ctx, argv[0]);
}
template void narrowIntFn<0, 255>(sqlite3_context*, int, sqlite3_value**);
template void narrowIntFn<-32768, 32767>(sqlite3_context*, int, sqlite3_value**);

// SQRT, ASIN, ACOS, LOG10, EXP, LOG (as KX_LOG), POWER as the server computes them: an argument outside the
// function's domain fails instead of giving Null or a non-number.
namespace {
void floatResult(sqlite3_context* ctx, double r) {
    if (std::isnan(r)) return fail(ctx, hresult::kCommandText, "An invalid floating point operation occurred.");
    if (std::isinf(r)) return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type float.");
    sqlite3_result_double(ctx, r);
}
}  // namespace

template <int Kind>
void mathFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_TEXT && !parseNumber(argText(argv[0]))) return conversionFailed(ctx, argv[0], "float");
    const double x = t == SQLITE_TEXT ? *parseNumber(argText(argv[0])) : sqlite3_value_double(argv[0]);
    switch (Kind) {
        case 0: return x < 0 ? floatResult(ctx, NAN) : floatResult(ctx, std::sqrt(x));
        case 1: return x < -1 || x > 1 ? floatResult(ctx, NAN) : floatResult(ctx, std::asin(x));
        case 2: return x < -1 || x > 1 ? floatResult(ctx, NAN) : floatResult(ctx, std::acos(x));
        case 3: return x <= 0 ? floatResult(ctx, NAN) : floatResult(ctx, std::log10(x));
        case 5: {  // LOG(x[, base]): natural unless a base is given
            if (x <= 0) return floatResult(ctx, NAN);
            if (argc < 2) return floatResult(ctx, std::log(x));
            const std::optional<double> base = sqlite3_value_type(argv[1]) == SQLITE_TEXT ? parseNumber(argText(argv[1]))
                                                                                          : sqlite3_value_double(argv[1]);
            if (!base) return conversionFailed(ctx, argv[1], "float");
            if (*base <= 0 || *base == 1) return floatResult(ctx, NAN);
            return floatResult(ctx, std::log(x) / std::log(*base));
        }
        default: return floatResult(ctx, std::exp(x));
    }
}
template void mathFn<0>(sqlite3_context*, int, sqlite3_value**);
template void mathFn<1>(sqlite3_context*, int, sqlite3_value**);
template void mathFn<2>(sqlite3_context*, int, sqlite3_value**);
template void mathFn<3>(sqlite3_context*, int, sqlite3_value**);
template void mathFn<4>(sqlite3_context*, int, sqlite3_value**);
template void mathFn<5>(sqlite3_context*, int, sqlite3_value**);

// KX_FITS(x, digits): x unchanged, or the server's overflow when its integral part has more
// digits than its decimal type holds.
void fitsFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        const double x = std::fabs(sqlite3_value_double(argv[0]));
        if (x >= std::pow(10.0, sqlite3_value_int(argv[1])))
            return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type numeric.");
    }
    sqlite3_result_value(ctx, argv[0]);
}

// ABS: as the engine's, but the smallest bigint fails as on the server.
void absFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            return sqlite3_result_null(ctx);
        case SQLITE_INTEGER: {
            const int64_t x = sqlite3_value_int64(argv[0]);
            if (x == INT64_MIN)
                return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type bigint.");
            return sqlite3_result_int64(ctx, x < 0 ? -x : x);
        }
        case SQLITE_TEXT:
            if (auto i = parseInteger(argText(argv[0])); i && *i != INT64_MIN) return sqlite3_result_int64(ctx, *i < 0 ? -*i : *i);
            if (auto d = parseNumber(argText(argv[0]))) return sqlite3_result_double(ctx, std::fabs(*d));
            return conversionFailed(ctx, argv[0], "float");
        default:
            return sqlite3_result_double(ctx, std::fabs(sqlite3_value_double(argv[0])));
    }
}

// KX_XOR(a, b): the ^ operator of two integers.
void xorFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    int64_t x[2];
    for (int k = 0; k < 2; ++k) {
        if (sqlite3_value_type(argv[k]) == SQLITE_INTEGER) {
            x[k] = sqlite3_value_int64(argv[k]);
        } else if (auto p = sqlite3_value_type(argv[k]) == SQLITE_TEXT ? parseInteger(argText(argv[k])) : std::nullopt) {
            x[k] = *p;
        } else {
            return fail(ctx, hresult::kCommandText, "The data types of the operands are incompatible in the '^' operator.");
        }
    }
    sqlite3_result_int64(ctx, x[0] ^ x[1]);
}

// FLOOR and CEILING: an integer stays itself; any other number gives a whole number without a
// negative zero (the server's exact types have none: CEILING(-0.5) is 0).
template <bool Up>
void wholeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            return sqlite3_result_null(ctx);
        case SQLITE_INTEGER:
            return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        default: {
            std::optional<double> d;
            if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
                if (auto i = parseInteger(argText(argv[0]))) return sqlite3_result_int64(ctx, *i);
                d = parseNumber(argText(argv[0]));
                if (!d) return conversionFailed(ctx, argv[0], "float");
            } else {
                d = sqlite3_value_double(argv[0]);
            }
            const double r = Up ? std::ceil(*d) : std::floor(*d);
            return sqlite3_result_double(ctx, r == 0 ? 0.0 : r);
        }
    }
}
template void wholeFn<true>(sqlite3_context*, int, sqlite3_value**);
template void wholeFn<false>(sqlite3_context*, int, sqlite3_value**);

// KX_POWER(x, y, type): x to the power y in the type of x, as the server gives it: an integer
// truncated toward zero and checked for its range, a decimal rounded to the scale of x.
void powerFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    auto number = [&](sqlite3_value* v) -> std::optional<double> {
        if (sqlite3_value_type(v) == SQLITE_TEXT) return parseNumber(argText(v));
        return sqlite3_value_double(v);
    };
    const std::optional<double> x = number(argv[0]), y = number(argv[1]);
    if (!x || !y) return conversionFailed(ctx, !x ? argv[0] : argv[1], "float");
    const double r = std::pow(*x, *y);
    if (std::isnan(r)) return fail(ctx, hresult::kCommandText, "An invalid floating point operation occurred.");
    const std::string type(argText(argv[2]));
    auto overflow = [&](const std::string& name) {
        fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type " + name + ".");
    };
    if (type == "int" || type == "bigint" || type == "smallint" || type == "tinyint") {
        const double limit = type == "bigint" ? 9223372036854775808.0 : type == "int" ? 2147483648.0
                             : type == "smallint" ? 32768.0 : 256.0;
        const double low = type == "tinyint" ? 0.0 : -limit;
        const double v = std::trunc(r);
        if (!(v >= low && v < limit)) return overflow(type);
        if (type == "bigint" && std::fabs(v) > 9007199254740992.0) return fail(ctx, hresult::kCommandText, kTooManyDigits);
        return sqlite3_result_int64(ctx, static_cast<int64_t>(v));
    }
    if (type.rfind("numeric(", 0) == 0 || type.rfind("decimal(", 0) == 0 || type == "money") {
        const size_t comma = type.find(',');
        const int scale = type == "money" ? 4 : comma == std::string::npos ? 0 : std::atoi(type.c_str() + comma + 1);
        if (std::isinf(r)) return overflow("numeric");
        const std::optional<ExactDecimal> d = ExactDecimal::fromDouble(r);
        if (!d) return overflow("numeric");
        if (d->integerDigits() + scale > ExactDecimal::kDoubleDigits) return fail(ctx, hresult::kCommandText, kTooManyDigits);
        return resultDecimal(ctx, *d->rescaled(scale, false));
    }
    floatResult(ctx, r);
}

// a - b where a date takes part: a date less days, or the distance of two dates as a datetime
// (days since 1900-01-01), as the server subtracts them.
void subFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto asDate = [](sqlite3_value* v) -> std::optional<ServerDate> {
        if (sqlite3_value_type(v) == SQLITE_TEXT) return readStoredDate(argText(v));
        return argDate(v);
    };
    auto a = asDate(argv[0]), b = asDate(argv[1]);
    if (!a || !b)
        return fail(ctx, hresult::kCommandText, "Operand type clash: the operands of the subtract operator are incompatible.");
    const ServerDate r = roundToDateTime(fromDays(a->day - b->day, a->ms - b->ms));
    if (!inDateTimeRange(r))
        return fail(ctx, hresult::kCantConvert, "Arithmetic overflow error converting expression to data type datetime.");
    resultText(ctx, storedDateText(r));
}

// KX_DEC(a, 'op', b, scale): a op b of the server's decimal and money arithmetic, computed exactly
// and given the scale of the server's result type (sums, differences and products rounded, quotients
// truncated, as the server does).
void decimalFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const std::string_view o = argText(argv[1]);
    const ExactDecimal::Op op = o == "+"   ? ExactDecimal::Op::Add
                                : o == "-" ? ExactDecimal::Op::Subtract
                                : o == "*" ? ExactDecimal::Op::Multiply
                                : o == "/" ? ExactDecimal::Op::Divide
                                           : ExactDecimal::Op::Modulo;
    const std::optional<ExactDecimal> a = argDecimal(argv[0]), b = argDecimal(argv[2]);
    if (!a || !b) return fail(ctx, hresult::kCantConvert, "Error converting data type varchar to numeric.");
    if ((op == ExactDecimal::Op::Divide || op == ExactDecimal::Op::Modulo) && b->isZero())
        return fail(ctx, hresult::kCommandText, "Divide by zero error encountered.");
    const int scale = std::clamp(sqlite3_value_int(argv[3]), 0, ExactDecimal::kMaxDigits);
    const std::optional<ExactDecimal> r = ExactDecimal::apply(*a, op, *b, scale);
    if (!r)
        return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type numeric.");
    resultDecimal(ctx, *r);
}

// KX_EXACT(x, scale[, truncate]): an aggregate's decimal result (computed by the engine in binary
// floating point) at the scale of the server's result type. Refused when its digits down to that
// scale are more than a double tells apart.
void exactFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
    const int scale = std::clamp(sqlite3_value_int(argv[1]), 0, ExactDecimal::kMaxDigits);
    const bool truncate = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    const std::optional<ExactDecimal> d = ExactDecimal::fromDouble(sqlite3_value_double(argv[0]));
    if (!d) return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type numeric.");
    if (d->integerDigits() + scale > ExactDecimal::kDoubleDigits) return fail(ctx, hresult::kCommandText, kTooManyDigits);
    resultDecimal(ctx, *d->rescaled(scale, truncate));
}

// ---- exact sums and averages ------------------------------------------------------------------
// KX_SUM(x) and KX_AVG(x, scale): SUM and AVG of decimal and money values, added exactly (the
// engine's own sum adds doubles, whose error grows with the rows). Also window functions.

struct ExactSum {
    bool ready;
    ExactDecimal total;
    int64_t count;
    int scale;      // KX_AVG: the places of the average
    bool overflow;  // beyond 38 digits
};

// The state in the engine's aggregate memory, which is aligned for 8 bytes only: placed at the next
// address that suits the 128-bit total.
ExactSum* sumState(sqlite3_context* ctx, bool create = true) {
    void* raw = sqlite3_aggregate_context(ctx, create ? static_cast<int>(sizeof(ExactSum) + alignof(ExactSum)) : 0);
    if (!raw) return nullptr;
    const auto at = (reinterpret_cast<uintptr_t>(raw) + alignof(ExactSum) - 1) & ~(uintptr_t{alignof(ExactSum)} - 1);
    auto* s = reinterpret_cast<ExactSum*>(at);
    if (!s->ready) {
        if (!create) return nullptr;
        new (s) ExactSum{true, ExactDecimal(), 0, 0, false};
    }
    return s;
}

void sumAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv, ExactDecimal::Op op) {
    ExactSum* s = sumState(ctx);
    if (!s) return sqlite3_result_error_nomem(ctx);
    if (argc > 1) s->scale = std::clamp(sqlite3_value_int(argv[1]), 0, ExactDecimal::kMaxDigits);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    const std::optional<ExactDecimal> d = argDecimal(argv[0]);
    if (!d) return fail(ctx, hresult::kCantConvert, "Error converting data type varchar to numeric.");
    s->count += op == ExactDecimal::Op::Add ? 1 : -1;
    if (s->overflow) return;
    const std::optional<ExactDecimal> t = ExactDecimal::apply(s->total, op, *d, std::max(s->total.scale(), d->scale()));
    if (t)
        s->total = *t;
    else
        s->overflow = true;
}

void sumStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) { sumAdd(ctx, argc, argv, ExactDecimal::Op::Add); }
void sumInverse(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    sumAdd(ctx, argc, argv, ExactDecimal::Op::Subtract);
}

template <bool Average>
void sumValue(sqlite3_context* ctx) {
    const ExactSum* s = sumState(ctx, false);
    if (!s || s->count == 0) return sqlite3_result_null(ctx);
    if (s->overflow)
        return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type numeric.");
    if (!Average) return resultDecimal(ctx, s->total);
    const std::optional<ExactDecimal> avg =
        ExactDecimal::apply(s->total, ExactDecimal::Op::Divide, ExactDecimal::fromInteger(s->count), s->scale);
    if (!avg)
        return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type numeric.");
    resultDecimal(ctx, *avg);
}

// KX_BIGINT(x): the result of bigint arithmetic. The engine turns an integer result beyond 64 bits
// into a double; the server fails.
void bigintFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT && !(std::fabs(sqlite3_value_double(argv[0])) < 9223372036854775807.0))
        return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type bigint.");
    sqlite3_result_value(ctx, argv[0]);
}

// ROUND(x, n[, truncate]): half away from zero; a negative n rounds left of the point.
void roundFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const int64_t n = std::clamp<int64_t>(sqlite3_value_int64(argv[1]), -38, 38);
    const bool truncate = argc > 2 && sqlite3_value_int64(argv[2]) != 0;
    sqlite3_value* v = argv[0];
    int t = sqlite3_value_type(v);
    if (t == SQLITE_TEXT) {
        if (auto p = parseInteger(argText(v))) {
            if (n >= 0) return sqlite3_result_int64(ctx, *p);
            t = SQLITE_INTEGER;
        } else if (!parseNumber(argText(v))) {
            return conversionFailed(ctx, v, "float");
        } else {
            t = SQLITE_FLOAT;
        }
    }
    if (t == SQLITE_INTEGER) {
        const int64_t x = sqlite3_value_type(v) == SQLITE_TEXT ? *parseInteger(argText(v)) : sqlite3_value_int64(v);
        if (n >= 0) return sqlite3_result_int64(ctx, x);
        if (n < -18) return sqlite3_result_int64(ctx, 0);
        int64_t p = 1;
        for (int64_t k = 0; k < -n; ++k) p *= 10;
        int64_t q = x / p, rem = x % p;
        if (!truncate && (rem >= 0 ? rem : -rem) * 2 >= p) q += x < 0 ? -1 : 1;
        int64_t r;
        if (__builtin_mul_overflow(q, p, &r))
            return fail(ctx, hresult::kCommandText, "Arithmetic overflow error converting expression to data type int.");
        return sqlite3_result_int64(ctx, r);
    }
    const double x = t == SQLITE_TEXT ? *parseNumber(argText(v)) : sqlite3_value_double(v);
    const double scale = std::pow(10.0, static_cast<double>(n));
    const double y = x * scale;
    const double r = (truncate ? std::trunc(y) : roundHalfAway(y)) / scale;
    sqlite3_result_double(ctx, r);
}

template void sumValue<false>(sqlite3_context*);
template void sumValue<true>(sqlite3_context*);

}  // namespace kx::db::sqlite::fn
