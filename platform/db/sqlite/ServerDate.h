#pragma once
// Dates and times as the server reads and writes them for a German login: DATEFORMAT dmy,
// DATEFIRST 1 (Monday), German month and day names. The embedded database stores a date as text
// "YYYY-MM-DD HH:MM:SS" with ".mmm" added when the milliseconds are not zero, so text order stays
// time order; this file is the one place that turns text of a caller into that form and back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::db::sqlite {

// A point in time: days since 1900-01-01 (the server's day 0) and milliseconds of that day.
struct ServerDate {
    int64_t day = 0;
    int64_t ms = 0;
    int year() const;
    int month() const;
    int dayOfMonth() const;
    int hour() const { return static_cast<int>(ms / 3600000); }
    int minute() const { return static_cast<int>(ms / 60000 % 60); }
    int second() const { return static_cast<int>(ms / 1000 % 60); }
    int millisecond() const { return static_cast<int>(ms % 1000); }
    // 1 = Monday ... 7 = Sunday (DATEFIRST 1).
    int weekday() const;
};

// The target type of a conversion from text; it decides how "yyyy-mm-dd" reads (datetime and
// smalldatetime follow DATEFORMAT dmy and read it as year-day-month, the newer types read it as
// year-month-day) and the range.
enum class DateType { DateTime, SmallDateTime, Date, DateTime2, Time };

enum class DateRead {
    Ok,
    Syntax,      // 241 Conversion failed when converting date and/or time from character string.
    OutOfRange,  // 242 The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.
};

struct DateResult {
    DateRead status = DateRead::Syntax;
    ServerDate value;
};

// Reads text as CONVERT(type, text[, style]) does (style 0: the language's order, dmy). The
// result is rounded as the target type keeps it (datetime to 1/300 s, smalldatetime to the
// minute, date to the day).
DateResult readDate(std::string_view text, DateType type, int style = 0);

// Reads a value of the database: the stored form (and the ISO forms written into the database by
// older versions). No language rules: stored values are never ambiguous.
std::optional<ServerDate> readStoredDate(std::string_view text);
// The stored form.
std::string storedDateText(const ServerDate& d);
// Rounds to what the datetime type keeps: 1/300 second, shown as .000, .003, .007.
ServerDate roundToDateTime(ServerDate d);
ServerDate fromDays(int64_t day, int64_t ms);
ServerDate fromParts(int year, int month, int day, int64_t ms = 0);
bool validParts(int year, int month, int day);
int daysInMonthOf(int year, int month);

// CONVERT(varchar, date, style). Empty for a style the server does not have for dates.
std::optional<std::string> dateInStyle(const ServerDate& d, int style);

// German names, as DATENAME and the styles with month names give them.
std::string_view monthName(int month);
std::string_view shortMonthName(int month);
std::string_view dayName(int weekdayFromMonday);

// Range of the datetime type: 1753-01-01 .. 9999-12-31.
bool inDateTimeRange(const ServerDate& d);

}  // namespace kx::db::sqlite
