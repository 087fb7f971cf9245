#include "platform/text/DateText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/text/Format.h"
#include "platform/text/Regional.h"
#include "platform/text/Unicode.h"

namespace kx::text {

using namespace kx::automation;

std::string formatGeneralDate(double serial) {
    const double date = datePart(serial);
    const DateParts p = splitDate(serial);
    const bool hasTime = p.hour || p.minute || p.second;
    // A time that rounds up to the next midnight belongs to the next day.
    const double shown = combineDateTime(dateSerial(p.year, p.month, p.day), 0);
    if (date == 0 && shown == 0) return longTimeText(serial);
    std::string out = shortDateText(shown);
    if (hasTime) out += ' ' + longTimeText(serial);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {

std::string printG(double value, int digits) {
    if (value == 0) return "0";  // also -0
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", digits, value);
    return buf;
}

std::string withDecimal(std::string s, const std::string& decimal) {
    const size_t dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, decimal);
    return s;
}

}  // namespace

std::string formatNumber(double value) {
    return withDecimal(printG(value, 15), regional().decimal);
}

std::string formatSingle(float value) {
    return withDecimal(printG(value, 7), regional().decimal);
}

std::string formatNumberInvariant(double value) {
    std::string s = printG(value, 15);
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

namespace {

bool consume(std::string_view& s, std::string_view what) {
    if (what.empty() || s.substr(0, what.size()) != what) return false;
    s.remove_prefix(what.size());
    return true;
}

bool consumeBack(std::string_view& s, std::string_view what) {
    if (what.empty() || s.size() < what.size() || s.substr(s.size() - what.size()) != what) return false;
    s.remove_suffix(what.size());
    return true;
}

void trimBlanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
}

std::optional<double> parseRadix(std::string_view s, int radix) {
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        if (d >= radix) return std::nullopt;
        v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    // BASIC reads a value that fits 16 bits as an Integer and a larger one as a Long, both signed.
    if (v <= 0xFFFF) return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v)));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

}  // namespace

