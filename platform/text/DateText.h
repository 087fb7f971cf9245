#pragma once
// Text forms of automation dates and numbers under the regional settings in force (platform/text
// Regional): what CStr, CDate, IsDate and CDbl of text rely on.
#include <optional>
#include <string>
#include <string_view>

namespace kx::text {

// The general date form: date only when the time is 0, time only when the date is 0
// (1899-12-30), else both ("24.12.2024 13:05:00").
std::string formatGeneralDate(double serial);
// Parses a date, a time or both as CDate reads text (regional order, month names, "." "/" "-").
std::optional<double> parseDate(std::string_view text);
// A number as CStr writes it: shortest form that reads back, regional decimal character.
std::string formatNumber(double value);
// A number as CDbl reads text: regional decimal and group characters, sign, exponent, blanks
// around; &H hex and &O octal forms. Empty when the text is not a number.
std::optional<double> parseNumber(std::string_view text);

}  // namespace kx::text
