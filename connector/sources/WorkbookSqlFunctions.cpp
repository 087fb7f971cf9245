/*
 * Registers on an SQLite connection one variadic function, KXJ, that evaluates BASIC-style
 * operators and functions by name, along with First, Last and single-row aggregates, a BASIC LIKE
 * and a text collation. For each KXJ call, kxj reads the name and a string of type letters. It
 * converts each further SQLite value to a Variant by its letter in argument, dispatches through
 * call, and writes the Variant back in result. Dates cross the boundary as stored-date text in
 * both directions, so one call's date output reads back as a date. Errors come back as SQLite
 * error texts that begin with "KX#" and the error number in hex. findWbFunction looks names up in
 * kFunctions without regard to case.
 */
#include "connector/sources/WorkbookSqlFunctions.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/automation/Conversions.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Variant.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/db/StoredDate.h"
#include "platform/text/DateText.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::connector::sources_detail {

namespace a = kx::automation;
using a::Variant;
using kx::automation::dateSerial;
using kx::automation::timeSerial;

namespace {

// Names are upper case and have no $ suffix, because findWbFunction upper-cases the name it is
// given and drops one trailing $ before comparing. The table is searched in order, and the first
// entry of the same length and letters wins.
constexpr WbFunction kFunctions[] = {
    // Text
    {"MID", 2, 3, 'S'},
    {"LEFT", 2, 2, 'S'},
    {"RIGHT", 2, 2, 'S'},
    {"LEN", 1, 1, 'L'},
    {"INSTR", 2, 4, 'L'},
    {"UCASE", 1, 1, 'S'},
    {"LCASE", 1, 1, 'S'},
    {"TRIM", 1, 1, 'S'},
    {"LTRIM", 1, 1, 'S'},
    {"RTRIM", 1, 1, 'S'},
    {"SPACE", 1, 1, 'S'},
    {"STRING", 2, 2, 'S'},
    {"ASC", 1, 1, 'L'},
    {"CHR", 1, 1, 'S'},
    {"STRCOMP", 2, 3, 'L'},
    {"STR", 1, 1, 'S'},
    {"HEX", 1, 1, 'S'},
    {"OCT", 1, 1, 'S'},
    {"FORMAT", 1, 2, 'S'},
    // Conversions
    {"CSTR", 1, 1, 'S'},
    {"CLNG", 1, 1, 'L'},
    {"CINT", 1, 1, 'L'},
    {"CBYTE", 1, 1, 'L'},
    {"CDBL", 1, 1, 'N'},
    {"CSNG", 1, 1, 'N'},
    {"CCUR", 1, 1, 'N'},
    {"CDATE", 1, 1, 'D'},
    {"CVDATE", 1, 1, 'D'},
    {"CBOOL", 1, 1, 'B'},
    {"CVAR", 1, 1, '1'},
    {"VAL", 1, 1, 'N'},
    {"ISNUMERIC", 1, 1, 'B'},
    {"ISDATE", 1, 1, 'B'},
    // Numbers
    {"INT", 1, 1, '1'},
    {"FIX", 1, 1, '1'},
    {"ABS", 1, 1, '1'},
    {"SGN", 1, 1, 'L'},
    {"SQR", 1, 1, 'N'},
    {"EXP", 1, 1, 'N'},
    {"LOG", 1, 1, 'N'},
    {"SIN", 1, 1, 'N'},
    {"COS", 1, 1, 'N'},
    {"TAN", 1, 1, 'N'},
    {"ATN", 1, 1, 'N'},
    // Dates
    {"DATESERIAL", 3, 3, 'D'},
    {"TIMESERIAL", 3, 3, 'D'},
    {"DATEVALUE", 1, 1, 'D'},
    {"TIMEVALUE", 1, 1, 'D'},
    {"DATEADD", 3, 3, 'D'},
    {"DATEDIFF", 3, 5, 'L'},
    {"DATEPART", 2, 4, 'L'},
    {"YEAR", 1, 1, 'L'},
    {"MONTH", 1, 1, 'L'},
    {"DAY", 1, 1, 'L'},
    {"HOUR", 1, 1, 'L'},
    {"MINUTE", 1, 1, 'L'},
    {"SECOND", 1, 1, 'L'},
    {"WEEKDAY", 1, 2, 'L'},
    {"NOW", 0, 0, 'D'},
    {"DATE", 0, 0, 'D'},
    {"TIME", 0, 0, 'D'},
    // Worked out by the translation itself (conditions and Null tests).
    {"IIF", 3, 3, '*'},
    {"SWITCH", 2, 64, '*'},
    {"CHOOSE", 2, 64, '*'},
    {"ISNULL", 1, 1, 'B'},
};

// Used wherever a text has to be read as a number or a date and cannot be; the error carries this
// provider-style text and number.
[[noreturn]] void mismatch() {
    throw a::AutomationError(static_cast<int32_t>(0x80040E07u), "",
                             "Data type mismatch in criteria expression.");
}

// Null storage gives Null whatever the letter is. 'D' reads text as a stored date, keeps text that
// does not parse as text (dateArg judges it later), and takes numbers as date serials. In the
// default branch, integers that fit 32 bits become Long and larger ones become Double, so
// 3000000000 arrives as 3e9.
Variant argument(sqlite3_value* v, char type) {
    const int storage = sqlite3_value_type(v);
    if (storage == SQLITE_NULL) return Variant::null();
    // Copies by SQLite's byte count rather than stopping at the first NUL.
    auto textOf = [&] {
        return std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                           static_cast<size_t>(sqlite3_value_bytes(v)));
    };
    switch (type) {
        case 'D':
            if (storage == SQLITE_TEXT) {
                if (auto d = kx::db::parseStoredDate(textOf())) return Variant::date(*d);
                return Variant(textOf());
            }
            return Variant::date(sqlite3_value_double(v));
        case 'B':
            return Variant(storage == SQLITE_TEXT ? Variant(textOf()).toBool()
                                                  : sqlite3_value_double(v) != 0);
        case 'S':
            return Variant(textOf());
        default:
            if (storage == SQLITE_INTEGER) {
                const int64_t i = sqlite3_value_int64(v);
                if (i >= INT32_MIN && i <= INT32_MAX) return Variant(static_cast<int32_t>(i));
                return Variant(static_cast<double>(i));
            }
            if (storage == SQLITE_FLOAT) return Variant(sqlite3_value_double(v));
            return Variant(textOf());
    }
}

