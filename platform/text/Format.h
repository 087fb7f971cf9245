#pragma once
// BASIC's Format, FormatNumber, FormatCurrency, FormatPercent and FormatDateTime under the regional
// settings in force (platform/text Regional, German by default).
//
// Format codes for dates (case does not matter, except for the AM/PM forms):
//   d dd ddd dddd     day, two-digit day, abbreviated and full weekday name
//   ddddd dddddd      short date, long date (regional pictures); c the general date
//   w ww              weekday number (Sunday 1), week of the year (the week of 1 January is 1)
//   m mm mmm mmmm     month, two-digit month, abbreviated and full month name; m and mm directly
//                     after an hour code (h, hh, separators between allowed) are minutes
//   q y yy yyyy       quarter, day of the year, two- and four-digit year
//   h hh n nn s ss    hour, minute, second with and without a leading zero; ttttt the long time
//   AM/PM am/pm A/P a/p AMPM   12-hour clock and its designator
//   / :               the regional date and time separators
//   "text" \c         literal text and a literal character; other characters stand for themselves
// Format codes for numbers, in up to four sections separated by ";" (positive;negative;zero;null):
//   0 #               digit placeholders (0 shows a zero where the number has none)
//   .                 the regional decimal character; "," between digit placeholders groups the
//                     digits, directly before the decimal character (or at the end) divides by 1000
//   %                 multiplies by 100 and shows "%"; E+ E- e+ e- scientific form
//   "text" \c         literal text; - + ( ) $ blank and other characters stand for themselves
// Named formats: General Date, Long Date, Medium Date, Short Date, Long Time, Medium Time,
// Short Time, General Number, Currency, Fixed, Standard, Percent, Scientific, Yes/No, True/False,
// On/Off.
//
// Numbers are rounded as BASIC does: from their 15-digit decimal form, halves away from zero.
#include <string>
#include <string_view>

namespace kx::text {

// Format(number, fmt). A date format shows the number as an automation date (error 6 when the
// number lies outside the date range); an empty format gives the CStr form.
std::string formatNumber(double value, std::string_view fmt);
// Format(date, fmt). A number format shows the serial as a number; an empty format gives the
// general date form.
std::string formatDate(double serial, std::string_view fmt);
// Format(boolean, fmt): an empty format gives the regional True/False texts; number formats see
// True as -1.
std::string formatBoolean(bool value, std::string_view fmt);
// Format(text, fmt) as BASIC dispatches it: a text that reads as a number is formatted as that
// number, one that reads as a date as that date; any other text goes through the text codes
// @ & < > ! (sections: non-empty;empty). An empty format returns the text unchanged.
std::string formatString(std::string_view text, std::string_view fmt);
// True when the format (not a named one) holds date codes and no digit placeholders.
bool isDateFormat(std::string_view fmt);

// Tri-state arguments of the FormatNumber family: -1 yes, 0 no, -2 the regional default.
constexpr int kTristateTrue = -1;
constexpr int kTristateFalse = 0;
constexpr int kTristateUseDefault = -2;

// FormatNumber / FormatCurrency / FormatPercent. numDigitsAfterDecimal -1 is the regional default.
// Values outside -1..99 for the digits or other tri-state values raise error 5.
std::string vbFormatNumber(double value, int numDigitsAfterDecimal = -1, int includeLeadingDigit = -2,
                           int useParensForNegativeNumbers = -2, int groupDigits = -2);
std::string vbFormatCurrency(double value, int numDigitsAfterDecimal = -1, int includeLeadingDigit = -2,
                             int useParensForNegativeNumbers = -2, int groupDigits = -2);
std::string vbFormatPercent(double value, int numDigitsAfterDecimal = -1, int includeLeadingDigit = -2,
                            int useParensForNegativeNumbers = -2, int groupDigits = -2);
// FormatDateTime: 0 general date, 1 long date, 2 short date, 3 long time, 4 short time (24-hour
// hours and minutes). Other values raise error 5.
std::string vbFormatDateTime(double serial, int namedFormat = 0);

// A date in a regional picture (system picture codes, see Regional.h).
std::string formatDatePicture(double serial, std::string_view picture);
// The four regional forms.
std::string shortDateText(double serial);
std::string longDateText(double serial);
std::string longTimeText(double serial);
std::string shortTimeText(double serial);

}  // namespace kx::text
