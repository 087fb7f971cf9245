#include "platform/text/DateText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "platform/base/DateSerial.h"
#include "platform/os/Clock.h"
#include "platform/text/Format.h"
#include "platform/text/Regional.h"

using kx::automation::dateSerial;
using kx::automation::timeSerial;
using namespace kx::text;

TEST(DateText, ParsesGermanDatesAndTimes) {
    const double d = dateSerial(2008, 12, 18);
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"18.12.2008", d},
        {"18.12.08", d},
        {" 18.12.2008 ", d},
        {"18/12/2008", d},
        {"18-12-2008", d},
        {"18 12 2008", d},
        {"2008-12-18", d},
        {"1.2.8", dateSerial(2008, 2, 1)},
        {"30.12.29", dateSerial(2029, 12, 30)},
        {"1.1.30", dateSerial(1930, 1, 1)},
        {"18.12.2008 14:05", d + timeSerial(14, 5, 0)},
        {"18.12.2008 14:05:09", d + timeSerial(14, 5, 9)},
        {"2008-12-18 14:05:09", d + timeSerial(14, 5, 9)},
        {"14:05:09 18.12.2008", d + timeSerial(14, 5, 9)},
        {"18.12.2008 2:05 PM", d + timeSerial(14, 5, 0)},
        {"14:05", timeSerial(14, 5, 0)},
        {"14:05:09", timeSerial(14, 5, 9)},
        {"2:05 pm", timeSerial(14, 5, 0)},
        {"12:30 AM", timeSerial(0, 30, 0)},
        {"12 PM", timeSerial(12, 0, 0)},
        {"0:00", 0},
        {"18. Dezember 2008", d},
        {"18. dezember 08", d},
        {"18-Dez-2008", d},
        {"18. Dez. 2008", d},
        {"Dec 18, 2008", d},
        {"Donnerstag, 18. Dezember 2008", d},
        {"18. MÄRZ 2008", dateSerial(2008, 3, 18)},
        {"1. Mrz 2008", dateSerial(2008, 3, 1)},
        {"Dezember 2008", dateSerial(2008, 12, 1)},
        {"12.2008", dateSerial(2008, 12, 1)},
        {"12/31/2008", dateSerial(2008, 12, 31)},  // no 31st month: month-day-year
        {"29.2.2008", dateSerial(2008, 2, 29)},
        {"1.1.100", dateSerial(100, 1, 1)},
        {"31.12.9999 23:59:59", dateSerial(9999, 12, 31) + timeSerial(23, 59, 59)},
    };
    for (const Case& c : cases) {
        const auto v = parseDate(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_NEAR(*v, c.expected, 1e-9) << c.text;
    }
}

TEST(DateText, RejectsWhatIsNoDate) {
    // clang-format off
    const char* texts[] = {
        "", "   ", "abc", "2008", "18", "29.2.2009", "31.04.2008", "18.13.2008", "32.12.2008",
        "18.12.2008 25:00", "14:60", "14:05:60", "14:", "1:2:3:4", "18.12.2008 Uhr", "1.1.10000",
        "1.1.099", "18.12.2008x", "13 PM", "18.12.2008 14:05 15:00", "1.2.3.4", "Dezember März 2008",
        "18.12.2008;", "1,5", "18,12,2008",
    };
    // clang-format on
    for (const char* text : texts) EXPECT_FALSE(parseDate(text).has_value()) << text;
}

TEST(DateText, DayAndMonthAloneTakeTheYearOfTheClock) {
    // Half a minute before a new year by the clock in force, then at its first second.
    kx::os::ManualClock clock(dateSerial(2031, 12, 31) + timeSerial(23, 59, 30));
    kx::os::ScopedClock useClock(clock);
    for (const char* text : {"18.12.", "18.12", "18. Dezember"})
        EXPECT_EQ(parseDate(text).value_or(-1), dateSerial(2031, 12, 18)) << text;
    EXPECT_FALSE(parseDate("29.2.").has_value());  // 2031 has no 29 February
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(parseDate("18.12.").value_or(-1), dateSerial(2032, 12, 18));
    EXPECT_EQ(parseDate("29.2.").value_or(-1), dateSerial(2032, 2, 29));
}