// Byte, Integer and Long go out as SQLite integers. Every other kind not listed goes out as a
// double. SQLITE_TRANSIENT makes SQLite copy the text, because the string is local or belongs to
// the Variant.
void result(sqlite3_context* ctx, const Variant& v) {
    switch (v.type()) {
        case a::vbNull:
        case a::vbEmpty:
            sqlite3_result_null(ctx);
            return;
        case a::vbBoolean:
            // True is written as -1, as BASIC writes it, and logic's OR tests for exactly -1.
            sqlite3_result_int(ctx, v.toBool() ? -1 : 0);
            return;
        case a::vbDate: {
            // Written in the stored-date form that argument parses for 'D', so a date returned
            // here is read back as a date.
            const std::string s = kx::db::formatStoredDate(v.toDate());
            sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            return;
        }
        case a::vbString: {
            const std::string& s = v.stringRef();
            sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            return;
        }
        case a::vbByte:
        case a::vbInteger:
        case a::vbLong:
            sqlite3_result_int64(ctx, v.toLong());
            return;
        default:
            sqlite3_result_double(ctx, v.toDouble());
    }
}

bool isDate(const Variant& v) {
    return v.type() == a::vbDate;
}

// A number for arithmetic: texts are read as CDbl reads them; a text that is none is a mismatch.
double number(const Variant& v) {
    if (v.isString() && !a::IsNumeric(v)) mismatch();
    return v.toDouble();
}

// Whole numbers for \ and Mod, rounded as CLng rounds.
int64_t whole(const Variant& v) {
    // nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    const double d = std::nearbyint(number(v));
    // Values outside the open range, and NaN (for which both comparisons are false), raise runtime
    // error 6.
    if (!(d > -9.3e18 && d < 9.3e18)) throw a::AutomationError::runtime(6);
    return static_cast<int64_t>(d);
}

Variant numberResult(double d) {
    // Infinite or NaN results, such as 1e308 * 10, raise runtime error 6 instead of being
    // returned.
    if (!std::isfinite(d)) throw a::AutomationError::runtime(6);
    return Variant(d);
}

