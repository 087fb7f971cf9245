// Detail values of records through a connector session: read, set (the session derives the range
// columns when it saves), set as options, copied and deleted, under the rights on the master record
// and the detail row's own access list.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "../DeveloperFixture.h"
#include "platform/automation/Dispatch.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

std::string key(const char* family, int row) {
    char text[40];
    std::snprintf(text, sizeof text, "{DE000000-%s-4000-8000-%012X}", family, row);
    return text;
}
const std::string kObj1 = key("0005", 1), kObj3 = key("0005", 3);
// Field types: living space (number), purchase price, fittings (option), remark (text).
const std::string kSpace = key("000F", 1), kPrice = key("000F", 2), kFittings = key("000F", 3),
                  kRemark = key("000F", 6);
const std::string kMask = "{9AB30EBD-096C-492E-88E3-D4F779518E91}";  // "Objektart 01 Kauf"

class DetailsTest : public DeveloperSession {
  protected:
    Dispatch base() { return Dispatch(dev.get("oBase")); }
    std::string value(const std::string& table, const std::string& record, const std::string& fldArt) {
        return base().call("Det_GetValue", {Variant(table), Variant(record), Variant(fldArt)}).toString();
    }
    bool set(const std::string& table, const std::string& record, const std::string& fldArt,
             const std::string& text) {
        return base().call("Det_SetValue", {Variant(table), Variant(record), Variant(fldArt), Variant(text)}).toBool();
    }
    Variant stored(const std::string& column, const std::string& record, const std::string& fldArt,
                   const std::string& table = "OBJ") {
        return scalar("SELECT " + column + " FROM " + table + "DET WHERE " + table + "_DSN = '" + record +
                      "' AND FLDART_DSN = '" + fldArt + "'");
    }
};

TEST_F(DetailsTest, ReadingValuesAndBounds) {
    EXPECT_EQ(value("OBJ", kObj1, kSpace), "145");
    EXPECT_EQ(value("obj", kObj1, kPrice), "450000");  // MUELLER's own value
    EXPECT_EQ(value("OBJ", kObj1, kRemark), "");
    EXPECT_EQ(base().call("Det_GetOptionDsn", {Variant("OBJ"), Variant(kObj1), Variant(kFittings)}).toString(),
              key("0010", 3));
    std::vector<Variant> args{Variant("Details"), Variant(key("000B", 1)), Variant(kSpace), Variant(), Variant()};
    EXPECT_TRUE(base().call("Det_GetNumValue", args).toBool());
    EXPECT_EQ(args[3].toDouble(), 100);
    EXPECT_EQ(args[4].toDouble(), 150);
    // Nothing asked without table, record and field type; both bounds are 0 then.
    for (auto [t, r, f] : {std::tuple{"", kObj1, kSpace}, {"OBJ", "", kSpace}, {"OBJ", kObj1, ""}}) {
        EXPECT_EQ(value(t, r, f), "");
        std::vector<Variant> a{Variant(t), Variant(r), Variant(f), Variant("x"), Variant("x")};
        EXPECT_FALSE(base().call("Det_GetNumValue", a).toBool());
        EXPECT_EQ(a[3].toLong() + a[4].toLong(), 0);
        EXPECT_FALSE(set(t, r, f, "1"));
    }
    // A value whose own access list hides it from the user shows as the session masks it.
    bind("MEIER", "meier");
    EXPECT_EQ(value("OBJ", kObj1, kPrice), "-Keine Leseberechtigung-");
    EXPECT_EQ(value("OBJ", kObj1, kSpace), "145");
    EXPECT_FALSE(set("OBJ", kObj1, kPrice, "1"));
    EXPECT_EQ(stored("EINGABE", kObj1, kPrice).toString(), "450000");
}

TEST_F(DetailsTest, SettingValues) {
    // A new value: the session derives the bounds from the entry when it saves.
    EXPECT_TRUE(set("OBJ", kObj3, kSpace, "80"));
    std::vector<Variant> args{Variant("OBJ"), Variant(kObj3), Variant(kSpace), Variant(), Variant()};
    EXPECT_TRUE(base().call("Det_GetNumValue", args).toBool());
    EXPECT_EQ(args[3].toDouble(), 80);
    EXPECT_EQ(args[4].toDouble(), 80);
    EXPECT_EQ(stored("COUNT(*)", kObj3, kSpace).toLong(), 1);

    // Changing keeps the row; the entry is cut to 100 characters; ACL and link only when given.
    exec("UPDATE OBJDET SET ACL = 'G{1}R' WHERE OBJ_DSN = '" + kObj1 + "' AND FLDART_DSN = '" + kSpace + "'");
    EXPECT_TRUE(set("OBJ", kObj1, kSpace, std::string(150, '9')));
    EXPECT_EQ(stored("EINGABE", kObj1, kSpace).toString(), std::string(100, '9'));
    EXPECT_EQ(stored("ACL", kObj1, kSpace).toString(), "G{1}R");
    EXPECT_TRUE(base()
                    .call("Det_SetValue", {Variant("OBJ"), Variant(kObj1), Variant(kSpace), Variant("150"), Variant(""),
                                           Variant("")})
                    .toBool());
    EXPECT_EQ(stored("COALESCE(ACL, '')", kObj1, kSpace).toString(), "");
    EXPECT_TRUE(stored("LINK_DSN", kObj1, kSpace).isNull());
    EXPECT_EQ(stored("COUNT(*)", kObj1, kSpace).toLong(), 1);

    // With an input mask the value takes the mask's default ACL for its field type.
    EXPECT_TRUE(base()
                    .call("Det_SetValueWithEMSK",
                          {Variant("OBJ"), Variant(kObj3), Variant(kPrice), Variant("300000"), Variant(kMask)})
                    .toBool());
    EXPECT_EQ(stored("ACL", kObj3, kPrice).toString(), "G{DE000000-0003-4000-8000-000000000001}X");
    EXPECT_EQ(stored("VON_NUM", kObj3, kPrice).toDouble(), 300000);

    // Tables with umlauts in every spelling.
    const std::string contract = key("000A", 1);
    EXPECT_TRUE(set("Verträge", contract, kRemark, "gekündigt"));
    EXPECT_EQ(value("VERTRÄGE", contract, kRemark), "gekündigt");
    EXPECT_EQ(stored("EINGABE", contract, kRemark, "VERTRÄGE").toString(), "gekündigt");
}

