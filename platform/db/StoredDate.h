#pragma once
// How dates are stored in the embedded database: text "YYYY-MM-DD HH:MM:SS" (24-hour clock), so
// that text order is time order and ODBC literals {ts '...'} compare as written. The ADO layer
// writes dates in this form and reads them back into automation dates.
#include <optional>
#include <string>
#include <string_view>

namespace kx::db {

// An automation date (days since 1899-12-30) in the stored form, rounded to the second.
std::string formatStoredDate(double serial);
// Reads the stored form and the forms a caller may write into SQL text: "YYYY-MM-DD",
// "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS[.fff]", a "T" in place of the blank, "YYYYMMDD" and
// "YYYYMMDD HH:MM:SS". Empty when the text is none of them or names no valid date.
std::optional<double> parseStoredDate(std::string_view text);

}  // namespace kx::db