Variant dateResult(double serial) {
    // Serials outside the open interval raise runtime error 6. NaN fails both tests and raises it
    // too.
    if (!(serial > -657435.0 && serial < 2958466.0)) throw a::AutomationError::runtime(6);
    return Variant::date(serial);
}

// And, Or, Xor and Not on truth values (and on whole numbers bit by bit), Null as BASIC treats it.
Variant logic(std::string_view op, const Variant& x, const Variant& y) {
    // Complements the Long bit by bit: Not 0 gives -1, Not -1 gives 0, and Not 5 gives -6.
    if (op == "NOT") return x.isNull() ? Variant::null() : Variant(static_cast<int32_t>(~x.toLong()));
    const bool nx = x.isNull(), ny = y.isNull();
    if (op == "AND") {
        if (nx && ny) return Variant::null();
        if (nx || ny) {
            // With one Null, And gives 0 only when the other side is 0: Null And 0 is 0, while
            // Null And -1 is Null.
            const int32_t other = (nx ? y : x).toLong();
            return other == 0 ? Variant(int32_t{0}) : Variant::null();
        }
        return Variant(static_cast<int32_t>(x.toLong() & y.toLong()));
    }
    if (op == "OR") {
        if (nx && ny) return Variant::null();
        if (nx || ny) {
            // With one Null, Or gives -1 only when the other side is exactly -1. Null Or 1 is
            // Null, because 1 is not -1.
            const int32_t other = (nx ? y : x).toLong();
            return other == -1 ? Variant(int32_t{-1}) : Variant::null();
        }
        return Variant(static_cast<int32_t>(x.toLong() | y.toLong()));
    }
    // Xor has no short cut, so any Null makes the result Null.
    if (nx || ny) return Variant::null();  // XOR
    return Variant(static_cast<int32_t>(x.toLong() ^ y.toLong()));
}

// Chooses the formatter by the value's kind. The caller passes an empty format when none was given
// or it was Null.
Variant format(const Variant& v, const std::string& fmt) {
    if (v.isNull()) return Variant::null();
    if (isDate(v)) return Variant(text::formatDate(v.toDate(), fmt));
    if (v.type() == a::vbBoolean) return Variant(text::formatBoolean(v.toBool(), fmt));
    if (v.isString()) return Variant(text::formatString(v.stringRef(), fmt));
    return Variant(text::formatNumber(v.toDouble(), fmt));
}

// Gives the default when argument i is absent or Null; STRCOMP with two arguments, for example,
// compares in mode 0.
int intArg(const std::vector<Variant>& args, size_t i, int dflt) {
    return i < args.size() && !args[i].isNull() ? args[i].toLong() : dflt;
}

double dateArg(const Variant& v) {
    // Text is accepted only when IsDate accepts it. Numbers and dates go straight to toDate.
    if (v.isString() && !a::IsDate(v)) mismatch();
    return v.toDate();
}

