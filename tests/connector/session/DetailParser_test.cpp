/*
 * Tests parseEntry, which reads a typed detail entry into a DetailRange of numeric and text bounds
 * according to a field type, and Application::ParseAndFill, which does the same on an OBJDET row
 * inside a logged-on session. The pure tests pass an EntryEnvironment from germany() that supplies
 * the default currency, how it is displayed and a factor for each currency code. The session tests
 * take the field type from FLDART and the currency factors from DEV instead. Failures surface as
 * automation error numbers, read through errorOf.
 */
#include "connector/session/DetailParser.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "connector/session/Application.h"
#include "connector/session/SessionState.h"
#include "connector/util/FixedSettings.h"
#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/DateSerial.h"
#include "platform/os/Clock.h"
#include "platform/os/IniFile.h"
#include "SessionFixture.h"
#include "support/CrmDatabase.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

// The upper numeric bound the parser gives an open range such as "ab 100000" or "> 3".
constexpr double kOpen = 1e100;
constexpr double kJan2000 = 36526;    // 01.01.2000
constexpr double kEndOf2070 = 62458;  // 31.12.2070

using kx::test::errorOf;

// Only USD has a factor; any other code yields nullopt, so "XYZ 100" is read as text. The factor
// multiplies the amount: "USD 100" becomes 50. The display form "Eur" differs in case from the
// code "EUR", so tests can tell which of the two a display text used.
EntryEnvironment germany() {
    EntryEnvironment env;
    env.waehrung = "EUR";
    env.displayWaehrung = [] { return std::string("Eur"); };
    env.currencyFactor = [](const std::string& code) -> std::optional<double> {
        if (code == "USD") return 0.5;
        return std::nullopt;
    };
    return env;
}

// One expected reading: the von/bis numbers and the von/bis texts that parseEntry must write for
// the given entry and field type.
struct Case {
    int16_t typ;
    std::string entry;
    double vonNum, bisNum;
    std::string vonStr, bisStr;
};

// Each entry is parsed without a display text, so parseEntry must return an empty string. A fresh
// DetailRange per case keeps values from a previous case from passing unnoticed.
void expectCases(const std::vector<Case>& cases, const EntryEnvironment& env) {
    for (const Case& c : cases) {
        DetailRange r;
        EXPECT_EQ(parseEntry(c.entry, c.typ, false, env, r), "") << c.entry;
        EXPECT_DOUBLE_EQ(r.vonNum, c.vonNum) << c.typ << " " << c.entry;
        EXPECT_DOUBLE_EQ(r.bisNum, c.bisNum) << c.typ << " " << c.entry;
        EXPECT_EQ(r.vonStr, c.vonStr) << c.typ << " " << c.entry;
        EXPECT_EQ(r.bisStr, c.bisStr) << c.typ << " " << c.entry;
    }
}

// Type 2 reads numbers. A lone bound gives an open side: "bis 5" starts at 0, while "ab" or ">"
// ends at kOpen. Units scale only the value they follow, so in "1 - 2 mrd" both ends still come
// out as thousand millions.
TEST(DetailParser, NumberRanges) {
    expectCases(
        {
            {2, "100 - 200", 100, 200, "100", "200"},
            {2, "100 bis 200", 100, 200, "100", "200"},
            {2, "ab 100000", 100000, kOpen, "100000", "100000"},
            {2, "> 3", 3, kOpen, "3", "3"},
            {2, "bis 5", 0, 5, "", "5"},
            {2, "kleiner 5", 0, 5, "", "5"},
            {2, "7", 7, 7, "7", "7"},
            {2, "1,5", 1.5, 1.5, "1,5", "1,5"},
            {2, "1e5", 1e5, 1e5, "1E5", "1E5"},  // an exponent belongs to the number
            {2, "2,5E-3 - 1E+3", 0.0025, 1000, "2,5E-3", "1E+3"},
            {2, "3 E", 3, 3, "3 E", "3 E"},      // a letter apart from the digits is none
            {2, "4E", 4, 4, "4E", "4E"},         // nor is an E without digits
            {2, "1 - 2 mrd", 1e9, 2e9, "1", "2 MRD"},
            {2, "500 - 2 mrd", 500, 2e9, "500", "2 MRD"},
            {2, "3 t", 3000, 3000, "3 T", "3 T"},
            {2, "ab 3 Mio", 3e6, kOpen, "3 MIO", "3 MIO"},
            {2, "0 - 0", 0, kOpen, "0", "0"},  // a range whose upper value is 0 is open
            {2, "  egal", 0, 0, "", ""},
            {2, "???", 0, 0, "", ""},
            {8, "4 - 6", 4, 6, "4", "6"},
            {-3, "4 - 6", 4, 6, "4", "6"},  // unknown types read as numbers
            {11, "abc", 0, 0, "ABC", "ABC"},
        },
        germany());
}

