// clsTools as scripts use it: lists, formats under the German settings, working days and legal
// holidays, the country list, the wrappers, and placeholders in both bindings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../DeveloperFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/DateSerial.h"
#include "platform/os/Clock.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

Variant date(int y, int m, int d) { return Variant(Date{dateSerial(y, m, d)}); }

class ToolsTest : public DeveloperSession {
  protected:
    void SetUp() override {
        DeveloperSession::SetUp();
        tools = dev.get("oTools");
    }
    Dispatch tools;
};

TEST_F(ToolsTest, StrListDeleteFirst) {
    struct Case {
        std::string buffer, delim, first, rest;
    };
    const Case cases[] = {
        {"a|b|c", "|", "a", "b|c"}, {"abc", "|", "abc", ""}, {"|b", "|", "", "b"},     {"", "|", "", ""},
        {"a\r\nb", "\r\n", "a", "b"}, {"k1, k2", ",", "k1", " k2"}, {"aXbxc", "x", "aXb", "c"},
    };
    for (const Case& c : cases) {
        std::vector<Variant> args{Variant(c.buffer), Variant(c.delim)};
        EXPECT_EQ(tools.call("StrList_DeleteFirst", args).toString(), c.first) << c.buffer;
        EXPECT_EQ(args[0].toString(), c.rest) << c.buffer;
    }
    std::vector<Variant> byDefault{Variant("x|y")};
    EXPECT_EQ(tools.call("StrList_DeleteFirst", byDefault).toString(), "x");
}

TEST_F(ToolsTest, FormatsUnderGermanSettings) {
    EXPECT_EQ(tools.call("FormatNumber", {Variant(1234.5)}).toString(), "1.234,50");
    EXPECT_EQ(tools.call("FormatNumber", {Variant(-0.5), Variant(int32_t{1}), Variant(int32_t{0}),
                                          Variant(int32_t{-1})})
                  .toString(),
              "(,5)");
    EXPECT_EQ(tools.call("FormatPercent", {Variant(0.255)}).toString(), "25,50%");
    EXPECT_EQ(tools.call("FormatCurrency", {Variant(1234.5)}).toString(), "1.234,50 €");
    // The currency of the settings row (EUR), before or after the number, or left out.
    EXPECT_EQ(tools.call("FormatCurrencyKX", {Variant(1234.5)}).toString(), "1.234,50 EUR");
    EXPECT_EQ(tools.call("FormatCurrencyKX", {Variant(5.0), Variant("CHF"), Variant(int32_t{0})}).toString(),
              "CHF 5,00");
    EXPECT_EQ(tools.call("FormatCurrencyKX", {Variant(5.0), Variant("CHF"), Variant(int32_t{2})}).toString(), "5,00");
    // The session reads the settings row at logon: an empty currency shows after the next binding.
    exec("UPDATE STD SET WÄHRUNG = NULL");
    bind();
    EXPECT_EQ(tools.call("FormatCurrencyKX", {Variant(5.0)}).toString(), "5,00");
    const Variant when(Date{dateSerial(2026, 12, 13) + timeSerial(21, 5, 7)});
    EXPECT_EQ(tools.call("FormatDateTime", {when}).toString(), "13.12.2026 21:05:07");
    EXPECT_EQ(tools.call("FormatDateTime", {when, Variant(int32_t{2})}).toString(), "13.12.2026");
    EXPECT_EQ(tools.call("FormatDateTime", {when, Variant(int32_t{4})}).toString(), "21:05");
}