Variant call(std::string_view name, const std::vector<Variant>& args) {
    // Binding a reference to the conditional's temporary extends its lifetime, so an absent
    // argument reads as Empty.
    const auto& x = args.empty() ? Variant() : args[0];
    const auto y = args.size() > 1 ? args[1] : Variant();
    // Operators.
    if (name == "&") return a::concat(x, y);
    if (name == "AND" || name == "OR" || name == "XOR" || name == "NOT") return logic(name, x, y);
    if (name == "+" || name == "-" || name == "*" || name == "/" || name == "\\" || name == "MOD" ||
        name == "^") {
        // For every arithmetic operator, a Null on either side gives Null before any type check.
        if (x.isNull() || y.isNull()) return Variant::null();
        // Only two strings concatenate, so "1" + "2" is "12"; a string plus a number is added as
        // numbers below.
        if (name == "+" && x.isString() && y.isString()) return Variant(x.stringRef() + y.stringRef());
        // Date plus number adds serials and must land in the date range, so a date + 1 is the next
        // day.
        if (name == "+" && (isDate(x) || isDate(y)))
            return dateResult(number(isDate(x) ? Variant(x.toDate()) : x) +
                              number(isDate(y) ? Variant(y.toDate()) : y));
        if (name == "-" && isDate(x)) {
            // Date minus date gives a plain number of days (45000 - 44990 = 10), while date minus
            // number gives a date.
            const double d = x.toDate() - (isDate(y) ? y.toDate() : number(y));
            return isDate(y) ? numberResult(d) : dateResult(d);
        }
        const double p = number(isDate(x) ? Variant(x.toDate()) : x);
        const double q = number(isDate(y) ? Variant(y.toDate()) : y);
        if (name == "+") return numberResult(p + q);
        if (name == "-") return numberResult(p - q);
        if (name == "*") return numberResult(p * q);
        if (name == "^") return numberResult(std::pow(p, q));
        if (name == "/") {
            // Zero divisors raise "Division by zero" instead of returning an infinity.
            if (q == 0) throw a::AutomationError(static_cast<int32_t>(0x80004005u), "", "Division by zero");
            return numberResult(p / q);
        }
        const int64_t i = whole(Variant(p)), j = whole(Variant(q));
        if (j == 0) throw a::AutomationError(static_cast<int32_t>(0x80004005u), "", "Division by zero");
        const int64_t r = name == "MOD" ? i % j : i / j;
        if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<int32_t>(r));
        return Variant(static_cast<double>(r));
    }
    if (name == "NEG") {
        // Null negates to Null, and a negated date must stay within the date range.
        if (x.isNull()) return x;
        if (isDate(x)) return dateResult(-x.toDate());
        return numberResult(-number(x));
    }

    // Functions that take Null through (or give Null for it) where BASIC does.
    auto anyNull = [&](size_t upTo) {
        for (size_t i = 0; i < args.size() && i < upTo; ++i)
            if (args[i].isNull()) return true;
        return false;
    };
    // These names are handled before the general Null rule below, so a Null argument does not turn
    // their result into Null by itself.
    if (name == "FORMAT") return format(x, args.size() > 1 && !y.isNull() ? y.toString() : std::string());
    if (name == "ISNUMERIC") return Variant(a::IsNumeric(x));
    if (name == "ISDATE") return Variant(a::IsDate(x));
    if (name == "CVAR") return x;
    if (name == "NOW") return Variant::date(a::Now());
    if (name == "DATE") return Variant::date(a::Today());
    if (name == "TIME") return Variant::date(a::TimeOfDay());
    if (name == "STRCOMP") {
        // Only the two texts are checked for Null. Compare mode 1 means text comparison, and any
        // other value means binary.
        if (anyNull(2)) return Variant::null();
        const auto mode = intArg(args, 2, 0) == 1 ? text::Compare::Text : text::Compare::Binary;
        return Variant(static_cast<int32_t>(text::strComp(x.toString(), y.toString(), mode)));
    }
    if (name == "INSTR") {
        // InStr([start,] text, find[, compare])
        const bool withStart = args.size() >= 3;
        const Variant& s = withStart ? args[1] : x;
        const Variant& f = withStart ? args[2] : y;
        // A Null start raises runtime error 94. A Null text or search string, by contrast, gives
        // Null.
        if (withStart && x.isNull()) throw a::AutomationError::runtime(94);
        if (s.isNull() || f.isNull()) return Variant::null();
        // Without a start, the search starts at 1, so INSTR("abc","b") searches "abc" from its
        // first character.
        const int64_t start = withStart ? x.toLong() : 1;
        const auto mode = intArg(args, 3, 0) == 1 ? text::Compare::Text : text::Compare::Binary;
        return Variant(static_cast<int32_t>(text::inStr(start, s.toString(), f.toString(), mode)));
    }
    if (anyNull(args.size())) {
        // Conversions and builders raise 94 on any Null argument. Other names, such as LEFT(Null,
        // 2), LEN(Null) or YEAR(Null), give Null.
        if (name == "CSTR" || name == "CLNG" || name == "CINT" || name == "CBYTE" || name == "CDBL" ||
            name == "CSNG" || name == "CCUR" || name == "CDATE" || name == "CVDATE" || name == "CBOOL" ||
            name == "VAL" || name == "CHR" || name == "ASC" || name == "SPACE" || name == "STRING" ||
            name == "DATESERIAL" || name == "TIMESERIAL" || name == "DATEVALUE" || name == "TIMEVALUE")
            throw a::AutomationError::runtime(94);  // Invalid use of Null
        // MID raises 94 when its start or length is Null; a Null text alone gives Null.
        if (name == "MID" && args.size() > 1 && (args[1].isNull() || (args.size() > 2 && args[2].isNull())))
            throw a::AutomationError::runtime(94);
        return Variant::null();
    }
    // From here on, no argument is Null.
    if (name == "MID")
        return Variant(args.size() > 2 ? text::mid(x.toString(), y.toLong(), args[2].toLong())
                                       : text::mid(x.toString(), y.toLong()));
    if (name == "LEFT") return Variant(text::left(x.toString(), y.toLong()));
    if (name == "RIGHT") return Variant(text::right(x.toString(), y.toLong()));
    if (name == "LEN") return Variant(static_cast<int32_t>(text::len(x.toString())));
    if (name == "UCASE") return Variant(text::uCase(x.toString()));
    if (name == "LCASE") return Variant(text::lCase(x.toString()));
    if (name == "TRIM") return Variant(text::trim(x.toString()));
    if (name == "LTRIM") return Variant(text::lTrim(x.toString()));
    if (name == "RTRIM") return Variant(text::rTrim(x.toString()));
    if (name == "SPACE") return Variant(text::space(x.toLong()));
    // The repeated character comes from the second argument, taken as text when it is a string and
    // otherwise as a number.
    if (name == "STRING")
        return Variant(y.isString() ? text::stringOf(x.toLong(), y.stringRef())
                                    : text::stringOf(x.toLong(), y.toLong()));
    if (name == "ASC") return Variant(text::asc(x.toString()));
    if (name == "CHR") return Variant(text::chr(x.toLong()));
    if (name == "STR") return a::Str(x);
    if (name == "HEX") return a::Hex(x);
    if (name == "OCT") return a::Oct(x);
    if (name == "CSTR") return Variant(a::CStr(x));
    if (name == "CLNG") return Variant(a::CLng(x));
    // CINT and CBYTE are widened to Long Variants, so result writes them as SQLite integers.
    if (name == "CINT") return Variant(static_cast<int32_t>(a::CInt(x)));
    if (name == "CBYTE") return Variant(static_cast<int32_t>(a::CByte(x)));
    if (name == "CDBL") return Variant(a::CDbl(x));
    if (name == "CSNG") return Variant(static_cast<double>(a::CSng(x)));
    // Currency goes back out as a Double.
    if (name == "CCUR") return Variant(a::CDbl(Variant(a::CCur(x))));
    if (name == "CDATE" || name == "CVDATE") return a::CDate(x);
    if (name == "CBOOL") return Variant(a::CBool(x));
    if (name == "VAL") return Variant(a::Val(x));
    if (name == "INT") return a::Int(x);
    if (name == "FIX") return a::Fix(x);
    if (name == "ABS") return a::Abs(x);
    if (name == "SGN") return Variant(static_cast<int32_t>(a::Sgn(x)));
    if (name == "SQR" || name == "LOG") {
        const double d = number(x);
        // SQR of a negative number and LOG of zero or less raise runtime error 5.
        if (name == "SQR" ? d < 0 : d <= 0) throw a::AutomationError::runtime(5);
        return numberResult(name == "SQR" ? std::sqrt(d) : std::log(d));
    }
    if (name == "EXP") return numberResult(std::exp(number(x)));
    if (name == "SIN") return numberResult(std::sin(number(x)));
    if (name == "COS") return numberResult(std::cos(number(x)));
    if (name == "TAN") return numberResult(std::tan(number(x)));
    if (name == "ATN") return numberResult(std::atan(number(x)));
    if (name == "DATESERIAL")
        return Variant::date(dateSerial(x.toInteger(), y.toInteger(), args[2].toInteger()));
    if (name == "TIMESERIAL") {
        const double t = timeSerial(x.toInteger(), y.toInteger(), args[2].toInteger());
        return dateResult(t);
    }
    if (name == "DATEVALUE" || name == "TIMEVALUE") {
        // Day is the whole part truncated toward zero, and time is the fraction's absolute value:
        // 45000.75 gives 45000 and 0.75, and -1.25 gives -1 and 0.25.
        const double d = dateArg(x);
        const double day = std::trunc(d);
        return Variant::date(name == "DATEVALUE" ? day : std::fabs(d - day));
    }
    // The interval text, a number and a date; the sum is range-checked like other date results.
    if (name == "DATEADD") return dateResult(a::DateAdd(x.toString(), number(y), dateArg(args[2])));
    // Null arguments have already returned Null, so the defaults here (a::vbSunday) apply only
    // when the argument is absent.
    if (name == "DATEDIFF")
        return Variant(static_cast<int32_t>(
            a::DateDiff(x.toString(), dateArg(y), dateArg(args[2]), intArg(args, 3, a::vbSunday))));
    // When the last two arguments are absent, the defaults are a::vbSunday and a::vbFirstJan1.
    if (name == "DATEPART")
        return Variant(static_cast<int32_t>(a::DatePart(
            x.toString(), dateArg(y), intArg(args, 2, a::vbSunday), intArg(args, 3, a::vbFirstJan1))));
    if (name == "YEAR") return Variant(static_cast<int32_t>(a::Year(dateArg(x))));
    if (name == "MONTH") return Variant(static_cast<int32_t>(a::Month(dateArg(x))));
    if (name == "DAY") return Variant(static_cast<int32_t>(a::Day(dateArg(x))));
    if (name == "HOUR") return Variant(static_cast<int32_t>(a::Hour(dateArg(x))));
    if (name == "MINUTE") return Variant(static_cast<int32_t>(a::Minute(dateArg(x))));
    if (name == "SECOND") return Variant(static_cast<int32_t>(a::Second(dateArg(x))));
    if (name == "WEEKDAY")
        return Variant(static_cast<int32_t>(a::Weekday(dateArg(x), intArg(args, 1, a::vbSunday))));
    // Any name not matched above, kFunctions entries such as IIF included, ends here.
    throw a::AutomationError(static_cast<int32_t>(0x80040E14u), "",
                             "Undefined function '" + std::string(name) + "' in expression.");
}