std::optional<double> parseNumber(std::string_view text, bool* beyondRange) {
    if (beyondRange) *beyondRange = false;
    const Regional& r = regional();
    std::string_view s = text;
    trimBlanks(s);
    if (s.size() > 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') return parseRadix(s.substr(2), 16);
        if (s[1] == 'O' || s[1] == 'o') return parseRadix(s.substr(2), 8);
    }

    bool negative = false;
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        negative = true;
        s = s.substr(1, s.size() - 2);
        trimBlanks(s);
    }
    // Sign and currency symbol in front or behind, in either order.
    bool signSeen = false;
    for (int round = 0; round < 2; ++round) {
        if (!signSeen && (consume(s, "-") || consumeBack(s, "-"))) {
            negative = !negative;
            signSeen = true;
        } else if (!signSeen && (consume(s, "+") || consumeBack(s, "+"))) {
            signSeen = true;
        }
        trimBlanks(s);
        if (consume(s, r.currencySymbol) || consumeBack(s, r.currencySymbol)) trimBlanks(s);
    }

    // Rebuild a C number: digits with group characters dropped before the decimal character.
    std::string c;
    bool digits = false, decimalSeen = false, exponentSeen = false;
    while (!s.empty()) {
        const char ch = s.front();
        if (ch >= '0' && ch <= '9') {
            c += ch;
            digits = true;
            s.remove_prefix(1);
        } else if (!exponentSeen && !decimalSeen && consume(s, r.decimal)) {
            c += '.';
            decimalSeen = true;
        } else if (!exponentSeen && !decimalSeen && digits && consume(s, r.group)) {
            // grouping: ignored wherever it stands in the integer part
        } else if (!exponentSeen && digits && (ch == 'E' || ch == 'e')) {
            s.remove_prefix(1);
            c += 'e';
            exponentSeen = true;
            if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
                c += s.front();
                s.remove_prefix(1);
            }
            if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(c.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    if (!std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1)) {
        if (beyondRange) *beyondRange = true;
        return std::nullopt;
    }
    return negative ? -v : v;
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {

struct Tok {
    enum Kind { Number, Word, Colon, Sep };
    explicit Tok(Kind k) : kind(k) {}
    Kind kind;
    int value = 0;     // Number
    int digits = 0;    // Number: how many digits were written
    std::string word;  // Word, folded
};

std::optional<std::vector<Tok>> tokenizeDate(std::string_view s) {
    std::vector<Tok> out;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c >= '0' && c <= '9') {
            Tok t(Tok::Number);
            int32_t j = start;
            while (j < n && p[j] >= '0' && p[j] <= '9') {
                if (t.digits < 9)
                    t.value = t.value * 10 + (p[j] - '0');
                else
                    t.value = 1000000000;  // far out of every range
                ++t.digits;
                ++j;
            }
            i = j;
            out.push_back(t);
        } else if (c == ':') {
            out.emplace_back(Tok::Colon);
        } else if (c == '.' || c == '/' || c == '-' || c == ',' || c == ' ' || c == '\t') {
            out.emplace_back(Tok::Sep);
            out.back().word = static_cast<char>(c);
        } else if (c > 0 && u_isalpha(c)) {
            int32_t j = i;
            while (j < n) {
                int32_t k = j;
                UChar32 d;
                U8_NEXT(p, k, n, d);
                if (d <= 0 || !u_isalpha(d)) break;
                j = k;
            }
            Tok t(Tok::Word);
            t.word = fold(s.substr(static_cast<size_t>(start), static_cast<size_t>(j - start)));
            i = j;
            out.push_back(std::move(t));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Month number (1..12) of a month name or abbreviation, 0 when the word is none.
int monthOfWord(const std::string& w) {
    const Regional& r = regional();
    for (int m = 0; m < 12; ++m) {
        if (w == fold(r.monthNames[static_cast<size_t>(m)]) ||
            w == fold(r.monthAbbrev[static_cast<size_t>(m)]))
            return m + 1;
    }
    static constexpr const char* kOther[][4] = {
        {"january", "jan", "jän", "jänner"},
        {"february", "feb", "", ""},
        {"march", "mar", "mär", ""},
        {"april", "apr", "", ""},
        {"may", "", "", ""},
        {"june", "jun", "", ""},
        {"july", "jul", "", ""},
        {"august", "aug", "", ""},
        {"september", "sep", "sept", ""},
        {"october", "oct", "okt", ""},
        {"november", "nov", "", ""},
        {"december", "dec", "dez", ""},
    };
    for (int m = 0; m < 12; ++m)
        for (const char* name : kOther[m])
            if (*name && w == name) return m + 1;
    return 0;
}

bool isWeekdayWord(const std::string& w) {
    const Regional& r = regional();
    for (size_t d = 0; d < 7; ++d)
        if (w == fold(r.dayNames[d]) || w == fold(r.dayAbbrev[d])) return true;
    static constexpr const char* kOther[] = {"sunday", "monday",   "tuesday", "wednesday", "thursday",
                                             "friday", "saturday", "sun",     "mon",       "tue",
                                             "wed",    "thu",      "fri",     "sat"};
    for (const char* name : kOther)
        if (w == name) return true;
    return false;
}

// 1 for a morning designator, 2 for an afternoon one, 0 otherwise.
int amPmOfWord(const std::string& w) {
    const Regional& r = regional();
    if (w == "am" || w == "a" || (!r.amDesignator.empty() && w == fold(r.amDesignator))) return 1;
    if (w == "pm" || w == "p" || (!r.pmDesignator.empty() && w == fold(r.pmDesignator))) return 2;
    return 0;
}

std::atomic<int (*)()> currentYearSource{nullptr};

int currentYear() {
    if (int (*source)() = currentYearSource.load(std::memory_order_acquire)) return source();
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

// The order of day, month and year in the short date picture ("dmy", "mdy" or "ymd").
std::string regionalOrder() {
    std::string order;
    for (char c : regional().shortDate) {
        const char k = c == 'd' ? 'd' : (c == 'M' ? 'm' : (c == 'y' ? 'y' : 0));
        if (k && order.find(k) == std::string::npos) order += k;
    }
    return order.size() == 3 ? order : "dmy";
}

struct Num {
    int value;
    int digits;
    bool yearLike() const { return digits >= 3 || value > 31; }
};

std::optional<int> fullYear(const Num& y) {
    int year = y.value;
    if (y.digits <= 2) {
        const int maxYear = regional().twoDigitYearMax;
        const int century = maxYear / 100 * 100;
        year += century;
        if (year > maxYear) year -= 100;
    }
    if (year < 100 || year > 9999) return std::nullopt;
    return year;
}

std::optional<double> makeDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    return dateSerial(year, month, day);
}

std::optional<double> makeDate(const Num& y, int month, int day) {
    const auto year = fullYear(y);
    if (!year) return std::nullopt;
    return makeDate(*year, month, day);
}

std::optional<double> dateOfNumbers(const std::vector<Num>& nums, int monthWord) {
    const Num thisYear{currentYear(), 4};
    if (monthWord) {
        if (nums.size() == 1) {
            if (nums[0].yearLike()) return makeDate(nums[0], monthWord, 1);
            return makeDate(thisYear, monthWord, nums[0].value);
        }
        if (nums.size() == 2) {
            if (nums[0].yearLike()) return makeDate(nums[0], monthWord, nums[1].value);
            return makeDate(nums[1], monthWord, nums[0].value);
        }
        return std::nullopt;
    }
    if (nums.size() == 3) {
        const Num &a = nums[0], &b = nums[1], &c = nums[2];
        if (a.yearLike()) return makeDate(a, b.value, c.value);
        const std::string order = regionalOrder();
        std::optional<double> d;
        if (order == "mdy")
            d = makeDate(c, a.value, b.value);
        else if (order == "ymd")
            d = makeDate(a, b.value, c.value);
        else
            d = makeDate(c, b.value, a.value);
        if (!d && order != "mdy") d = makeDate(c, a.value, b.value);
        return d;
    }
    if (nums.size() == 2) {
        const Num &a = nums[0], &b = nums[1];
        if (b.yearLike()) return makeDate(b, a.value, 1);
        if (a.yearLike()) return makeDate(a, b.value, 1);
        const bool monthFirst = regionalOrder().find('m') < regionalOrder().find('d');
        std::optional<double> d =
            monthFirst ? makeDate(thisYear, a.value, b.value) : makeDate(thisYear, b.value, a.value);
        if (!d) d = monthFirst ? makeDate(thisYear, b.value, a.value) : makeDate(thisYear, a.value, b.value);
        return d;
    }
    return std::nullopt;
}

}  // namespace

void setCurrentYearSource(int (*source)()) {
    currentYearSource.store(source, std::memory_order_release);
}

std::optional<double> parseDate(std::string_view text) {
    const auto tokens = tokenizeDate(text);
    if (!tokens) return std::nullopt;
    const std::vector<Tok>& t = *tokens;

    std::vector<bool> used(t.size(), false);
    // The time: h:mm[:ss] or a lone hour with a designator, optionally followed by AM/PM.
    bool hasTime = false;
    int hh = 0, mm = 0, ss = 0, ampm = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Tok::Number) continue;
        size_t j = i + 1;
        std::vector<int> parts{t[i].value};
        while (j + 1 < t.size() && t[j].kind == Tok::Colon && t[j + 1].kind == Tok::Number &&
               parts.size() < 3) {
            parts.push_back(t[j + 1].value);
            j += 2;
        }
        if (j < t.size() && t[j].kind == Tok::Colon) return std::nullopt;  // "14:" or "1:2:3:4"
        // A designator, directly or after blanks.
        size_t k = j;
        while (k < t.size() && t[k].kind == Tok::Sep) ++k;
        int designator = 0;
        if (k < t.size() && t[k].kind == Tok::Word) designator = amPmOfWord(t[k].word);
        if (parts.size() == 1 && !designator) continue;
        if (hasTime) return std::nullopt;  // two times
        hasTime = true;
        hh = parts[0];
        mm = parts.size() > 1 ? parts[1] : 0;
        ss = parts.size() > 2 ? parts[2] : 0;
        ampm = designator;
        for (size_t x = i; x < j; ++x) used[x] = true;
        if (designator) used[k] = true;
        i = designator ? k : j - 1;
    }
    if (hasTime) {
        if (ampm) {
            if (hh < 0 || hh > 12) return std::nullopt;
            if (ampm == 1 && hh == 12) hh = 0;
            if (ampm == 2 && hh != 12) hh += 12;
        }
        if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
    }

    std::vector<Num> nums;
    int monthWord = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (used[i]) continue;
        switch (t[i].kind) {
            case Tok::Number:
                nums.push_back({t[i].value, t[i].digits});
                break;
            case Tok::Word: {
                if (const int m = monthOfWord(t[i].word)) {
                    if (monthWord) return std::nullopt;
                    monthWord = m;
                } else if (!isWeekdayWord(t[i].word)) {
                    return std::nullopt;
                }
                break;
            }
            case Tok::Colon:
                return std::nullopt;
            case Tok::Sep:
                break;
        }
    }

    // Numbers joined by the regional decimal character are a number, not a date ("1,5").
    if (!monthWord) {
        for (size_t i = 1; i + 1 < t.size(); ++i)
            if (!used[i] && t[i].kind == Tok::Sep && t[i].word == regional().decimal &&
                t[i - 1].kind == Tok::Number && t[i + 1].kind == Tok::Number)
                return std::nullopt;
    }

    const double time = hasTime ? timeSerial(hh, mm, ss) : 0.0;
    if (nums.empty() && !monthWord) {
        if (!hasTime) return std::nullopt;
        return time;
    }
    const std::optional<double> date = dateOfNumbers(nums, monthWord);
    if (!date) return std::nullopt;
    return combineDateTime(*date, time);
}

}  // namespace kx::text
