#pragma once
// The detail-entry parser: turns what a user typed into a detail row's EINGABE ("100 - 200",
// "ab 3 Mio", "ja", "01.01.2000 - *", "EUR 100") into the searchable range kept beside it:
// VON_NUM / BIS_NUM and VON_STR / BIS_STR. How an entry is read depends on the value type (TYP) of
// its field type (table FLDART):
//
//   0, 7, 10         option / address: numbers 0, both texts the prepared entry
//   1                currency: a leading currency code is converted, then as a number range
//   2, 8, 9, other   number range ("von"/"ab"/">" and "bis"/"<" keywords, "a - b", "a bis b",
//                    units MRD / T / M, an open upper end is 1e100)
//   3, 6             text range
//   4                yes / no
//   5                date range (open upper end 31.12.2070, "+n" / "-n" days from today)
//
// An entry beginning with "???" or "EGA" (egal) carries no value. Everything after a "~" is a
// note: it is not shown in the display text, yet the range is read from the whole entry.
//
// parseEntry is the parser proper and needs no session; ParseEingabe and ParseAndFill take the
// installation's country, currency and connection from the thread's logged-on session.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/automation/Object.h"

namespace kx::connector {

// The range an entry stands for. Both numbers are at most 1e100 (which also marks an open end).
struct DetailRange {
    double vonNum = 0;
    double bisNum = 0;
    std::string vonStr;
    std::string bisStr;
};

// What the parser needs to know about the installation.
struct EntryEnvironment {
    // True in Switzerland, where the apostrophe is the thousands separator; elsewhere an entry is
    // cut before its first apostrophe.
    bool keepApostrophe = false;
    // The default currency code, upper case ("" when the installation has none).
    std::string waehrung;
    // The default currency as stored, for the display text of an amount typed without a code.
    std::function<std::string()> displayWaehrung;
    // The factor that turns an amount in the given currency into the default currency; empty when
    // the code is unknown. May be unset: every code is then unknown.
    std::function<std::optional<double>(const std::string& code)> currencyFactor;
};

// Parses text as an entry of value type typ into out (reset first). Returns the display text when
// bMsg is set, else "". Raises 6 when a number times its unit or currency factor leaves the range
// of a Double, and whatever currencyFactor raises.
std::string parseEntry(const std::string& text, int16_t typ, bool bMsg, const EntryEnvironment& env,
                       DetailRange& out);

// parseEntry with the installation of the thread's logged-on session (its STD row and the table
// DEV). Raises 602 without a logged-on user.
std::string ParseEingabe(const std::string& text, double& vonNum, double& bisNum, std::string& vonStr,
                         std::string& bisStr, int16_t typ, bool bMsg);

// Fills VON_NUM, BIS_NUM, VON_STR and BIS_STR of the current row of rsDets from its EINGABE, without
// saving the row; the texts are cut to the defined size of their columns. A negative typ is taken
// from the row's field type (FLDART_DSN). Returns the display text when bMsg is set, else "".
// On an error the row keeps what was already written.
std::string parseAndFillRow(const kx::automation::Ptr<kx::ado::Recordset>& rsDets, int16_t typ, bool bMsg);

// The field type dsn from the thread's cache of FLDART (read once per session, at most 5000 rows):
// returns its KÜRZEL and sets typ, sortierung, bewopt and gruppen. Raises 9 when dsn is not there.
std::string GetFldArt(const std::string& dsn, int16_t& typ, std::string& sortierung, int16_t& bewopt,
                      std::string& gruppen);

// The leading number of text (digits, signs, apostrophes, ".", "," and blanks, and an exponent
// "E" with its digits right behind them) by the regional number rules; 0 when there is none.
// Raises 6 (overflow) for a number beyond the range of a Double.
double StrToDbl(const std::string& text);

// A date entry as an automation date: "+n" / "-n" days from today, a date with optional time by the
// regional rules, a bare day count above 1000; 0 for an empty text, -1 for a small number. Raises
// only 6, for a day offset beyond the range of a Double.
double ParseDate(const std::string& text);

// 1e9, 1000 or 1e6 when text holds the (translated) abbreviation MRD, T or M, tried in that order;
// 1 otherwise.
double GetUnitFactor(const std::string& text);

// Trimmed, with every run of blanks collapsed to one.
std::string TrimSpaces(const std::string& text);

}  // namespace kx::connector