// Prefixes the text so a reader of the SQLite error can recover the number: 0x80004005 and
// "Division by zero" become "KX#80004005:Division by zero". "KX#" plus 8 digits and a colon fills
// 12 of the 16 bytes.
void fail(sqlite3_context* ctx, int32_t number, const std::string& text) {
    char head[16];
    std::snprintf(head, sizeof head, "KX#%08X:", static_cast<uint32_t>(number));
    const std::string msg = head + text;
    sqlite3_result_error(ctx, msg.c_str(), static_cast<int>(msg.size()));
}

// argv[0] holds the name and argv[1] one type letter per further argument. Missing letters count
// as 'V', which falls to argument's default branch. KXJ('LEFT','S',x,3) reads x as text and 3 as a
// Long.
void kxj(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 2) return fail(ctx, static_cast<int32_t>(0x80040E14u), "Wrong number of arguments.");
    const std::string name(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const std::string types(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
    try {
        std::vector<Variant> args;
        for (int i = 2; i < argc; ++i)
            args.push_back(argument(argv[i], static_cast<size_t>(i - 2) < types.size()
                                                 ? types[static_cast<size_t>(i - 2)]
                                                 : 'V'));
        result(ctx, call(name, args));
    } catch (const a::AutomationError& e) {
        // Errors of the script functions (13, 5, 6, 94) keep their texts; the provider reports them
        // as failures of the expression.
        const int32_t n = e.number();
        // Negative numbers pass through unchanged. Positive ones, such as runtime error 94, are
        // reported as 0x80004005 with their own description.
        fail(ctx, n < 0 ? n : static_cast<int32_t>(0x80004005u), e.description());
    } catch (const std::exception& e) {
        // Other C++ exceptions also become 0x80004005, with their what() text.
        fail(ctx, static_cast<int32_t>(0x80004005u), e.what());
    }
}

// First and Last: the value of the first and last row of the group, in the order rows are read.
struct Kept {
    // Set by the first step. For KXJ_SINGLE, a step that finds it already set fails.
    bool seen = false;
    // A copy made by sqlite3_value_dup, freed when it is replaced or when keepFinal hands it out.
    sqlite3_value* value = nullptr;
};
// SQLite zero-fills the aggregate context when it first allocates it, so seen starts false and
// value null. First keeps its first copy and ignores later rows. Last frees the previous copy and
// keeps each new row's.
template <bool Last>
void keepStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, sizeof(Kept)));
    if (!k) return sqlite3_result_error_nomem(ctx);
    if (k->seen && !Last) return;
    sqlite3_value_free(k->value);
    k->value = sqlite3_value_dup(argv[0]);
    k->seen = true;
}
void keepFinal(sqlite3_context* ctx) {
    // A size of 0 does not allocate, so a group with no rows gets a null pointer here and returns
    // Null.
    auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, 0));
    if (!k || !k->value) return sqlite3_result_null(ctx);
    // sqlite3_result_value copies the value, so freeing it right after is allowed.
    sqlite3_result_value(ctx, k->value);
    sqlite3_value_free(k->value);
    k->value = nullptr;
}

