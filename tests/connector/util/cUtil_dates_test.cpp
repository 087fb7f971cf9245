// Dates and periods of cUtil: recurrences across month ends, leap years and year ends, their
// descriptions, date texts, comparisons to the minute, overlap and calendar weeks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"
#include "platform/os/Clock.h"
#include "platform/text/DateText.h"
#include "platform/text/Regional.h"
#include "tests/connector/util/UtilFixture.h"

namespace kx::connector {
namespace {

using kx::automation::AutomationError;
using kx::automation::Date;

// Dates compare to the second (a time of day is a binary fraction only approximately).
::testing::AssertionResult sameTime(Date got, Date want) {
    if (std::fabs(got.serial - want.serial) < 0.5 / 86400) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.serial << ", want " << want.serial;
}

int errorOf(auto&& call) {
    try {
        call();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

TEST_F(UtilTest, EveryPeriodKindFindsTheNextDateAndKeepsTheTime) {
    struct Case {
        Date base;
        int32_t kind, interval;
        Date next;
    } cases[] = {
        // day, and Monday to Friday (a weekend result moves on to Monday)
        {at(2007, 1, 26, 10, 15), 1, 1, at(2007, 1, 27, 10, 15)},
        {at(2007, 1, 26, 10, 15), 2, 1, at(2007, 1, 29, 10, 15)},
        {at(2007, 1, 25), 2, 2, at(2007, 1, 29)},
        {at(2007, 1, 24), 2, 2, at(2007, 1, 26)},
        {at(2007, 12, 31, 8), 1, 1, at(2008, 1, 1, 8)},
        {at(2008, 2, 28), 1, 1, at(2008, 2, 29)},
        {at(2007, 2, 28), 1, 1, at(2007, 3, 1)},
        {at(2007, 1, 26, 10, 15), 1, 0, at(2007, 1, 27, 10, 15)},  // intervals below 1 count as 1
        {at(2007, 1, 26, 10, 15), 1, -4, at(2007, 1, 27, 10, 15)},
        // week
        {at(2007, 12, 27, 9, 30), 3, 1, at(2008, 1, 3, 9, 30)},
        {at(2008, 2, 22), 3, 1, at(2008, 2, 29)},
        // month: a day the target month lacks rolls over
        {at(2007, 1, 31), 4, 1, at(2007, 3, 3)},
        {at(2008, 1, 31), 4, 1, at(2008, 3, 2)},
        {at(2007, 3, 31), 4, 1, at(2007, 5, 1)},
        {at(2007, 12, 15, 12), 4, 1, at(2008, 1, 15, 12)},
        {at(2007, 11, 30), 4, 14, at(2009, 1, 30)},
        // n-th weekday of the month
        {at(2007, 1, 8, 14), 5, 1, at(2007, 2, 12, 14)},  // second Monday
        {at(2007, 4, 30), 5, 3, at(2007, 7, 30)},         // fifth Monday, and July has one
        {at(2007, 1, 29), 5, 1, at(2007, 3, 5)},          // February has four: the count runs on
        {at(2007, 12, 31), 5, 1, at(2008, 2, 4)},         // across the year end
        {at(2008, 1, 1), 5, 1, at(2008, 2, 5)},           // first Tuesday
        // last weekday of the month
        {at(2007, 1, 26, 18), 6, 1, at(2007, 2, 23, 18)},
        {at(2007, 1, 25), 6, 1, at(2007, 2, 22)},  // 1 March 2007 is a Thursday: not taken
        {at(2008, 1, 25), 6, 1, at(2008, 2, 29)},  // leap day
        {at(2007, 11, 30), 6, 1, at(2007, 12, 28)},
        {at(2007, 11, 30), 6, 2, at(2008, 1, 25)},
        // quarter and year
        {at(2007, 11, 30), 7, 1, at(2008, 3, 1)},
        {at(2007, 10, 15, 7), 7, 2, at(2008, 4, 15, 7)},
        {at(2008, 2, 29), 8, 1, at(2009, 3, 1)},
        {at(2008, 2, 29), 8, 4, at(2012, 2, 29)},
        // none and unknown kinds
        {at(2007, 1, 26), 0, 1, Date{0}},
        {at(2007, 1, 26), 9, 1, Date{0}},
        {at(2007, 1, 26), -1, 1, Date{0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameTime(
            util->PeriodeVerschieben(c.base, static_cast<prelaPeriodenart>(c.kind), c.interval), c.next))
            << "kind " << c.kind << " from " << c.base.serial << " every " << c.interval;
    }
}

TEST_F(UtilTest, PeriodBeyondTheDateRangeOverflows) {
    EXPECT_EQ(errorOf([&] { util->PeriodeVerschieben(at(2007, 1, 1), prelaperiodetag, 40000); }), 6);
    EXPECT_EQ(errorOf([&] { util->PeriodeVerschieben(at(9999, 6, 1), prelaperiodejahr, 1); }), 6);
    EXPECT_EQ(errorOf([&] { util->PeriodeVerschieben(at(9999, 12, 31), prelaperiodetag, 1); }), 6);
}

TEST_F(UtilTest, NthWeekdayOfMonth) {
    const int32_t monday = 2, friday = 6;
    EXPECT_TRUE(sameTime(util->GetNWeekdayofMonth(at(2007, 1, 17, 13), monday, 2), at(2007, 1, 8)));
    EXPECT_TRUE(sameTime(util->GetNWeekdayofMonth(at(2007, 1, 17), friday, 1), at(2007, 1, 5)));
    EXPECT_TRUE(sameTime(util->GetNWeekdayofMonth(at(2007, 2, 1), monday, 5), at(2007, 3, 5)));
    EXPECT_TRUE(sameTime(util->GetNWeekdayofMonth(at(2008, 2, 10), friday, 5), at(2008, 2, 29)));
    // No such day: refused at once.
    EXPECT_EQ(errorOf([&] { util->GetNWeekdayofMonth(at(2007, 1, 1), monday, 0); }), 6);
    EXPECT_EQ(errorOf([&] { util->GetNWeekdayofMonth(at(2007, 1, 1), 0, 1); }), 6);
    EXPECT_EQ(errorOf([&] { util->GetNWeekdayofMonth(at(2007, 1, 1), 8, 1); }), 6);
}

TEST_F(UtilTest, PeriodDescriptions) {
    struct Case {
        Date date;
        int32_t kind, interval;
        std::string text;
    } cases[] = {
        {at(2007, 1, 8), 0, 1, "Keine Periode"},
        {at(2007, 1, 8), 1, 1, "Tag"},
        {at(2007, 1, 8), 2, 3, "Mo-Fr (3)"},
        {at(2007, 1, 8, 15), 3, 2, "Montag (2)"},
        {Date{0}, 3, 1, "Woche"},
        {at(2007, 1, 15), 4, 1, "15."},
        {Date{0}, 4, 1, "Monat"},
        {at(2007, 1, 8), 5, 1, "2. Montag"},
        {at(2007, 1, 29), 5, 1, "5. Montag"},
        {Date{0}, 5, 1, ""},
        {at(2007, 1, 26), 6, 1, "Letzte Freitag"},
        {Date{0}, 6, 2, " (2)"},
        {at(2007, 1, 8), 7, 1, "Quartal"},
        {at(2007, 1, 8), 8, 12, "Jahr (12)"},
        {at(2007, 1, 8), 9, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util->GetPeriodenInfo(c.date, static_cast<prelaPeriodenart>(c.kind), c.interval), c.text)
            << "kind " << c.kind;
}

TEST_F(UtilTest, DateAndTimeTexts) {
    EXPECT_EQ(util->GeneralDate(Date{0}), "");
    EXPECT_EQ(util->GeneralDate(at(2008, 12, 18)), "18.12.2008");
    EXPECT_EQ(util->GeneralDate(at(2008, 12, 18, 14, 5, 9)), "18.12.2008 14:05");
    EXPECT_EQ(util->GeneralDate(Date{0.5}), "12:00");
    // Date and time come from the value rounded to the second, as the time is shown and as CStr
    // writes the date: a time that rounds to midnight is midnight of the day it rounds to, which
    // shows no time.
    const double second = 1.0 / 86400;
    EXPECT_EQ(util->GeneralDate(Date{at(2024, 2, 29, 23, 59, 59).serial + 0.57 * second}), "01.03.2024");
    EXPECT_EQ(util->GeneralDate(Date{at(2024, 2, 29, 23, 59, 59).serial + 0.4 * second}), "29.02.2024 23:59");
    EXPECT_EQ(util->GeneralDate(Date{at(2024, 2, 29).serial + 0.3 * second}), "29.02.2024");
    EXPECT_EQ(util->GeneralDate(Date{at(2023, 12, 31, 23, 59, 59).serial + 0.6 * second}), "01.01.2024");
    const double late = at(2024, 2, 29, 23, 59, 59).serial + 0.6 * second;
    EXPECT_EQ(util->GeneralDate(Date{late}), kx::text::formatGeneralDate(late));
    EXPECT_EQ(util->GetShortTime(at(2008, 12, 18, 9, 5, 59)), "09:05");

    // A user who reads 12-hour times gets the AM/PM form.
    kx::text::Regional us = kx::text::Regional::german();
    us.timeFormat = "h:mm:ss tt";
    const kx::text::Regional previous = kx::text::setRegional(us);
    EXPECT_EQ(util->GetShortTime(at(2008, 12, 18, 14, 5)), "2:05 PM");
    kx::text::setRegional(previous);
}

TEST_F(UtilTest, CompareDateRoundsToTheMinute) {
    const Date a = at(2008, 1, 1, 10, 0, 29), b = at(2008, 1, 1, 10);
    EXPECT_TRUE(util->CompareDate(a, "=", b));
    EXPECT_TRUE(util->CompareDate(a, "<=", b));
    EXPECT_TRUE(util->CompareDate(a, ">=", b));
    EXPECT_FALSE(util->CompareDate(a, ">", b));
    EXPECT_FALSE(util->CompareDate(a, "=>", b));  // not one of the five operators
    EXPECT_FALSE(util->CompareDate(a, " =", b));
    EXPECT_TRUE(util->CompareDate(at(2008, 1, 1, 10, 0, 30), ">", b));  // half a minute rounds up
    EXPECT_TRUE(util->CompareDate(b, "<", at(2008, 1, 1, 10, 0, 30)));

    EXPECT_TRUE(sameTime(util->RoundDate(a), b));
    EXPECT_TRUE(sameTime(util->RoundDate(at(2008, 1, 1, 23, 59, 59)), at(2008, 1, 2)));
}

TEST_F(UtilTest, PeriodsOverlap) {
    struct Case {
        Date s1, e1, s2, e2;
        bool overlap;
    } cases[] = {
        {at(2008, 1, 1), Date{0}, at(2008, 1, 2), Date{0}, false},  // two whole days in a row
        {at(2008, 1, 1), Date{0}, at(2008, 1, 1), Date{0}, true},
        {at(2008, 1, 1, 10), at(2008, 1, 1, 11), at(2008, 1, 1, 11), at(2008, 1, 1, 12), false},
        {at(2008, 1, 1, 10), at(2008, 1, 1, 11), at(2008, 1, 1, 10, 30), at(2008, 1, 1, 12), true},
        {at(2008, 1, 1), at(2008, 1, 3), at(2008, 1, 3, 15), Date{0}, true},  // the end day counts whole
        {at(2008, 1, 1, 8), Date{0}, at(2008, 1, 1, 9), at(2008, 1, 1, 10), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util->DatesTestAufUeberlappen(c.s1, c.e1, c.s2, c.e2), c.overlap) << c.s1.serial;
        EXPECT_EQ(util->DatesTestAufUeberlappen(c.s2, c.e2, c.s1, c.e1), c.overlap) << c.s1.serial;
    }
}

TEST_F(UtilTest, DayPartsWeekendsAndTimeGrids) {
    EXPECT_TRUE(util->isWeekend(at(2007, 1, 27)));
    EXPECT_TRUE(util->isWeekend(at(2007, 1, 28, 23)));
    EXPECT_FALSE(util->isWeekend(at(2007, 1, 26)));

    EXPECT_TRUE(sameTime(util->CDay(at(2008, 12, 18, 14)), at(2008, 12, 18)));
    EXPECT_TRUE(sameTime(util->CTime(at(2008, 12, 18, 14)), Date{14.0 / 24}));
    EXPECT_DOUBLE_EQ(util->CDay(Date{-1.25}).serial, -2);  // rounded toward minus infinity
    EXPECT_DOUBLE_EQ(util->CTime(Date{-1.25}).serial, 0.75);

    EXPECT_EQ(util->Seconds(at(2008, 1, 1, 10, 30, 15)), 37815);
    EXPECT_EQ(util->Seconds(at(2008, 1, 1)), 0);
    EXPECT_EQ(util->Seconds(at(2008, 1, 1, 23, 59, 59)), 86399);

    const Date quarter = Date{15.0 / 1440};
    EXPECT_TRUE(util->isTimeGerade(at(2008, 1, 1, 10, 30), quarter));
    EXPECT_FALSE(util->isTimeGerade(at(2008, 1, 1, 10, 40), quarter));
    EXPECT_EQ(errorOf([&] { util->isTimeGerade(at(2008, 1, 1, 10), at(2008, 1, 2)); }), 11);
}

TEST_F(UtilTest, CalendarWeeksFollowIso8601) {
    struct Case {
        Date date;
        int32_t week;
    } cases[] = {
        {at(2010, 1, 1), 53}, {at(2010, 1, 4), 1},    {at(2008, 12, 29), 1}, {at(2012, 12, 31, 23), 1},
        {at(2021, 1, 3), 53}, {at(2004, 12, 31), 53}, {at(2008, 6, 15), 24},
    };
    for (const Case& c : cases) EXPECT_EQ(util->KLW(c.date), c.week) << c.date.serial;
}

TEST_F(UtilTest, ReplaceDateFieldsFillsThePlaceholdersFromOneReadingOfTheClock) {
    kx::os::ManualClock december(at(2008, 12, 18, 14, 5).serial);
    {
        kx::os::ScopedClock use(december);
        EXPECT_EQ(util->ReplaceDateFields("Bericht {Jahr}-{Monat}"), "Bericht 2008-12");
        EXPECT_EQ(util->ReplaceDateFields("{Tag}.{Monat}.{Jahr} Q{Quartal} {jahr} {Tag}"),
                  "18.12.2008 Q4 {jahr} 18");
        EXPECT_EQ(util->ReplaceDateFields(""), "");
    }

    // A clock that passes midnight of New Year's Eve between two readings: all placeholders still
    // describe the same day.
    struct TickingClock : kx::os::ManualClock {
        using ManualClock::ManualClock;
        int readings = 0;
        double now() override {
            const double t = ManualClock::now();
            ++readings;
            advance(std::chrono::seconds(2));
            return t;
        }
    } newYear(at(2008, 12, 31, 23, 59, 59).serial);
    kx::os::ScopedClock use(newYear);
    EXPECT_EQ(util->ReplaceDateFields("{Jahr}-{Monat}-{Tag} Q{Quartal}"), "2008-12-31 Q4");
    EXPECT_EQ(newYear.readings, 1);
}

TEST_F(UtilTest, IsDateExtWantsTheTextBackInTheFormat) {
    struct Case {
        std::string text, format;
        bool ok;
    } cases[] = {
        {"18.12.2008", "dd.mm.yyyy", true}, {"18.12.08", "dd.mm.yyyy", false},
        {"18.12.08", "dd.mm.yy", true},     {"kein Datum", "dd.mm.yyyy", false},
        {"", "dd.mm.yyyy", false},          {"31.02.2008", "dd.mm.yyyy", false},
    };
    for (Case& c : cases) {
        const std::string before = c.text;
        EXPECT_EQ(util->isDateExt(c.text, c.format), c.ok) << before;
        EXPECT_EQ(c.text, before);
    }
}

}  // namespace
}  // namespace kx::connector
