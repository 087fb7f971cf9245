#pragma once
// Regional settings: the number, currency and date forms that conversions and formatting use.
// The built-in default is German and does not depend on the locales installed on the machine.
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
    std::string timeFormat = "HH:mm:ss";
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

    static const Regional& german();
};

// The settings in force for this thread (German unless a caller installed others).
const Regional& regional();
// Installs settings for this thread; returns the previous ones.
Regional setRegional(Regional r);

}  // namespace kx::text