// KXJ_SINGLE(x): the value of the one row of a sub-query used as a value, Null without rows; a
// second row fails as the provider fails.
void singleStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, sizeof(Kept)));
    if (!k) return sqlite3_result_error_nomem(ctx);
    if (k->seen)
        return fail(ctx, static_cast<int32_t>(0x80004005u), "At most one record can be returned by this subquery.");
    k->value = sqlite3_value_dup(argv[0]);
    k->seen = true;
}

// LIKE as the provider's OLE DB interface reads it, through BASIC's Like: % becomes *, _ becomes
// ?, and the characters that are wildcards only for BASIC are taken literally.
void likeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A Null text or pattern gives Null, not false.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const std::string textValue(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const std::string pattern(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
    std::string basic;
    bool inList = false;
    // For example, "10%*" becomes "10*[*]". Inside [...] characters are copied unchanged up to the
    // closing ].
    for (char c : pattern) {
        if (inList) {
            basic += c;
            if (c == ']') inList = false;
        } else if (c == '%') {
            basic += '*';
        } else if (c == '_') {
            basic += '?';
        } else if (c == '*' || c == '?' || c == '#') {
            basic += std::string("[") + c + "]";
        } else {
            if (c == '[') inList = true;
            basic += c;
        }
    }
    try {
        // Matches with text comparison and returns 1 or 0, not BASIC's -1.
        sqlite3_result_int(ctx, text::like(textValue, basic, text::Compare::Text) ? 1 : 0);
    } catch (const a::AutomationError& e) {
        // The error quotes the pattern as written in SQL, not the translated one.
        fail(ctx, static_cast<int32_t>(0x80040E14u), "Invalid pattern string in LIKE: " + pattern);
    }
}

}  // namespace