// Type 1 reads amounts and strips the code before converting, type 3 upper-cases text, and type 4
// reads yes/no. In "EUR100" the first digit is taken as the separator after the code, leaving
// "00".
TEST(DetailParser, CurrencyTextYesNoAndOptions) {
    expectCases(
        {
            {1, "EUR 100", 100, 100, "100", "100"},
            {1, "EUR100", 0, 0, "00", "00"},  // the character after the code goes
            {1, "100", 100, 100, "100", "100"},
            {1, "USD 100", 50, 50, "100", "100"},
            {1, "usd 100 - 200", 50, 100, "100", "200"},
            {1, "XYZ 100", 0, 0, "XYZ 100", "XYZ 100"},  // unknown code: no number
            {3, "a - k", 0, 0, "A", "K"},
            {6, "10000 bis 19999", 0, 0, "10000", "19999"},
            {3, "O'Brien", 0, 0, "O", "O"},  // the apostrophe ends an entry outside Switzerland
            {0, " Balkon ", 0, 0, "BALKON", "BALKON"},
            {7, "Schulz - Meier", 0, 0, "SCHULZ - MEIER", "SCHULZ - MEIER"},
            {3, "egal", 0, 0, "", ""},
        },
        germany());

    // Each of these spellings counts as yes and gives 1 with the text "Ja". The empty entry below
    // counts as no.
    for (const char* yes : {"ja", "x", "yes", "oui", "si", "V", "2"})
        expectCases({{4, yes, 1, 1, "Ja", ""}}, germany());
    for (const char* no : {"nein", "n", "", "0"}) expectCases({{4, no, 0, 0, "Nein", ""}}, germany());

    // keepApostrophe alone changes the outcome: the same entry that stops at "O" above is kept
    // whole.
    EntryEnvironment swiss = germany();
    swiss.keepApostrophe = true;
    expectCases({{3, "O'Brien", 0, 0, "O'BRIEN", "O'BRIEN"}}, swiss);
}

// Type 5 reads dates as day serials, where 36526 is 01.01.2000. An open upper date ends at
// 31.12.2070, and relative entries such as "+7" count days from today.
TEST(DetailParser, DateRanges) {
    // Days counted from today are counted from the clock's day, whatever its time.
    os::ManualClock clock(kJan2000 + 59 + timeSerial(23, 59, 59));  // 29.02.2000
    os::ScopedClock useClock(clock);
    const double today = kJan2000 + 59;
    expectCases(
        {
            {5, "01.01.2000", kJan2000, kJan2000, "01.01.2000", "01.01.2000"},
            {5, "ab 01.01.2000", kJan2000, kEndOf2070, "01.01.2000", "31.12.2070"},
            {5, "01.01.2000 - *", kJan2000, kEndOf2070, "01.01.2000", "31.12.2070"},
            {5, "01.01.2000 - 31.01.2000", kJan2000, kJan2000 + 30, "01.01.2000", "31.01.2000"},
            {5, "bis 01.01.2000", 0, kJan2000, "", "01.01.2000"},
            {5, "+7", today + 7, today + 7, "+7", "+7"},
            {5, "-1", today - 1, today - 1, "-1", "-1"},
            {5, "36526", kJan2000, kJan2000, "36526", "36526"},  // no date text: a day count
            {5, "500", -1, -1, "500", "500"},                    // too small for a day count
            {5, "9999999", 0, 0, "9999999", "9999999"},          // beyond 31.12.9999
        },
        germany());
}

// With the display flag set, parseEntry returns a tidied text. Runs of spaces collapse around the
// dash, and the note after "~" is left out of that text.
TEST(DetailParser, DisplayText) {
    const EntryEnvironment env = germany();
    DetailRange r;
    EXPECT_EQ(parseEntry("100  -  200 ~ Hallo", 2, true, env, r), "100 - 200");
    EXPECT_DOUBLE_EQ(r.vonNum, 100);  // the note stays part of what is read
    EXPECT_EQ(parseEntry("egal ~ x", 2, true, env, r), "egal");
    // An amount without a code is shown in the default currency as stored; a known code as typed.
    EXPECT_EQ(parseEntry("100", 1, true, env, r), "Eur 100");
    EXPECT_EQ(parseEntry("USD 100", 1, true, env, r), "USD 100");
    EXPECT_EQ(parseEntry("XYZ 100", 1, true, env, r), "Eur XYZ 100");
    EXPECT_EQ(parseEntry("EUR 100", 1, true, env, r), "EUR 100");
}

