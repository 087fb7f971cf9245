#include "apps/kx/CommandLineValue.h"

#include "apps/kx/VisibleText.h"

#include <cctype>
#include <cstdio>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "platform/ado/AdoConstants.h"
#include "platform/base/DateSerial.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::apps {

using namespace kx::automation;
using namespace kx::ado;

namespace {

bool digits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// [sign] digits [. digits] [e [sign] digits]: the whole text, nothing else.
bool plainNumber(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    bool any = i > start;
    if (i < s.size() && s[i] == '.') {
        start = ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        any = any || i > start;
    }
    if (!any) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        if (!digits(s, i, s.size())) return false;
        return true;
    }
    return i == s.size();
}

std::optional<double> readDouble(const std::string& s) {
    if (!plainNumber(s)) return std::nullopt;
    const std::string text = s[0] == '+' ? s.substr(1) : s;
    double d = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<int64_t> readInteger(const std::string& s) {
    const std::string text = !s.empty() && s[0] == '+' ? s.substr(1) : s;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Exactly, to four decimal places.
std::optional<Currency> readMoney(const std::string& s) {
    if (!plainNumber(s) || s.find_first_of("eE") != std::string::npos) return std::nullopt;
    const bool negative = s[0] == '-';
    const std::string body = s[0] == '-' || s[0] == '+' ? s.substr(1) : s;
    const size_t point = body.find('.');
    const std::string whole = body.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : body.substr(point + 1);
    if (fraction.size() > 4) return std::nullopt;
    fraction.resize(4, '0');
    int64_t units = 0;
    if (!whole.empty()) {
        const auto w = readInteger(whole);
        if (!w || *w > std::numeric_limits<int64_t>::max() / 10000 - 1) return std::nullopt;
        units = *w;
    }
    const int64_t scaled = units * 10000 + *readInteger(fraction);
    return Currency::fromScaled(negative ? -scaled : scaled);
}

// A date as typed: 2026-12-15, with an optional time of day after a blank or "T" (HH:MM or
// HH:MM:SS). Any year of four digits is read, so that a date outside a column's range is refused
// for its range (dateForColumn), not for its form.
struct TypedDate {
    int year, month, day, hour = 0, minute = 0, second = 0;
};

std::optional<TypedDate> readDate(const std::string& s) {
    auto number = [&](size_t at, size_t n) -> std::optional<int> {
        if (at + n > s.size() || !digits(s, at, at + n)) return std::nullopt;
        return std::stoi(s.substr(at, n));
    };
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d || s[4] != '-' || s[7] != '-') return std::nullopt;
    if (*y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) return std::nullopt;
    TypedDate date{*y, *m, *d};
    if (s.size() == 10) return date;
    if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
    const auto h = number(11, 2), mi = number(14, 2);
    if (!h || !mi || s[13] != ':' || *h > 23 || *mi > 59) return std::nullopt;
    date.hour = *h;
    date.minute = *mi;
    if (s.size() == 19 && s[16] == ':') {
        const auto se = number(17, 2);
        if (!se || *se > 59) return std::nullopt;
        date.second = *se;
    } else if (s.size() != 16) {
        return std::nullopt;
    }
    return date;
}

// The first year a date column of that ADO type holds: a datetime column (the server's type for
// dates with a time) begins in 1753; a plain date column as early as automation dates go.
int firstYear(int32_t adoType) {
    return adoType == adDBDate ? 100 : 1753;
}

// The values an integer column of that ADO type holds.
std::pair<int64_t, int64_t> integerRange(int32_t adoType) {
    switch (adoType) {
        case adTinyInt:
            return {-128, 127};
        case adUnsignedTinyInt:
            return {0, 255};
        case adSmallInt:
            return {-32768, 32767};
        case adUnsignedSmallInt:
            return {0, 65535};
        default:
            return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    }
}

// Text the database holds is UTF-8 without control characters other than tab and line breaks: a
// value with other bytes would come back unreadable in every output (csv and json included).
void refuseUnreadableText(const std::string& column, const std::string& typed) {
    if (!kx::text::isValidUtf8(typed))
        throw ValueError("kx: " + column +
                         " takes text in UTF-8; the value holds bytes that are not UTF-8. Nothing was saved.");
    int64_t position = 0;
    for (size_t i = 0; i < typed.size(); ++i) {
        const auto c = static_cast<unsigned char>(typed[i]);
        if ((c & 0xC0) != 0x80) ++position;
        // C0 controls and DEL; C1 controls (U+0080 to U+009F) are the two bytes C2 80 to C2 9F.
        const bool c0 = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
        const bool c1 = c == 0xC2 && i + 1 < typed.size() && static_cast<unsigned char>(typed[i + 1]) < 0xA0;
        if (!c0 && !c1) continue;
        const unsigned code = c1 ? static_cast<unsigned char>(typed[i + 1]) : c;
        char shown[8];
        std::snprintf(shown, sizeof shown, "U+%04X", code);
        throw ValueError("kx: " + column + " takes no control characters; the value holds " + shown +
                         " at character " + std::to_string(position) + ". Nothing was saved.");
    }
}

[[noreturn]] void refuse(const std::string& column, const std::string& typed, const std::string& wanted) {
    throw ValueError("kx: " + column + " takes " + wanted + "; " + quoted(typed) + " is not one. Nothing was saved.");
}

}  // namespace

