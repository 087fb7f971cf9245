// Bounds, intervals, rounding, rectangles and word halves of cUtil.
#include <gtest/gtest.h>

#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"
#include "tests/connector/util/UtilFixture.h"

namespace kx::connector {
namespace {

using kx::automation::AutomationError;
using kx::automation::Variant;

TEST_F(UtilTest, RoundKorrektRoundsHalvesUpward) {
    struct Case {
        double value;
        int16_t places;
        double out;
    } cases[] = {
        {1.2345, 2, 1.23}, {0.125, 2, 0.13},         {2.5, 0, 3}, {-2.5, 0, -2},
        {-2.51, 0, -3},    {1234.5678, 3, 1234.568}, {7, 9, 7},   {0.5, 0, 1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(util->RoundKorrekt(c.value, c.places), c.out) << c.value;
    // The factor is a Long: ten places overflow it, a negative count makes it 0.
    try {
        util->RoundKorrekt(1, 10);
        ADD_FAILURE();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 6);
    }
    // A value that the factor lifts beyond the range of a Double overflows too, never infinity.
    for (const double value : {1e300, -1e300, 1.7e308}) {
        try {
            const double r = util->RoundKorrekt(value, 9);
            ADD_FAILURE() << value << " gave " << r;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 6) << value;
        }
    }
    EXPECT_DOUBLE_EQ(util->RoundKorrekt(1e290, 9), 1e290);
    try {
        util->RoundKorrekt(1, -1);
        ADD_FAILURE();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 11);
    }
}

TEST_F(UtilTest, IntervallHoldsValuesWithinBoundsAndNullIsNoBound) {
    const Variant null = Variant::null();
    struct Case {
        double value;
        Variant lower, upper;
        double out;
    } cases[] = {
        {5, 10.0, 20.0, 10},        {25, 10.0, 20.0, 20}, {15, 10.0, 20.0, 15}, {5, null, 3.0, 3},
        {5, 7.0, null, 7},          {5, null, null, 5},   {15, 20.0, 10.0, 10},  // crossed bounds: the upper
                                                                                 // one wins
        {-5, Variant(), null, 0},                                                // Empty is 0
        {5, Variant("7"), null, 7},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(util->intervall(c.value, c.lower, c.upper), c.out) << c.value;

    EXPECT_TRUE(util->isInIntervall(10, 20.0, 10));
    EXPECT_TRUE(util->isInIntervall(10, 20.0, 20));
    EXPECT_FALSE(util->isInIntervall(10, 20.0, 20.5));
    EXPECT_FALSE(util->isInIntervall(10, 20.0, 9.99));
    EXPECT_FALSE(util->isInIntervall(10, null, 15));
}

TEST_F(UtilTest, RectanglesOverlapOnlyWhenTheyShareArea) {
    struct Case {
        int32_t a[4], b[4];
        bool overlap;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false},  // touching along an edge
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false},  {{0, 0, 10, 10}, {5, 5, 15, 15}, true},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},  // one inside the other
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false}, {{0, 5, 10, 6}, {5, 0, 6, 10}, true},  // a cross
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util->TesteAufUeberlappen(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
                  c.overlap);
        EXPECT_EQ(util->TesteAufUeberlappen(c.b[0], c.b[1], c.b[2], c.b[3], c.a[0], c.a[1], c.a[2], c.a[3]),
                  c.overlap);
    }
}

TEST_F(UtilTest, SmallNumberHelpers) {
    EXPECT_EQ(util->HiWord(0x12345678), 0x1234);
    EXPECT_EQ(util->LoWord(0x12345678), 0x5678);
    EXPECT_EQ(util->HiWord(-1), -1);
    EXPECT_EQ(util->LoWord(-1), -1);
    EXPECT_EQ(util->LoWord(0x8000), -32768);
    EXPECT_EQ(util->HiWord(INT32_MIN), -32768);

    EXPECT_EQ(util->MaxLong(-3, 2), 2);
    EXPECT_DOUBLE_EQ(util->max(-1.5, -2.5), -1.5);
    EXPECT_DOUBLE_EQ(util->min(-1.5, -2.5), -2.5);
    int32_t a = 1, b = 2;
    util->SwapLong(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

}  // namespace
}  // namespace kx::connector
