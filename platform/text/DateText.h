#pragma once
// Text forms of automation dates and numbers under the regional settings in force (platform/text
// Regional): what CStr, CDate, IsDate and CDbl of text rely on.
#include <optional>
#include <string>
#include <string_view>

namespace kx::text {

// The general date form: the short date, and the long time after a blank when the time is not
// midnight; the time alone when the date part is 0 (1899-12-30), so the date 0 is "00:00:00".
// German: "24.12.2024", "24.12.2024 13:05:00", "13:05:00".
std::string formatGeneralDate(double serial);

// Parses a date, a time or both as CDate and IsDate read text under the regional settings:
//   dates   18.12.2008, 18.12.08, 1.2.8, 18/12/2008, 18-12-2008, 18 12 2008 (day, month, year in
//           the order of the short date picture), 2008-12-18 (a year of three or four digits
//           first), 18.12. and 18.12 (the current year), 12.2008 (the first of the month),
//           month names full or abbreviated, German or English (18. Dezember 2008, 18-Dez-08,
//           Dec 18, 2008), a leading weekday name (Donnerstag, 18. Dezember 2008);
//           where the regional order gives no valid date, month-day-year is tried
//   times   14:05, 14:05:09, 2:05 PM, 2 PM, before or after the date
// Two-digit years follow Regional::twoDigitYearMax. The result is empty for anything else,
// including days and months out of range (31.02.2008) and years outside 100..9999.
std::optional<double> parseDate(std::string_view text);

// Where parseDate takes the current year from: the clock in force for the calling thread, which
// lives in the os layer above this one; that layer names its source here when it is loaded. Until
// then (and with nullptr) the system's time is read.
void setCurrentYearSource(int (*source)());

// A number as CStr writes it: up to 15 significant digits, the regional decimal character, no
// digit grouping; exponent form from 1E+15 up and below 0.0001 ("1E-05").
std::string formatNumber(double value);
// The same for a Single: up to 7 significant digits.
std::string formatSingle(float value);
// The locale-independent short form (Str without its leading blank): "." as decimal point, no
// zero before it (".5", "-.25"), up to 15 significant digits.
std::string formatNumberInvariant(double value);

// A number as CDbl reads text: regional decimal and group characters (group characters only
// before the decimal character), a sign in front or behind, parentheses for negative, the
// currency symbol, an exponent (E), blanks around; &H hex and &O octal forms (up to 4 hex digits
// a 16-bit, up to 8 a 32-bit value, as BASIC reads them). Empty when the text is not a number
// or does not fit a Double; `beyondRange`, when given, tells the second case (a well-formed number
// too large for a Double, such as 1E400) from the first.
std::optional<double> parseNumber(std::string_view text, bool* beyondRange = nullptr);

}  // namespace kx::text