// Error 6 must come for any result too large for a double. This covers a unit multiplying an
// already huge value: 1.7e308 times 1e9 thousand millions.
TEST(DetailParser, OverflowRaises) {
    // A number beyond the range of a Double, given or made by a unit, is an overflow: never the
    // digits before its exponent, never 0.
    const std::string huge = "17" + std::string(307, '0');
    const struct {
        int16_t typ;
        std::string entry;
    } cases[] = {
        {2, huge + " MRD"},  // 1.7e308 thousand millions
        {2, "1e400"},        {2, "-1E400"},           {2, "ab 1E400"},
        {2, "5 - 1e999"},    {2, "1" + std::string(400, '0')},
        {1, "EUR 1e400"},    {4, "1e400"},            {5, "+1e400"},
    };
    // A new environment per call, so no parse depends on what an earlier failing parse left
    // behind.
    for (const auto& c : cases) {
        DetailRange r;
        EXPECT_EQ(errorOf([&] { parseEntry(c.entry, c.typ, false, germany(), r); }), 6) << c.typ << " " << c.entry;
    }
    // Below the range of a Double a number is 0, as the conversion reads it.
    DetailRange r;
    // An underflowing exponent is accepted without error and reads as 0.
    parseEntry("1e-400", 2, false, germany(), r);
    EXPECT_DOUBLE_EQ(r.vonNum, 0);
}

// --- through the session ----------------------------------------------------------------------------

const std::string kWohnflaeche = "{DE000000-000F-4000-8000-000000000001}";  // TYP 2
const std::string kKaufpreis = "{DE000000-000F-4000-8000-000000000002}";    // TYP 1
const std::string kBemerkung = "{DE000000-000F-4000-8000-000000000006}";    // TYP 3

// A logged-on session through SessionTest. Each case reuses one stored demo OBJDET row and sets
// only the columns the parser depends on.
class DetailParserSession : public SessionTest {
  protected:

    // The OBJDET row of the first demo object, with EINGABE and FLDART_DSN set.
    Ptr<ado::Recordset> detailRow(const std::string& fldart, const Variant& eingabe) {
        // The recordset is edited in memory only. Nothing is saved back, so every case starts from
        // the row as it is stored.
        auto rs = open("Select * From OBJDET Where DSN = '{DE000000-000C-4000-8000-000000000001}'");
        rs->Fields()->Item(Variant("FLDART_DSN"))->setValue(Variant(fldart));
        rs->Fields()->Item(Variant("EINGABE"))->setValue(eingabe);
        return rs;
    }
    static Variant value(const Ptr<ado::Recordset>& rs, const char* column) {
        return rs->Fields()->Item(Variant(column))->Value();
    }
};

// A negative typ makes ParseAndFill take the type from the row's FLDART. The DEV row for XXD with
// ENTSPRECHEN 2 turns 100 into 50, as USD does with its factor of 0.5.
TEST_F(DetailParserSession, FillsTheRowByTheFieldType) {
    exec(
        "Insert Into DEV (DSN, KÜRZEL, ENTSPRECHEN) Values ('{DE000000-0012-4000-8000-0000000000F1}', 'XXD', "
        "2)");
    logon();
    struct RowCase {
        std::string fldart, entry;
        int16_t typ;
        double vonNum, bisNum;
        std::string vonStr, bisStr;
    };
    // Type 3 reads "CHF 100" as text, so the code stays part of the lower bound.
    const RowCase cases[] = {
        {kWohnflaeche, "100 - 200", -1, 100, 200, "100", "200"},   // type from FLDART
        {kKaufpreis, "XXD 100", -1, 50, 50, "100", "100"},         // currency from DEV
        {kKaufpreis, "CHF 100 - 200", 3, 0, 0, "CHF 100", "200"},  // an explicit type wins
        {kBemerkung, "a - k", -2, 0, 0, "A", "K"},
    };
    for (const RowCase& c : cases) {
        auto rs = detailRow(c.fldart, Variant(c.entry));
        bool msg = false;
        EXPECT_EQ(app->ParseAndFill(rs, c.typ, msg), "") << c.entry;
        EXPECT_DOUBLE_EQ(value(rs, "VON_NUM").toDouble(), c.vonNum) << c.entry;
        EXPECT_DOUBLE_EQ(value(rs, "BIS_NUM").toDouble(), c.bisNum) << c.entry;
        EXPECT_EQ(value(rs, "VON_STR").toString(), c.vonStr) << c.entry;
        EXPECT_EQ(value(rs, "BIS_STR").toString(), c.bisStr) << c.entry;
    }

    // A Null entry is an empty one; by name, with the display text asked for.
    auto rs = detailRow(kKaufpreis, Variant::null());
    // Passed as variants through Dispatch, as a client calling by name would. The display flag is
    // true, so the result is the default code "EUR" from the session followed by the empty entry.
    std::vector<Variant> args{Variant(rs), Variant(int16_t(-1)), Variant(true)};
    EXPECT_EQ(Dispatch(ObjectPtr(app)).call("ParseAndFill", args).toString(), "EUR ");
    EXPECT_DOUBLE_EQ(value(rs, "VON_NUM").toDouble(), 0);
    EXPECT_EQ(value(rs, "VON_STR").toString(), "");
}