Variant valueForColumn(const std::string& column, int32_t adoType, const std::string& typed,
                       int64_t definedSize) {
    refuseUnreadableText(column, typed);
    switch (adoType) {
        case adChar:
        case adWChar:
        case adVarChar:
        case adVarWChar: {
            const int64_t length = kx::text::len(typed);
            if (definedSize > 0 && length > definedSize)
                throw ValueError("kx: " + column + " holds at most " + std::to_string(definedSize) +
                                 " characters; the value has " + std::to_string(length) +
                                 ". Nothing was saved.");
            return Variant(typed);
        }
        case adLongVarChar:
        case adLongVarWChar:
        case adBSTR:
        case adGUID:
            return Variant(typed);
        case adBinary:
        case adVarBinary:
        case adLongVarBinary:
            throw ValueError("kx: " + column +
                             " holds binary data, which kx save does not write. Nothing was saved.");
        default:
            break;
    }
    if (typed.empty()) return Variant::null();
    switch (adoType) {
        case adTinyInt:
        case adUnsignedTinyInt:
        case adSmallInt:
        case adUnsignedSmallInt:
        case adInteger: {
            const auto v = readInteger(typed);
            if (!v) refuse(column, typed, "a whole number (such as 42)");
            const auto [low, high] = integerRange(adoType);
            if (*v < low || *v > high)
                throw ValueError("kx: " + column + " holds whole numbers from " + std::to_string(low) +
                                 " to " + std::to_string(high) + "; " + visible(typed) +
                                 " does not fit. Nothing was saved.");
            return Variant(static_cast<int32_t>(*v));
        }
        case adBigInt:
        case adUnsignedInt:
        case adUnsignedBigInt: {
            const auto v = readInteger(typed);
            if (!v) refuse(column, typed, "a whole number (such as 42)");
            return Variant(static_cast<double>(*v));
        }
        case adSingle:
        case adDouble:
        case adDecimal:
        case adNumeric:
        case adVarNumeric: {
            const auto v = readDouble(typed);
            if (!v) refuse(column, typed, "a number written with a decimal point (such as 1234.5)");
            return Variant(*v);
        }
        case adCurrency: {
            const auto v = readMoney(typed);
            if (!v)
                refuse(column, typed,
                       "an amount written with a decimal point and at most four decimals (such as 1234.5)");
            return Variant(*v);
        }
        case adDate:
        case adDBDate:
        case adDBTimeStamp: {
            const auto v = readDate(typed);
            if (!v) refuse(column, typed, "a date written as 2026-12-15 or 2026-12-15 09:30[:00]");
            if (v->year < firstYear(adoType))
                throw ValueError("kx: " + column + " holds dates from " + std::to_string(firstYear(adoType)) +
                                 "-01-01 to 9999-12-31; " + visible(typed) + " is outside. Nothing was saved.");
            return Variant::date(
                combineDateTime(dateSerial(v->year, v->month, v->day), timeSerial(v->hour, v->minute, v->second)));
        }
        case adBoolean: {
            const std::string t = kx::text::lower(typed);
            if (t == "true" || t == "1") return Variant(true);
            if (t == "false" || t == "0") return Variant(false);
            refuse(column, typed, "true or false");
        }
        default:
            throw ValueError("kx: " + column + " has a type (" + std::to_string(adoType) +
                             ") that kx save does not write. Nothing was saved.");
    }
}

}  // namespace kx::apps