TEST_F(ToolsTest, WorkingDaysAndHolidays) {
    EXPECT_EQ(tools.call("IsFeiertag", {date(2026, 4, 6)}).toString(), "Ostermontag");
    EXPECT_EQ(tools.call("IsFeiertag", {Variant(Date{dateSerial(2026, 12, 25) + 0.75})}).toString(),
              "1. Weihnachtsfeiertag");
    EXPECT_EQ(tools.call("IsFeiertag", {date(2026, 4, 7)}).toString(), "");
    struct Case {
        Variant day;
        Variant holiday, saturday, sunday;
        bool working;
    };
    const Variant t(true), f(false);
    const Case cases[] = {
        {date(2026, 4, 6), t, t, t, false},  // Easter Monday
        {date(2026, 4, 6), f, t, t, true},
        {date(2026, 4, 7), t, t, t, true},
        {date(2026, 4, 11), t, t, t, false},  // Saturday
        {date(2026, 4, 11), t, f, t, true},
        {date(2026, 4, 5), t, t, f, true},    // Easter Sunday with Sundays allowed
        {date(2026, 4, 6), Variant(int32_t{1}), t, t, true},  // only True (-1) sets a flag
    };
    for (const Case& c : cases) {
        std::vector<Variant> args{c.day, c.holiday, c.saturday, c.sunday};
        EXPECT_EQ(tools.call("IsArbeitstag", args).toBool(), c.working) << c.day.toString();
    }

    struct Move {
        Variant value, start, ref;
        bool weekend;
        Variant expected;
    };
    const Move moves[] = {
        // A Friday plan moved to a Saturday start lands on Monday; without the weekend rule on Saturday.
        {date(2026, 3, 13), date(2026, 3, 14), date(2026, 3, 13), true, date(2026, 3, 16)},
        {date(2026, 3, 13), date(2026, 3, 14), date(2026, 3, 13), false, date(2026, 3, 14)},
        // Two days after the reference, started on a Thursday: Friday and Monday are the two working days.
        {date(2026, 3, 3), date(2026, 3, 12), date(2026, 3, 1), true, date(2026, 3, 16)},
        // Good Friday and Easter Monday are skipped. A date with a time of day keeps its time on the
        // new day; a date without one lands on the day alone, whatever time the start holds.
        {Variant(Date{dateSerial(2026, 3, 2) + 0.5}), Variant(Date{dateSerial(2026, 4, 2) + 0.25}), date(2026, 3, 1),
         true, Variant(Date{dateSerial(2026, 4, 7) + 0.5})},
        {date(2026, 3, 2), Variant(Date{dateSerial(2026, 4, 2) + 0.25}), date(2026, 3, 1), true, date(2026, 4, 7)},
        // Before the reference: the first working day on or after the start.
        {date(2026, 2, 1), date(2026, 4, 3), date(2026, 3, 1), true, date(2026, 4, 7)},
        {Variant("kein Datum"), date(2026, 4, 3), date(2026, 3, 1), true, Variant("kein Datum")},
        {Variant::null(), date(2026, 4, 3), date(2026, 3, 1), true, Variant::null()},
    };
    for (const Move& m : moves) {
        std::vector<Variant> args{m.value, m.start, m.ref, Variant(m.weekend), Variant(true)};
        const Variant moved = tools.call("MoveDate", args);
        const auto show = [](const Variant& v) { return v.isNull() ? std::string("Null") : v.toString(); };
        EXPECT_EQ(moved.type(), m.expected.type()) << show(m.value);
        EXPECT_EQ(show(moved), show(m.expected)) << show(m.value);
    }
}

// Without the holiday calendar (libkxhosts.so not registered) a holiday cannot be told: the members
// that would need it raise 429 naming the class instead of calling Christmas a working day.
TEST_F(ToolsTest, WithoutTheHolidayCalendarTheMembersThatNeedItRaise) {
    removeRegistration("prelastdc10.cLegalHolidays");
    const Variant t(true), f(false);
    const std::vector<std::function<void()>> needing = {
        [&] { tools.call("IsFeiertag", {date(2026, 12, 25)}); },
        [&] {
            std::vector<Variant> args{date(2026, 12, 25), t, t, t};
            tools.call("IsArbeitstag", args);
        },
        [&] {
            std::vector<Variant> args{date(2026, 12, 1), date(2026, 12, 24), date(2026, 12, 1), t, t};
            tools.call("MoveDate", args);
        },
    };
    for (const auto& call : needing) {
        const auto raised = kx::test::raisedBy(call);
        EXPECT_EQ(raised.number, 429);
        EXPECT_NE(raised.description.find("prelastdc10.cLegalHolidays"), std::string::npos)
            << raised.description;
    }
    // What needs no calendar still answers: the weekend, and a weekday with the holiday flag off.
    std::vector<Variant> saturday{date(2026, 12, 26), t, t, t};
    EXPECT_FALSE(tools.call("IsArbeitstag", saturday).toBool());
    std::vector<Variant> christmas{date(2026, 12, 25), f, t, t};
    EXPECT_TRUE(tools.call("IsArbeitstag", christmas).toBool());
}

TEST_F(ToolsTest, CountryListAndWrappers) {
    auto land = objectCast<kx::ado::Recordset>(tools.call("GetLandRS").toObject());
    ASSERT_TRUE(land);
    EXPECT_EQ(land->RecordCount(), 3);
    EXPECT_EQ(land->Fields()->Item(Variant("Land"))->Value().toString(), "Deutschland");
    EXPECT_EQ(land->Fields()->Item(Variant("Id"))->Value().toString(), "0049");

    EXPECT_DOUBLE_EQ(tools.call("vbVal", {Variant(" 1 2,5")}).toDouble(), 12);
    EXPECT_DOUBLE_EQ(tools.call("vbVal", {Variant("3.5e2x")}).toDouble(), 350);
    EXPECT_DOUBLE_EQ(tools.call("vbVal", {Variant("&H1F")}).toDouble(), 31);
    EXPECT_EQ(tools.call("vbStr", {Variant(2.5)}).toString(), " 2.5");
    EXPECT_EQ(tools.call("vbStr", {Variant(-3)}).toString(), "-3");
    EXPECT_TRUE(tools.call("vbLike", {Variant("A4711-1.jpg"), Variant("A####-#.[jp]*")}).toBool());
    EXPECT_FALSE(tools.call("vbLike", {Variant("a4711"), Variant("A*")}).toBool());

    // The one Dir search of the process: nothing to continue yet, then the names in order.
    EXPECT_EQ(errorOf([&] { tools.call("vbDir"); }), 5);
    for (const char* name : {"b.txt", "a.txt", "c.doc"}) std::ofstream(folder() + "/" + name) << "x";
    EXPECT_EQ(tools.call("vbDir", {Variant(folder() + "\\*.txt")}).toString(), "a.txt");
    EXPECT_EQ(tools.call("vbDir").toString(), "b.txt");
    EXPECT_EQ(tools.call("vbDir").toString(), "");
}

