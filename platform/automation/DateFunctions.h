#pragma once
// BASIC's date functions on automation dates (serials, see DateSerial.h). Now, Date and Timer read
// the thread's clock from platform/os (kx::os::ScopedClock lets a test fix the time).
//
// Intervals (case-insensitive): "yyyy" year, "q" quarter, "m" month, "y" day of year, "d" day,
// "w" weekday, "ww" week, "h" hour, "n" minute, "s" second. An unknown interval raises 5.
#include <string_view>

namespace kx::automation {

// Days of the week as BASIC numbers them (also the firstDayOfWeek arguments).
enum DayOfWeek {
    vbUseSystemDayOfWeek = 0,
    vbSunday = 1,
    vbMonday,
    vbTuesday,
    vbWednesday,
    vbThursday,
    vbFriday,
    vbSaturday
};
// Which week is the first of a year (DatePart "ww").
enum FirstWeekOfYear { vbUseSystem = 0, vbFirstJan1 = 1, vbFirstFourDays = 2, vbFirstFullWeek = 3 };

// Now: the local date and time, whole seconds.
double Now();
// Date: today at midnight.
double Today();
// Time: the time of day (0 <= t < 1).
double TimeOfDay();
// Timer: seconds since midnight.
double Timer();

// DateAdd. Months and years keep the day where the target month has it, else take its last day
// (31 Jan + 1 month = 29 Feb in a leap year); the time of day is kept. number is truncated toward
// zero. A result outside 100..9999 raises 5.
double DateAdd(std::string_view interval, double number, double date);

// DateDiff: how many interval boundaries lie between date1 and date2 (negative when date2 is
// earlier): "d" counts midnights, "h" full-hour marks, "m" month starts, "yyyy" new years, "ww"
// week starts (firstDayOfWeek), "w" whole weeks of seven days.
long DateDiff(std::string_view interval, double date1, double date2, int firstDayOfWeek = vbSunday);

// DatePart. "w" is the weekday counted from firstDayOfWeek; "ww" the week of the year
// (vbMonday + vbFirstFourDays gives ISO 8601 weeks, the 53rd included).
int DatePart(std::string_view interval, double date, int firstDayOfWeek = vbSunday,
             int firstWeekOfYear = vbFirstJan1);

int Year(double date);
int Month(double date);
int Day(double date);
int Hour(double date);
int Minute(double date);
int Second(double date);
// Weekday counted from firstDayOfWeek (1 = that day).
int Weekday(double date, int firstDayOfWeek = vbSunday);

}  // namespace kx::automation