// Each bound is cut to 50 characters after it is upper-cased. The parts are 60 and 70 characters
// long, so both get cut.
TEST_F(DetailParserSession, TextsAreCutToTheirColumns) {
    logon();
    const std::string left(60, 'a'), right(70, 'b');
    auto rs = detailRow(kBemerkung, Variant(left + " - " + right));
    bool msg = false;
    app->ParseAndFill(rs, -1, msg);
    EXPECT_EQ(value(rs, "VON_STR").toString(), std::string(50, 'A'));
    EXPECT_EQ(value(rs, "BIS_STR").toString(), std::string(50, 'B'));
}

// With the standard country 'che' the session turns on keeping the apostrophe, which germany()
// leaves off.
TEST_F(DetailParserSession, SwissInstallationKeepsTheApostrophe) {
    exec("Update STD Set Land = 'che'");
    logon();
    auto rs = detailRow(kBemerkung, Variant("O'Brien"));
    bool msg = false;
    app->ParseAndFill(rs, -1, msg);
    EXPECT_EQ(value(rs, "VON_STR").toString(), "O'BRIEN");
}

// Each failure is raised as its own error number: 602 before logon, 9 for a FLDART key with no
// row, and 94 for a Null key.
TEST_F(DetailParserSession, Failures) {
    auto rs = detailRow(kWohnflaeche, Variant("5"));
    bool msg = false;
    EXPECT_EQ(errorOf([&] { app->ParseAndFill(rs, 2, msg); }), 602);  // no logon

    logon();
    rs = detailRow("{00000000-0000-0000-0000-000000000000}", Variant("5"));
    EXPECT_EQ(errorOf([&] { app->ParseAndFill(rs, -1, msg); }), 9);  // unknown field type
    rs->Fields()->Item(Variant("FLDART_DSN"))->setValue(Variant::null());
    EXPECT_EQ(errorOf([&] { app->ParseAndFill(rs, -1, msg); }), 94);

    exec(
        "Insert Into DEV (DSN, KÜRZEL, ENTSPRECHEN) Values ('{DE000000-0012-4000-8000-0000000000F2}', 'NUL', "
        "0)");
    rs = detailRow(kKaufpreis, Variant("NUL 5"));
    EXPECT_EQ(errorOf([&] { app->ParseAndFill(rs, -1, msg); }), 11);
    // The earlier entry failed with error 11 on a currency whose ENTSPRECHEN is 0. The row still
    // holds its stored VON_NUM, so nothing was written before that error was raised.
    EXPECT_DOUBLE_EQ(value(rs, "VON_NUM").toDouble(), 145);  // the row keeps its values
    rs = detailRow(kWohnflaeche, Variant("1e400"));
    EXPECT_EQ(errorOf([&] { app->ParseAndFill(rs, -1, msg); }), 6);
    EXPECT_DOUBLE_EQ(value(rs, "VON_NUM").toDouble(), 145);
}

// GetFldArt returns the field type's KÜRZEL and fills the type, sort key, evaluation option and
// group. A type inserted after logon must still be found.
TEST_F(DetailParserSession, FieldTypesAreReadOnceAndAgainForANewOne) {
    logon();
    int16_t typ = 0, bewopt = 0;
    std::string sortierung, gruppen;
    EXPECT_EQ(GetFldArt(kWohnflaeche, typ, sortierung, bewopt, gruppen), "Wohnfläche");
    EXPECT_EQ(typ, 2);
    EXPECT_EQ(sortierung, "010");
    EXPECT_EQ(gruppen, "Flächen");
    EXPECT_EQ(GetFldArt(kBemerkung, typ, sortierung, bewopt, gruppen), "Bemerkung");
    EXPECT_EQ(gruppen, "");  // Null

    // A later field type, without an evaluation option, is read on its first use.
    exec("Insert Into FLDART (DSN, KÜRZEL, TYP) Values ('{DE000000-000F-4000-8000-0000000000F1}', 'Neu', 4)");
    // Preset to a nonzero value, so the check below proves that GetFldArt clears the option for a
    // type without one instead of leaving the caller's value.
    bewopt = 7;
    EXPECT_EQ(GetFldArt("{DE000000-000F-4000-8000-0000000000F1}", typ, sortierung, bewopt, gruppen), "Neu");
    EXPECT_EQ(typ, 4);
    EXPECT_EQ(bewopt, 0);
}

}  // namespace
}  // namespace kx::connector::test