const WbFunction* findWbFunction(std::string_view name) {
    // One trailing $ is dropped, so "Left$" finds LEFT. The comparison upper-cases byte by byte,
    // and nullptr means the name is unknown.
    if (!name.empty() && name.back() == '$') name.remove_suffix(1);
    for (const WbFunction& f : kFunctions) {
        if (f.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(name[i])) == f.name[i];
        if (same) return &f;
    }
    return nullptr;
}

namespace {
// SQLite passes lengths rather than NUL-terminated strings, so each side is wrapped with its own
// size.
int compareText(void*, int n1, const void* p1, int n2, const void* p2) {
    return text::strComp(std::string_view(static_cast<const char*>(p1), static_cast<size_t>(n1)),
                         std::string_view(static_cast<const char*>(p2), static_cast<size_t>(n2)),
                         text::Compare::Text);
}
}  // namespace

void registerWbFunctions(sqlite3* db) {
    sqlite3_create_collation_v2(db, "KXJ_TEXT", SQLITE_UTF8, nullptr, compareText, nullptr);
    // KXJ takes any number of arguments (-1) and has no SQLITE_DETERMINISTIC flag. NOW, DATE and
    // TIME give different results from call to call.
    sqlite3_create_function_v2(db, "KXJ", -1, SQLITE_UTF8, nullptr, kxj, nullptr, nullptr, nullptr);
    // The three aggregates share keepFinal; they differ only in their step functions.
    sqlite3_create_function_v2(db, "KXJ_FIRST", 1, SQLITE_UTF8, nullptr, nullptr, keepStep<false>, keepFinal,
                               nullptr);
    sqlite3_create_function_v2(db, "KXJ_LAST", 1, SQLITE_UTF8, nullptr, nullptr, keepStep<true>, keepFinal,
                               nullptr);
    sqlite3_create_function_v2(db, "KXJ_SINGLE", 1, SQLITE_UTF8, nullptr, nullptr, singleStep, keepFinal,
                               nullptr);
    sqlite3_create_function_v2(db, "KXJ_LIKE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFn,
                               nullptr, nullptr, nullptr);
}

}  // namespace kx::connector::sources_detail