TEST(DateText, RoundTripDecidesWhetherATextHasAFormat) {
    // What isDateExt-style callers do: read the text, format it again, compare.
    EXPECT_EQ(formatDate(*parseDate("18.12.2008"), "dd.mm.yyyy"), "18.12.2008");
    EXPECT_NE(formatDate(*parseDate("18.12.08"), "dd.mm.yyyy"), "18.12.08");
    for (double s : {dateSerial(2008, 12, 18), dateSerial(2008, 12, 18) + timeSerial(14, 5, 9),
                     timeSerial(7, 0, 1), dateSerial(100, 1, 1), dateSerial(9999, 12, 31)})
        EXPECT_NEAR(*parseDate(formatGeneralDate(s)), s, 1e-9) << formatGeneralDate(s);
    EXPECT_NEAR(*parseDate(longDateText(dateSerial(2024, 3, 5))), dateSerial(2024, 3, 5), 1e-9);
}

TEST(DateText, GeneralDateForms) {
    const double d = dateSerial(2008, 12, 18);
    EXPECT_EQ(formatGeneralDate(d), "18.12.2008");
    EXPECT_EQ(formatGeneralDate(d + timeSerial(14, 5, 9)), "18.12.2008 14:05:09");
    EXPECT_EQ(formatGeneralDate(timeSerial(14, 5, 9)), "14:05:09");
    EXPECT_EQ(formatGeneralDate(0), "00:00:00");
    EXPECT_EQ(formatGeneralDate(-1), "29.12.1899");
}

TEST(DateText, NumbersAsCStrWritesThem) {
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {100, "100"},
        {0.5, "0,5"},
        {-1234.5, "-1234,5"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {123456789012345, "123456789012345"},
        {1e15, "1E+15"},
        {0.0001, "0,0001"},
        {0.00001, "1E-05"},
        {-2.5e-10, "-2,5E-10"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value), c.expected) << c.value;
    EXPECT_EQ(formatSingle(1.1f), "1,1");
    EXPECT_EQ(formatNumberInvariant(0.5), ".5");
    EXPECT_EQ(formatNumberInvariant(-0.25), "-.25");
    EXPECT_EQ(formatNumberInvariant(39800.5), "39800.5");
    EXPECT_EQ(formatNumberInvariant(2), "2");
}

TEST(DateText, ParsesNumbersAsCDblReadsThem) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"12,5", 12.5},
        {"1.234,5", 1234.5},
        {"1.5", 15},  // the point groups digits under German
                      // settings
        {" -3 ", -3},
        {"+3", 3},
        {"3-", -3},
        {"(3,5)", -3.5},
        {",5", 0.5},
        {"1,5E3", 1500},
        {"1,5e-2", 0.015},
        {"12,50 €", 12.5},
        {"€ -2", -2},
        {"-2 €", -2},
        {"&HFF", 255},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H8000", -32768},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"0", 0},
    };
    for (const Case& c : cases) {
        const auto v = parseNumber(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*v, c.expected) << c.text;
    }
    for (const char* text : {"", " ", "abc", "12,5 kg", "1,2,3", ",", "-", "--3", "1e", "1E400", "&H", "&HG",
                             "&H123456789", "&O8", "1 2", ".5", "12,5.3", "Wahr"})
        EXPECT_FALSE(parseNumber(text).has_value()) << text;
    // Only a well-formed number too large for a Double is told apart.
    for (const auto& [text, beyond] :
         {std::pair{"1E400", true}, {"-1e999", true}, {"1e", false}, {"abc", false}, {"1e-400", false}}) {
        bool beyondRange = !beyond;
        (void)parseNumber(text, &beyondRange);
        EXPECT_EQ(beyondRange, beyond) << text;
    }
}
