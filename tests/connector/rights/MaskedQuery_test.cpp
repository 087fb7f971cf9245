#include <gtest/gtest.h>

#include <string>

#include "RightsFixture.h"
#include "connector/session/cSQLRestriktion.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

const std::string kObjJoin = " FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN";
const std::string kMask = "-Keine Leseberechtigung-";

class MaskedQueryTest : public RightsFixture {
  protected:
    Ptr<ado::Recordset> query(const std::string& sql, bool withUser = true) {
        auto r = make<cSQLRestriktion>();
        ObjectPtr u = withUser ? ObjectPtr(user) : ObjectPtr();
        return r->SetRestriction(connect(), sql, u, false);
    }
    // EINGABE of each OBJDET row of OBJ 1, in key order, as the copy shows it.
    std::vector<std::string> inputs(const std::string& sql, const std::string& field, bool withUser = true) {
        auto rs = query(sql, withUser);
        std::vector<std::string> out;
        for (; !rs->EndOfFile(); rs->MoveNext())
            out.push_back(rs->Fields()->Item(Variant(field))->Value().toString());
        return out;
    }
    Variant value(const Ptr<ado::Recordset>& rs, const std::string& field) {
        return rs->Fields()->Item(Variant(field))->Value();
    }
    std::string plain(int row) {
        return scalar("SELECT EINGABE FROM OBJDET WHERE DSN = '" + demoKey("000C", row) + "'").toString();
    }
};

TEST_F(MaskedQueryTest, DetailValuesFollowTheirOwnAccessList) {
    // OBJDET 2 (the purchase price of OBJ 1) is readable for MUELLER only.
    const std::string sql = "SELECT OBJDET.EINGABE, OBJDET.ACL, OBJDET.DSN, OBJ.KENNUNG" + kObjJoin +
                            " WHERE OBJ.DSN = '" + demoKey("0005", 1) + "' ORDER BY OBJDET.DSN";
    const std::vector<std::string> all = {plain(1), plain(2), plain(3), plain(4)};
    logOn(kMueller);
    EXPECT_EQ(inputs(sql, "OBJDET.EINGABE"), all);
    logOn(kMeier);
    auto masked = all;
    masked[1] = kMask;  // varchar(255)
    EXPECT_EQ(inputs(sql, "OBJDET.EINGABE"), masked);
    // Keys and the main table's values stay; field names are TABLE.FIELD.
    auto rs = query(sql);
    rs->MoveNext();
    EXPECT_EQ(value(rs, "OBJDET.DSN").toString(), demoKey("000C", 2));
    EXPECT_EQ(value(rs, "OBJDET.ACL").toString(), "U" + kMueller + "X");
    EXPECT_FALSE(value(rs, "OBJ.KENNUNG").toString().empty());
    // The order of the columns does not change what is masked, nor does asking for the detail
    // table's columns alone.
    EXPECT_EQ(inputs("SELECT OBJ.KENNUNG, OBJDET.EINGABE, OBJDET.ACL" + kObjJoin + " WHERE OBJ.DSN = '" +
                         demoKey("0005", 1) + "' ORDER BY OBJDET.DSN",
                     "OBJDET.EINGABE"),
              masked);
    EXPECT_EQ(inputs("SELECT OBJDET.*" + kObjJoin + " WHERE OBJ.DSN = '" + demoKey("0005", 1) +
                         "' ORDER BY OBJDET.DSN",
                     "OBJDET.EINGABE"),
              masked);
}

TEST_F(MaskedQueryTest, DetailRowsAllReadableComeAsTheServerGivesThem) {
    // Asked for alone, with their ACL, detail rows come back writable when the user may read every
    // one of them; one row the user may not read masks the whole result as before.
    const std::string sql = "SELECT OBJDET.*" + kObjJoin + " WHERE OBJ.DSN = '" + demoKey("0005", 1) +
                            "' ORDER BY OBJDET.DSN";
    logOn(kMueller);
    auto rs = query(sql);
    ASSERT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(value(rs, "EINGABE").toString(), plain(1));
    EXPECT_NE(rs->LockType(), ado::adLockReadOnly);
    rs = query("SELECT OBJDET.EINGABE, OBJDET.ACL" + kObjJoin + " WHERE OBJDET.DSN = '" + demoKey("000C", 2) + "'");
    EXPECT_EQ(value(rs, "EINGABE").toString(), plain(2));
    logOn(kMeier);
    rs = query("SELECT OBJDET.EINGABE, OBJDET.ACL" + kObjJoin + " WHERE OBJDET.DSN = '" + demoKey("000C", 1) + "'");
    EXPECT_EQ(value(rs, "EINGABE").toString(), plain(1));
    EXPECT_FALSE(query(sql)->Fields()->find("EINGABE"));
    // Without the ACL nothing can be judged: refused as before.
    EXPECT_NE(errorOf([&] { query("SELECT OBJDET.EINGABE" + kObjJoin); }), 0);
}

