#pragma once
// Regional settings: the number, currency and date forms that conversions and formatting use.
// The built-in default is German and does not depend on the locales installed on the machine.
//
// Date and time pictures (shortDate, longDate, timeFormat, shortTime) use the system picture codes:
// d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh (12-hour), H HH (24-hour), m mm, s ss, t tt
// (AM/PM designator), text in single quotes; these are not the codes of BASIC's Format.
#include <array>
#include <string>

namespace kx::text {

struct Regional {
    std::string decimal = ",";
    std::string group = ".";
    std::string currencySymbol = "€";
    int currencyDigits = 2;
    std::string shortDate = "dd.MM.yyyy";
    std::string longDate = "dddd, d. MMMM yyyy";
    std::string timeFormat = "HH:mm:ss";  // the long time format
    std::string dateSeparator = ".";
    std::string timeSeparator = ":";
    std::string trueText = "Wahr";
    std::string falseText = "Falsch";
    std::array<std::string, 7> dayNames{"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                        "Donnerstag", "Freitag", "Samstag"};
    std::array<std::string, 7> dayAbbrev{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    std::array<std::string, 12> monthNames{"Januar",    "Februar", "März",     "April",
                                           "Mai",       "Juni",    "Juli",     "August",
                                           "September", "Oktober", "November", "Dezember"};
    std::array<std::string, 12> monthAbbrev{"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                            "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    std::string shortTime = "HH:mm";
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    // Numbers: digits after the decimal character, a zero before it for values between -1 and 1,
    // the size of digit groups (0: no grouping), and the negative form ("n" stands for the number).
    int numDigits = 2;
    bool leadingZero = true;
    int groupSize = 3;
    std::string negativeNumber = "-n";
    // Currency forms: "n" stands for the number, "$" for the currency symbol.
    std::string currencyPositive = "n $";
    std::string currencyNegative = "-n $";
    // Texts of Format's "Yes/No" and "On/Off" forms.
    std::string yesText = "Ja";
    std::string noText = "Nein";
    std::string onText = "Ein";
    std::string offText = "Aus";
    // Two-digit years up to this year's last two digits are read into its century, others into the
    // century before (29 -> 2029, 30 -> 1930).
    int twoDigitYearMax = 2029;

    static const Regional& german();
};

// The settings in force for this thread (German unless a caller installed others).
const Regional& regional();
// Installs settings for this thread; returns the previous ones.
Regional setRegional(Regional r);

}  // namespace kx::text