TEST_F(ToolsTest, PlaceholdersInAConnectorSession) {
    auto replace = [&](const std::string& text) {
        return tools.call("ReplacePlatzhalter", {Variant(text), Variant::nothing(), Variant("")}).toString();
    };
    kx::os::ManualClock clock(dateSerial(2008, 12, 18) + timeSerial(14, 5, 9));
    kx::os::ScopedClock useClock(clock);
    EXPECT_EQ(replace("Heute ist {heute}."), "Heute ist 18.12.2008.");
    EXPECT_EQ(replace("{Jetzt}"), "18.12.2008 14:05");
    // Texts without a complete placeholder stay as they are.
    for (const char* same : {"ohne", "a } b", "{mit blank} x", "{a\rb}", "offen {bis zum Ende"})
        EXPECT_EQ(replace(same), same);
    // Any other name needs the main program.
    for (const char* other : {"{Name}", "{a\nb}", "{}"}) {
        try {
            replace(other);
            ADD_FAILURE() << other;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040065u));
            EXPECT_EQ(e.source(), "GetSinglePlatzhalter");
            EXPECT_EQ(e.description(),
                      "Die Funktion 'GetSinglePlatzhalter' steht in der Connectorinitialisierung nicht zur Verfügung");
        }
    }
    // Released, the binding still answers as a connector binding; today's date needs no host.
    dev.call("Kexaro_Done");
    EXPECT_EQ(replace("{HEUTE}"), "18.12.2008");
    try {
        replace("{Name}");
        ADD_FAILURE() << "no error after Kexaro_Done";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040065u));
        EXPECT_EQ(e.description(),
                  "Die Funktion 'GetSinglePlatzhalter' steht in der Connectorinitialisierung nicht zur Verfügung");
    }
}

class PlaceholderProgramTest : public DeveloperSession {
  protected:
    void SetUp() override {
        DeveloperSession::SetUp();
        program = Dispatch(createObject("Kexaro.Application"));
        program.call("Logon", {Variant(folder()), Variant(kUser), Variant(kPassword)});
        dev.call("Kexaro_SetApplication", {Variant(program.object())});
        ASSERT_EQ(dev.get("Kexaro_InitType").toLong(), 1);
        tools = dev.get("oTools");
        Dispatch base = dev.get("oBase");
        rs = base.call("KX_GetRecordset",
                       {Variant("SELECT KENNUNG, NAME, NOTIZ, FIRMA FROM AD WHERE KENNUNG = 'AD       3'")});
    }
    std::string replace(const std::string& text, bool html = false, const std::string& dflt = "") {
        return tools.call("ReplacePlatzhalter", {Variant(text), rs, Variant("SQL"), Variant(html), Variant(dflt)})
            .toString();
    }
    Dispatch program, tools;
    Variant rs;
};

TEST_F(PlaceholderProgramTest, TheMainProgramAnswers) {
    EXPECT_EQ(replace("Sehr geehrte {NAME}, {KENNUNG}{KENNUNG}"), "Sehr geehrte Anna Müller, AD       3AD       3");
    EXPECT_EQ(replace("[{FIRMA}]"), "[]");
    EXPECT_EQ(replace("[{FIRMA}]", false, "keine"), "[keine]");
    exec("UPDATE AD SET NOTIZ = 'eins' + CHAR(13) + CHAR(10) + 'zwei' + char(10) + 'drei' WHERE KENNUNG = 'AD       3'");
    rs = Dispatch(dev.get("oBase"))
             .call("KX_GetRecordset", {Variant("SELECT NOTIZ FROM AD WHERE KENNUNG = 'AD       3'")});
    EXPECT_EQ(replace("{NOTIZ}", true), "eins<br>zwei\ndrei");
    EXPECT_EQ(replace("{NOTIZ}", false), "eins\r\nzwei\ndrei");

    program.let("VersionBuild", Variant(int32_t{132}));
    try {
        replace("{NOTIZ}");
        ADD_FAILURE();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040065u));
        EXPECT_EQ(e.description(), "Die Funktion 'GetSinglePlatzhalter' benötigt mind. Kexaro Build133");
    }
    program.let("VersionBuild", Variant(int32_t{133}));
    EXPECT_EQ(replace("{NOTIZ}"), "eins\r\nzwei\ndrei");
}

}  // namespace
}  // namespace kx::developer::test
