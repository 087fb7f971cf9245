#include "platform/automation/Variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/automation/Conversions.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"

using namespace kx::automation;

namespace {

// Runs f and returns the automation error number it raised (0 when it returned).
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

TEST(Variant, VarTypeNumbersAndNames) {
    struct Case {
        Variant v;
        int varType;
        const char* name;
    } cases[] = {
        {Variant(), 0, "Empty"},
        {Variant::null(), 1, "Null"},
        {Variant(int16_t{1}), 2, "Integer"},
        {Variant(1), 3, "Long"},
        {Variant(1.5f), 4, "Single"},
        {Variant(1.5), 5, "Double"},
        {Variant(Currency{15000}), 6, "Currency"},
        {Variant::date(1), 7, "Date"},
        {Variant("x"), 8, "String"},
        {Variant::nothing(), 9, "Nothing"},
        {Variant::missing(), 10, "Error"},
        {Variant(true), 11, "Boolean"},
        {Variant(uint8_t{7}), 17, "Byte"},
        {Variant(std::vector<uint8_t>{1, 2}), 8209, "Byte()"},
        {Variant(Array::vector(vbString, 0, 2)), 8200, "String()"},
        {Variant(Array::of({1, "a"})), 8204, "Variant()"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.varType(), c.varType) << c.name;
        EXPECT_EQ(c.v.typeName(), c.name);
    }
    EXPECT_TRUE(Variant::missing().isMissing());
    EXPECT_FALSE(Variant::error(5).isMissing());
}

TEST(Variant, IntegralConversionsRoundHalfToEvenAndOverflow) {
    struct Case {
        Variant in;
        int64_t clng;  // expected CLng, or the error below
        int clngErr;
        int cintErr;
    } cases[] = {
        {Variant(2.5), 2, 0, 0},
        {Variant(3.5), 4, 0, 0},
        {Variant(-2.5), -2, 0, 0},
        {Variant(-3.5), -4, 0, 0},
        {Variant(0.5), 0, 0, 0},
        {Variant(1.5), 2, 0, 0},
        {Variant(2.4999), 2, 0, 0},
        {Variant(32767.5), 32768, 0, 6},    // rounds up to even 32768: overflows Integer
        {Variant(-32768.5), -32768, 0, 0},  // rounds to even -32768: fits
        {Variant(2147483647.5), 0, 6, 6},
        {Variant(-2147483648.5), -2147483648LL, 0, 6},
        {Variant(Currency{25000}), 2, 0, 0},  // 2.5 exactly -> 2
        {Variant(Currency{35000}), 4, 0, 0},
        {Variant(Currency{-25001}), -3, 0, 0},
        {Variant(true), -1, 0, 0},
        {Variant(), 0, 0, 0},
        {Variant("12,5"), 12, 0, 0},  // German decimal comma
        {Variant("13,5"), 14, 0, 0},
        {Variant("abc"), 0, 13, 13},
        {Variant::null(), 0, 94, 94},
        {Variant::date(1.75), 2, 0, 0},
        {Variant(std::numeric_limits<double>::quiet_NaN()), 0, 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.typeName() + " " + std::to_string(c.clng));
        int32_t got = 0;
        EXPECT_EQ(errorOf([&] { got = c.in.toLong(); }), c.clngErr);
        if (!c.clngErr) {
            EXPECT_EQ(got, c.clng);
        }
        int16_t gotInt = 0;
        EXPECT_EQ(errorOf([&] { gotInt = c.in.toInteger(); }), c.cintErr);
        if (!c.cintErr) {
            EXPECT_EQ(gotInt, c.clng);
        }
    }
    EXPECT_EQ(errorOf([] { Variant(256).toByte(); }), 6);
    EXPECT_EQ(errorOf([] { Variant(-1).toByte(); }), 6);
    EXPECT_EQ(Variant(254.5).toByte(), 254);
}

TEST(Variant, CStrUsesRegionalForms) {
    struct Case {
        Variant in;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant(true), "Wahr"},
        {Variant(false), "Falsch"},
        {Variant(int16_t{-5}), "-5"},
        {Variant(1.5), "1,5"},
        {Variant(0.1 + 0.2), "0,3"},  // fifteen significant digits
        {Variant(0.1f), "0,1"},       // seven for a Single
        {Variant(Currency{-12345}), "-1,2345"},
        {Variant(Currency{20000}), "2"},
        {Variant::date(dateSerial(2024, 12, 24) + timeSerial(13, 5, 0)), "24.12.2024 13:05:00"},
        {Variant::date(dateSerial(2024, 12, 24)), "24.12.2024"},
        {Variant(uint8_t{200}), "200"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.in.toString(), c.text) << c.in.typeName();
    EXPECT_EQ(errorOf([] { Variant::null().toString(); }), 94);
    EXPECT_EQ(errorOf([] { Variant::nothing().toString(); }), 91);
}

TEST(Variant, DoubleCurrencyDateAndBoolConversions) {
    EXPECT_DOUBLE_EQ(Variant("1.234,5").toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(Variant(Currency{12345}).toDouble(), 1.2345);
    EXPECT_EQ(errorOf([] { Variant("1a").toDouble(); }), 13);
    // A number too large for a Double overflows, whatever it is converted to.
    EXPECT_EQ(errorOf([] { Variant("1e400").toDouble(); }), 6);
    EXPECT_EQ(errorOf([] { Variant("-1" + std::string(400, '0')).toLong(); }), 6);
    EXPECT_EQ(errorOf([] { Variant("1E400").toBool(); }), 6);
    EXPECT_EQ(Variant(1.00005).toCurrency().scaled, 10000);  // 10000.5 -> even
    EXPECT_EQ(Variant(1.00015).toCurrency().scaled, 10002);
    EXPECT_EQ(Variant(3).toCurrency().scaled, 30000);
    EXPECT_EQ(errorOf([] { Variant(1e15).toCurrency(); }), 6);
    EXPECT_EQ(Variant("24.12.2024").toDate(), dateSerial(2024, 12, 24));
    EXPECT_EQ(errorOf([] { Variant("kein Datum").toDate(); }), 13);
    EXPECT_EQ(errorOf([] { Variant(1e10).toDate(); }), 6);

    struct BoolCase {
        Variant in;
        bool value;
        int err;
    } bools[] = {
        {Variant("True"), true, 0},   {Variant("falsch"), false, 0}, {Variant("WAHR"), true, 0},
        {Variant("0"), false, 0},     {Variant("-2"), true, 0},      {Variant(0.0), false, 0},
        {Variant(0.1), true, 0},      {Variant(), false, 0},         {Variant("ja"), false, 13},
        {Variant::null(), false, 94},
    };
    for (const auto& c : bools) {
        bool got = false;
        EXPECT_EQ(errorOf([&] { got = c.in.toBool(); }), c.err) << c.in.typeName();
        if (!c.err) {
            EXPECT_EQ(got, c.value);
        }
    }
}

TEST(Variant, ValStrHexIntFix) {
    struct ValCase {
        const char* text;
        double value;
    } vals[] = {
        {"  1 2 3", 123}, {"1,5", 1},     {"1.5", 1.5},       {"-3.25xyz", -3.25},
        {"abc", 0},       {"", 0},        {"1e3", 1000},      {"2D2", 200},
        {"&HFF", 255},    {"&HFFFF", -1}, {"&H10000", 65536}, {"&HFFFFFFFF", -1},
        {"&O17", 15},     {".5", 0.5},    {"1e", 1},
    };
    for (const auto& c : vals) EXPECT_DOUBLE_EQ(Val(c.text), c.value) << c.text;
    EXPECT_EQ(errorOf([] { Val(Variant::null()); }), 94);

    EXPECT_EQ(Str(Variant(5)), Variant(" 5"));
    EXPECT_EQ(Str(Variant(-1.5)), Variant("-1.5"));
    EXPECT_EQ(Str(Variant(1e20)), Variant(" 1E+20"));
    EXPECT_EQ(Str(Variant(0.5)), Variant(" .5"));
    EXPECT_EQ(Str(Variant(0.1f)), Variant(" .1"));
    EXPECT_TRUE(Str(Variant::null()).isNull());

    EXPECT_EQ(Hex(Variant(255)), Variant("FF"));
    EXPECT_EQ(Hex(Variant(int16_t{-1})), Variant("FFFF"));
    EXPECT_EQ(Hex(Variant(-1)), Variant("FFFFFFFF"));
    EXPECT_EQ(Hex(Variant(10.5)), Variant("A"));  // rounded half to even
    EXPECT_TRUE(Hex(Variant::null()).isNull());

    EXPECT_EQ(Int(Variant(-1.5)), Variant(-2.0));
    EXPECT_EQ(Fix(Variant(-1.5)), Variant(-1.0));
    EXPECT_EQ(Int(Variant(Currency{-15000})), Variant(Currency{-20000}));
    EXPECT_EQ(Fix(Variant(Currency{-15000})), Variant(Currency{-10000}));
    EXPECT_EQ(Int(Variant::date(2.75)), Variant::date(2));
    EXPECT_EQ(Int(Variant("2,5")), Variant(2.0));
    EXPECT_TRUE(Int(Variant::null()).isNull());
}

TEST(Variant, BasicComparison) {
    struct Case {
        Variant a, b;
        int expected;
    } cases[] = {
        {Variant(), Variant(0), 0},
        {Variant(), Variant(""), 0},
        {Variant(), Variant(), 0},
        {Variant(), Variant(-1), 1},
        {Variant(1), Variant(1.0), 0},
        {Variant(true), Variant(-1), 0},
        {Variant(Currency{10000}), Variant(1), 0},
        {Variant("a"), Variant("b"), -1},
        {Variant("a"), Variant("A"), 1},
        {Variant(5), Variant("1"), -1},  // a number is smaller than any text
        {Variant::date(1), Variant(1.0), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.expected) << c.a.typeName() << " vs " << c.b.typeName();
        EXPECT_EQ(compare(c.b, c.a), -c.expected);
    }
    EXPECT_EQ(compare(Variant("straße"), Variant("STRASSE"), CompareMethod::Text) != 0, true);
    EXPECT_EQ(compare(Variant("Ärger"), Variant("äRGER"), CompareMethod::Text), 0);
    EXPECT_FALSE(compare(Variant::null(), Variant::null()).has_value());
    EXPECT_TRUE(equals(Variant(1), Variant::null()).isNull());
    EXPECT_EQ(concat(Variant::null(), Variant(1)), Variant("1"));
    EXPECT_TRUE(concat(Variant::null(), Variant::null()).isNull());
}

TEST(Variant, IsNumericAndIsDate) {
    EXPECT_TRUE(IsNumeric(Variant("1,5")));
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_FALSE(IsNumeric(Variant("1,5x")));
    EXPECT_FALSE(IsNumeric(Variant::null()));
    EXPECT_FALSE(IsNumeric(Variant::date(3)));
    EXPECT_TRUE(IsDate(Variant("1.2.2003")));
    EXPECT_FALSE(IsDate(Variant("1,5")));
    EXPECT_FALSE(IsDate(Variant(3)));
}

TEST(Variant, CopiesShareTextAndArraysCopyOnWrite) {
    Variant a("a fairly long text that does not fit any small buffer");
    Variant b = a;
    EXPECT_EQ(&a.stringRef(), &b.stringRef());

    Variant arr(Array::vector(vbVariant, 1, 3));
    arr.arrayMut().set(1, "x");
    Variant copy = arr;
    copy.arrayMut().set(1, "y");
    EXPECT_EQ(arr.arrayRef().get(1), Variant("x"));
    EXPECT_EQ(copy.arrayRef().get(1), Variant("y"));

    Variant moved = std::move(a);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(moved, b);
}

TEST(Array, BoundsElementTypesAndTwoDimensions) {
    Array s = Array::vector(vbString, 1, 2);
    s.set(1, 42);
    EXPECT_EQ(s.get(1), Variant("42"));  // converted to the element type
    EXPECT_EQ(s.get(2), Variant(""));
    EXPECT_EQ(errorOf([&] { s.get(0); }), 9);
    EXPECT_EQ(errorOf([&] { s.get(3); }), 9);
    EXPECT_EQ(errorOf([&] { s.ubound(2); }), 9);

    // GetRows shape: (field, row), first index fastest.
    Array m = Array::matrix(vbVariant, 0, 2, 0, 3);
    for (int32_t r = 0; r < 3; ++r) {
        m.set(0, r, r);
        m.set(1, r, "row" + std::to_string(r));
    }
    EXPECT_EQ(m.ubound(1), 1);
    EXPECT_EQ(m.ubound(2), 2);
    EXPECT_EQ(m.items()[2], Variant(1));
    m.redimPreserve(3);
    EXPECT_EQ(m.get(1, 2), Variant("row2"));
    EXPECT_TRUE(m.get(1, 3).isEmpty());

    Variant bytes(std::vector<uint8_t>{1, 2, 255});
    EXPECT_EQ(bytes.arrayRef().get(2), Variant(uint8_t{255}));
    EXPECT_EQ(errorOf([&] { bytes.arrayMut().set(0, 300); }), 6);
    EXPECT_EQ(Variant("Ä").toBytes(), (std::vector<uint8_t>{0xC3, 0x84}));
    EXPECT_EQ(LBound(Variant(Array::vector(vbVariant, -2, 5))), -2);
    EXPECT_EQ(UBound(Variant(Array::vector(vbVariant, -2, 5))), 2);
}

}  // namespace
