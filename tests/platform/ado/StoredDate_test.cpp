// Dates in the stored text form: the common form "YYYY-MM-DD HH:MM:SS" is read by a path of its
// own, which must agree with the reading of every other form, for valid dates, days past their
// month's end, and texts with any character out of place.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ado/FieldValue.h"
#include "platform/base/DateSerial.h"

using kx::ado::detail::parseStoredDate;

namespace {

struct Reading {
    bool ok;
    double serial;
};
Reading read(const std::string& s) {
    Reading r{false, 0};
    r.ok = parseStoredDate(s, r.serial);
    return r;
}

double serialAt(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return kx::automation::combineDateTime(kx::automation::dateSerial(y, m, d), kx::automation::timeSerial(hh, mm, ss));
}

}  // namespace

TEST(StoredDateTest, CommonFormAgreesWithThePlaceByPlaceReading) {
    // The date each text names; none for a text that names no date (a day past its month's end is
    // not rolled over, a year before 100 is no two-digit year), which the field then keeps as text.
    struct Case {
        const char* text;
        std::optional<double> serial;
    };
    const std::optional<double> none;
    const Case cases[] = {
        {"2024-02-29 13:45:59", serialAt(2024, 2, 29, 13, 45, 59)}, {"2024-02-29T13:45:59", serialAt(2024, 2, 29, 13, 45, 59)},
        {"1899-12-30 00:00:00", 0.0},  {"1899-12-29 06:00:00", -1.25},
        {"0100-01-01 00:00:00", serialAt(100, 1, 1)},  {"9999-12-31 23:59:59", serialAt(9999, 12, 31, 23, 59, 59)},
        {"2000-02-29 00:00:00", serialAt(2000, 2, 29)}, {"2100-01-31 12:00:00", serialAt(2100, 1, 31, 12)},
        {"0029-06-15 12:00:00", none}, {"0099-12-31 23:59:59", none}, {"0000-01-01 00:00:00", none},
        {"0099-01-01 00:00:00", none}, {"2023-02-29 10:00:00", none}, {"2023-02-31 10:00:00", none},
        {"2023-04-31 10:00:00", none}, {"2100-02-29 10:00:00", none}, {"2023-13-01 10:00:00", none},
        {"2023-00-10 10:00:00", none}, {"2023-01-00 10:00:00", none}, {"2023-01-32 10:00:00", none},
        {"2023-01-01 24:00:00", none}, {"2023-01-01 23:60:00", none}, {"2023-01-01 23:00:60", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // With a fraction of ".0" appended the text is read place by place, and worth the same.
        for (const std::string& text : {std::string(c.text), std::string(c.text) + ".0"}) {
            const Reading r = read(text);
            ASSERT_EQ(r.ok, c.serial.has_value()) << text;
            if (r.ok) {
                EXPECT_DOUBLE_EQ(r.serial, *c.serial) << text;
            }
        }
    }
    EXPECT_DOUBLE_EQ(*cases[0].serial, 45351 + (13 * 3600 + 45 * 60 + 59) / 86400.0);

    // Every place of the common form with characters around the digits and the separators.
    const std::string base = "2024-02-29 13:45:59";
    for (size_t at = 0; at < base.size(); ++at) {
        for (char c : std::string("\0 +-./059:;Ta\x80\xB0\xFF", 16)) {
            std::string s = base;
            s[at] = c;
            SCOPED_TRACE(testing::Message()
                         << "place " << at << ", character " << int{static_cast<unsigned char>(c)});
            const Reading fixed = read(s), other = read(s + ".0");
            ASSERT_EQ(fixed.ok, other.ok);
            if (fixed.ok) {
                EXPECT_EQ(fixed.serial, other.serial);
            }
        }
    }
}

TEST(StoredDateTest, ADateReadAgainOrChangedInOnePlaceReadsAsItself) {
    // The last date read is kept to answer the same text again: a text equal to it but for one
    // place, anywhere in it, must be read anew (or refused), never answered with the kept one.
    const std::string base = "2024-02-29 13:45:59";
    const Reading first = read(base), again = read(base);
    ASSERT_TRUE(first.ok && again.ok);
    EXPECT_EQ(again.serial, first.serial);
    for (size_t at = 0; at < base.size(); ++at) {
        for (char c : {'1', '-', 'x'}) {
            std::string changed = base;
            changed[at] = c;
            if (changed == base) continue;
            SCOPED_TRACE(changed);
            ASSERT_TRUE(read(base).ok);
            const Reading afterBase = read(changed);
            read("2000-01-01 00:00:00");  // another date kept in between
            const Reading fresh = read(changed);
            ASSERT_EQ(afterBase.ok, fresh.ok);
            if (fresh.ok) {
                EXPECT_EQ(afterBase.serial, fresh.serial);
            }
        }
    }
}
