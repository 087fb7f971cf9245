#include <gtest/gtest.h>

#include <string>

#include "CrmDatabase.h"
#include "connector/data/cDBUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

class DBUtilTest : public CrmDatabase {
  protected:
    Ptr<cDBUtil> util = make<cDBUtil>();
};

TEST_F(DBUtilTest, SrcTableIsTheWordAfterTheFirstFrom) {
    struct Case {
        std::string sql, expected;
    } cases[] = {
        {"select DSN from AD where 1=2", "AD"},
        {"Select DSN FROM  AD Where 1=2", ""},
        {"SELECT * FROM Projekte", "Projekte"},
    };
    for (const auto& c : cases) {
        ObjectPtr rs = open(c.sql);
        EXPECT_EQ(util->srcTable(rs), c.expected) << c.sql;
    }
    ObjectPtr nothing;
    EXPECT_EQ(util->srcTable(nothing), "");
    ObjectPtr noFrom = open("Select 1");
    try {
        util->srcTable(noFrom);
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 5);
    }
}

TEST_F(DBUtilTest, CopyFieldsByPositionLeavingBinaryFieldsAlone) {
    ObjectPtr src = open("Select DSN, KENNUNG, Rubrum, STAMP From AKTEN");
    auto dest = open("Select DSN, Notiz, KENNUNG, STAMP From AKTEN Where 1=2");
    dest->AddNew();
    ObjectPtr d = dest;
    util->CopyFields(src, d);
    auto s = objectCast<ado::Recordset>(src);
    auto value = [](const Ptr<ado::Recordset>& rs, int i) { return rs->Fields()->Item(Variant(i))->Value(); };
    EXPECT_EQ(value(dest, 0), value(s, 0));
    EXPECT_EQ(value(dest, 1), value(s, 1));  // by position, whatever the names
    EXPECT_EQ(value(dest, 2), value(s, 2));
    EXPECT_TRUE(value(dest, 3).isEmpty() || value(dest, 3).isNull());

    // A destination with fewer fields fails at the first missing one, keeping what was copied.
    auto shorter = open("Select DSN From AKTEN Where 1=2");
    shorter->AddNew();
    ObjectPtr sh = shorter;
    EXPECT_THROW(util->CopyFields(src, sh), AutomationError);
    EXPECT_EQ(value(shorter, 0), value(s, 0));
}

TEST_F(DBUtilTest, ExistsField) {
    ObjectPtr rs = open("Select DSN, NAME From AD");
    EXPECT_TRUE(util->ExistsField(rs, "name"));
    EXPECT_FALSE(util->ExistsField(rs, "NOSUCH"));
    ObjectPtr nothing;
    EXPECT_FALSE(util->ExistsField(nothing, "DSN"));
}

TEST_F(DBUtilTest, StampValueAndVersion) {
    const std::string before = util->GetCurrentStampValue(connect());
    ASSERT_EQ(before.size(), 18u);
    EXPECT_EQ(before.substr(0, 2), "0x");
    EXPECT_EQ(before.find_first_not_of("0123456789ABCDEF", 2), std::string::npos);
    exec("Update AKTEN Set Rubrum = 'neu'");
    const std::string after = util->GetCurrentStampValue(connect());
    EXPECT_GT(after, before);  // same length, upper-case hex: text order is numeric order

    EXPECT_EQ(util->GetDBVersion(connect(), ""), 100);
    exec("Update VERSION Set Version = 123");
    EXPECT_EQ(util->GetDBVersion(connect(), ""), 123);
    exec("Delete From VERSION");
    EXPECT_EQ(util->GetDBVersion(connect(), ""), 0);
}

TEST_F(DBUtilTest, Rs2Text) {
    exec("Delete From PROJEKTE");
    exec(
        "Insert Into PROJEKTE (DSN, KENNUNG, Bezeichnung, Notiz) Values "
        "('{P1}', 'PRJ      1', 'a|b', 'eins' + CHAR(13) + CHAR(10) + 'zwei'), ('{P2}', 'PRJ      2', Null, 'x')");
    ObjectPtr rs = open("Select DSN, KENNUNG, Bezeichnung, Notiz From PROJEKTE Order By DSN");
    EXPECT_EQ(util->rs2Text(rs),
              "DSN|KENNUNG|Bezeichnung|Notiz\r\n"
              "{P1}|PRJ      1|ab|eins zwei\r\n"
              "{P2}|PRJ      2||x\r\n");
    EXPECT_TRUE(objectCast<ado::Recordset>(rs)->EndOfFile());

    ObjectPtr empty = open("Select DSN, KENNUNG From PROJEKTE Where 1=2");
    EXPECT_EQ(util->rs2Text(empty), "DSN|KENNUNG\r\n");
    ObjectPtr nothing;
    EXPECT_EQ(util->rs2Text(nothing), "");
}

}  // namespace
}  // namespace kx::connector::test