TEST_F(MaskedQueryTest, ResultsWithoutDetailColumnsComeAsTheServerGivesThem) {
    logOn(kMeier);
    auto rs = query("SELECT COUNT(*) AS N" + kObjJoin);
    EXPECT_EQ(value(rs, "N").toLong(), 4);
    rs = query("SELECT OBJ.DSN, OBJ.KENNUNG FROM OBJ WHERE 1=1");
    EXPECT_EQ(rs->Fields()->Item(Variant(0))->Name(), "DSN");
    rs = query("SELECT OBJDET.EINGABE, OBJDET.ACL" + kObjJoin + " WHERE 1=0");
    EXPECT_EQ(rs->RecordCount(), 0);
}

TEST_F(MaskedQueryTest, ColumnsThatCannotBeCheckedRefuseTheQuery) {
    logOn(kMeier);
    const std::string ad = " INNER JOIN AD ON AD.DSN = '" + demoKey("0004", 1) + "'";
    struct Case {
        std::string sql, expected;
    } cases[] = {
        {"SELECT OBJDET.EINGABE, OBJ.KENNUNG" + kObjJoin,
         "Für die Tabelle OBJDET fehlt das Feld \"ACL\". Daher wird diese Abfrage abgelehnt "},
        {"SELECT OBJDET.EINGABE, OBJDET.ACL, AD.ACL, AD.NAME" + kObjJoin + ad,
         "Für die Tabelle AD fehlt das Feld \"NEU_BEN_DSN\". Daher wird diese Abfrage abgelehnt "},
        {"SELECT OBJDET.EINGABE, OBJDET.ACL, 1+1 AS X" + kObjJoin,
         "Die Spalte \"X\" kann keiner Tabelle zugeordnet  werden. Aufgrund der möglichen "
         "Sicherheitsverletzungen "
         "wird diese Abfrage abgelehnt "},
        {"SELECT COUNT(*), OBJDET.EINGABE, OBJDET.ACL" + kObjJoin, ""},
    };
    for (const auto& c : cases) {
        if (c.expected.empty()) {
            EXPECT_NE(errorOf([&] { query(c.sql); }), 0) << c.sql;
            continue;
        }
        EXPECT_EQ(errorText([&] { query(c.sql); }), c.expected) << c.sql;
    }
    // Without the owner of a detail row the query is fine.
    EXPECT_EQ(errorOf([&] { query("SELECT OBJDET.EINGABE, OBJDET.ACL" + kObjJoin); }), 0);
}

TEST_F(MaskedQueryTest, MaskByColumnType) {
    // OBJDET 2 (the purchase price of OBJ 1) is MUELLER's alone; MEIER may not read it.
    logOn(kMeier);
    auto rs = query("SELECT OBJDET.EINGABE, OBJDET.ACL, OBJDET.VON_NUM, OBJDET.VON_STR, OBJDET.DSN" + kObjJoin +
                    " WHERE OBJDET.DSN = '" + demoKey("000C", 2) + "'");
    ASSERT_FALSE(rs->EndOfFile());
    EXPECT_EQ(value(rs, "OBJDET.EINGABE").toString(), kMask);
    EXPECT_EQ(value(rs, "OBJDET.VON_NUM").toDouble(), 0.0);
    EXPECT_EQ(value(rs, "OBJDET.VON_STR").toString(), kMask);
    EXPECT_EQ(value(rs, "OBJDET.DSN").toString(), demoKey("000C", 2));
    // AD 3 is MUELLER's own: a joined table with access lists is read through MEIER's filter, so
    // its hidden row never reaches the masking.
    rs = query("SELECT OBJDET.EINGABE, OBJDET.ACL, AD.ACL, AD.NEU_BEN_DSN, AD.NAME" + kObjJoin +
               " INNER JOIN AD ON AD.DSN = '" + demoKey("0004", 3) + "'");
    EXPECT_TRUE(rs->EndOfFile());
    logOn(kMueller);
    rs = query("SELECT OBJDET.EINGABE, OBJDET.ACL, AD.ACL, AD.NEU_BEN_DSN, AD.NAME" + kObjJoin +
               " INNER JOIN AD ON AD.DSN = '" + demoKey("0004", 3) + "'");
    EXPECT_EQ(value(rs, "AD.NAME").toString(), "Anna Müller");
    // Without a user nothing of a checked table can be read, the main table included.
    rs = query(
        "SELECT OBJDET.EINGABE, OBJDET.ACL" + kObjJoin + " WHERE OBJDET.DSN = '" + demoKey("000C", 1) + "'",
        false);
    EXPECT_TRUE(rs->EndOfFile());
}

}  // namespace
}  // namespace kx::connector::test