// A number is read with its exponent; one beyond the range of a Double is an overflow (6) that
// fails the save, never stored as the digits before its exponent.
TEST_F(DetailsTest, ANumberBeyondTheRangeOfADoubleIsAnOverflow) {
    EXPECT_TRUE(set("OBJ", kObj1, kSpace, "1,5e2"));
    EXPECT_EQ(stored("VON_NUM", kObj1, kSpace).toDouble(), 150);
    for (const char* entry : {"1e400", "ab 2E+999", "1e400 - 5"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(errorOf([&] { set("OBJ", kObj1, kSpace, entry); }), 6);
        EXPECT_EQ(stored("EINGABE", kObj1, kSpace).toString(), "1,5e2");
        EXPECT_EQ(stored("VON_NUM", kObj1, kSpace).toDouble(), 150);
    }
}

TEST_F(DetailsTest, OptionsCopyAndDelete) {
    // Choosing an option clears the entry, its bounds and link, and keeps the ACL.
    exec("UPDATE OBJDET SET ACL = 'G{1}R', LINK_DSN = 'x' WHERE OBJ_DSN = '" + kObj1 + "' AND FLDART_DSN = '" +
         kFittings + "'");
    EXPECT_TRUE(base()
                    .call("Det_SetOptionDsn", {Variant("OBJ"), Variant(kObj1), Variant(kFittings), Variant(key("0010", 2))})
                    .toBool());
    EXPECT_EQ(base().call("Det_GetOptionDsn", {Variant("OBJ"), Variant(kObj1), Variant(kFittings)}).toString(),
              key("0010", 2));
    EXPECT_TRUE(stored("LINK_DSN", kObj1, kFittings).isNull());
    EXPECT_EQ(stored("ACL", kObj1, kFittings).toString(), "G{1}R");
    EXPECT_FALSE(base()
                     .call("Det_SetOptionDsn", {Variant("OBJ"), Variant(kObj1), Variant(kFittings), Variant("")})
                     .toBool());
    EXPECT_TRUE(base()
                    .call("Det_SetOptionDsn", {Variant("OBJ"), Variant(kObj3), Variant(kFittings), Variant(key("0010", 1))})
                    .toBool());
    EXPECT_EQ(stored("FLDARTOP_DSN", kObj3, kFittings).toString(), key("0010", 1));

    // A copy gives the destination every value of the source, pointing at the destination.
    const int64_t before = scalar("SELECT COUNT(*) FROM OBJDET WHERE OBJ_DSN = '" + kObj3 + "'").toLong();
    EXPECT_EQ(base().call("Det_Copy", {Variant("OBJ"), Variant(kObj1), Variant(kObj3)}).toLong(), 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE OBJ_DSN = '" + kObj3 + "'").toLong(), before + 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE OBJ_DSN = '" + kObj3 + "' AND EINGABE = '450000'").toLong(), 1);
    EXPECT_EQ(base().call("Det_Copy", {Variant("OBJ"), Variant(key("0005", 2)), Variant(kObj3)}).toLong(), 0);

    // Deleting removes every row of the value.
    auto del = [&](const std::string& record, const std::string& fldArt) {
        return base().call("Det_Delete", {Variant("OBJ"), Variant(record), Variant(fldArt)}).toBool();
    };
    EXPECT_TRUE(del(kObj3, kFittings));
    EXPECT_EQ(stored("COUNT(*)", kObj3, kFittings).toLong(), 0);
    EXPECT_FALSE(del(kObj3, kFittings));
    EXPECT_FALSE(del(kObj3, ""));
}

TEST_F(DetailsTest, WithoutTheRightToChangeTheRecordNothingIsSaved) {
    // MEIER reads OBJ 3 but may not change it.
    bind("MEIER", "meier");
    // The session refuses the row (or, today, fails the save); either way no success is reported.
    auto refused = [&](const char* member, std::initializer_list<Variant> args) {
        bool saved = false;
        errorOf([&] { saved = base().call(member, args).toBool(); });
        return !saved;
    };
    EXPECT_TRUE(refused("Det_SetValue", {Variant("OBJ"), Variant(kObj3), Variant(kRemark), Variant("von Meier")}));
    EXPECT_EQ(stored("COUNT(*)", kObj3, kRemark).toLong(), 0);
    EXPECT_TRUE(refused("Det_SetOptionDsn", {Variant("OBJ"), Variant(kObj3), Variant(kFittings), Variant(key("0010", 1))}));
    EXPECT_EQ(base().call("Det_Copy", {Variant("OBJ"), Variant(kObj1), Variant(kObj3)}).toLong(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE OBJ_DSN = '" + kObj3 + "'").toLong(), 0);
}

TEST_F(DetailsTest, UnboundRaises601) {
    dev.call("Kexaro_Done");
    EXPECT_EQ(errorOf([&] { value("OBJ", kObj1, kSpace); }), 601);
    EXPECT_EQ(errorOf([&] { set("OBJ", kObj1, kSpace, "1"); }), 601);
}

}  // namespace
}  // namespace kx::developer::test
