#include "connector/session/cSQLRestriktion.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "RightsFixture.h"
#include "connector/session/RestrictedQuery.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "support/Registration.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

const std::string kMainTableText =
    "In der verwendeten SQL-Abfrage konnte die Haupttabelle nicht ermittelt werden oder diese darf nicht in "
    "dieser Form abgefragt werden. Die Abfrage wird abgelehnt";
const std::string kDetailText =
    "Eine xxxDET - Tabelle kann nur mit einer From-Klausel wie z.B. \"... from obj inner join objdet ...\" "
    "abgefragt werden!";
const std::string kArchiveText =
    "Eine Abfage auf die Tabelle ARCHIV ist in der übergebenen Form nicht zulässig!";
const std::string kObjJoin = " FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN";

class RestrictionTest : public RightsFixture {
  protected:
    Ptr<ado::Recordset> query(const std::string& sql, bool password = false, bool withUser = true) {
        auto r = make<cSQLRestriktion>();
        ObjectPtr u = withUser ? ObjectPtr(user) : ObjectPtr();
        return r->SetRestriction(connect(), sql, u, password);
    }
    // The row numbers of the demo keys in the first column.
    std::set<int> rows(const std::string& sql) {
        auto rs = query(sql);
        std::set<int> out;
        for (; !rs->EndOfFile(); rs->MoveNext())
            out.insert(
                std::stoi(rs->Fields()->Item(Variant(0))->Value().toString().substr(25, 12), nullptr, 16));
        return out;
    }
    std::string refusal(const std::string& sql) {
        try {
            query(sql);
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040202)) << sql;
            return e.description();
        }
        return "accepted";
    }
    static std::string text(const Ptr<ado::Recordset>& rs, const std::string& field) {
        return rs->Fields()->Item(Variant(field))->Value().toString();
    }
};

TEST_F(RestrictionTest, RowsOutsideTheFilterNeverComeBack) {
    logOn(kMeier);  // reads AD 1, 2 and 5
    const std::set<int> filtered{1, 2, 5};
    EXPECT_EQ(rows("SELECT DSN FROM AD"), filtered);
    EXPECT_EQ(rows("SELECT DSN FROM AD WHERE NAME LIKE '%a%' OR NAME LIKE '%e%' OR 1=1"), filtered);
    EXPECT_EQ(rows("select DSN from AD where (NAME <> 'x') order by DSN"), filtered);
    EXPECT_EQ(rows("SELECT DSN FROM AD WHERE NAME = 'where' OR KENNUNG = ') OR (1=1'"), std::set<int>{});
    // A comment cannot swallow the filter.
    EXPECT_EQ(rows("SELECT DSN FROM AD -- all of them"), filtered);
    EXPECT_EQ(rows("SELECT DSN FROM AD WHERE 1=1 --"), filtered);
    // The filter goes in front of grouping as well.
    auto grouped = query("SELECT fArchiv, COUNT(*) AS N FROM AD GROUP BY fArchiv");
    EXPECT_EQ(grouped->RecordCount(), 1);
    EXPECT_EQ(grouped->Fields()->Item(Variant("N"))->Value().toLong(), 3);
}

TEST_F(RestrictionTest, TextOfTheRestrictedQuery) {
    logOn(kMeier);
    std::string where, table = "AD";
    const std::string filter = user->is_berechtigt_sql_expr(where, table, Variant::missing());
    // The text a server gets: the main table read through a derived table that holds the rows
    // passing the filter, under the table's name or the caller's alias, fenced by a TOP so that the
    // server evaluates none of the caller's conditions and expressions before the filter.
    const std::string fenced = "(SELECT TOP (9223372036854775807) * FROM AD WHERE " + filter + ")";
    const std::string attack = "(DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = 1/(CASE WHEN NAME LIKE 'Anna M%' THEN 0 "
                               "ELSE 1 END) - 1";
    struct Case {
        std::string sql, expected;
    } cases[] = {
        {"SELECT DSN FROM AD", "SELECT DSN FROM " + fenced + " AS AD"},
        {"SELECT DSN FROM AD ORDER BY DSN", "SELECT DSN FROM " + fenced + " AS AD ORDER BY DSN"},
        {"SELECT DSN FROM AD WHERE NAME = 'a' OR NAME = 'b' ORDER BY DSN",
         "SELECT DSN FROM " + fenced + " AS AD WHERE NAME = 'a' OR NAME = 'b' ORDER BY DSN"},
        {"SELECT DSN FROM AD WHERE " + attack, "SELECT DSN FROM " + fenced + " AS AD WHERE " + attack},
        {"SELECT DSN FROM AD;", "SELECT DSN FROM " + fenced + " AS AD "},
        {"SELECT x.DSN FROM AD x, (SELECT NULL AS ACL, 0 AS fArchiv) AD",
         "SELECT x.DSN FROM " + fenced + " x, (SELECT NULL AS ACL, 0 AS fArchiv) AD"},
    };
    for (const auto& c : cases) EXPECT_EQ(RestrictedQuery::analyse(c.sql).withFilter(filter), c.expected);
    // The embedded database keeps the rights itself: the caller's text runs as written.
    EXPECT_EQ(query("SELECT DSN FROM AD WHERE NAME = 'a'")->Source().toString(), "SELECT DSN FROM AD WHERE NAME = 'a'");
    EXPECT_EQ(query("select * from archiv where 1=1")->Source().toString(), "select * from archiv where 1=1");
}

// Forms the textual reading used to refuse or break: each answers with the rows the user may read.
TEST_F(RestrictionTest, QueriesOfEveryDayFormAnswer) {
    logOn(kMeier);  // reads AD 1, 2 and 5, OBJ 1 and 2, ARCHIV 1
    const std::set<int> ad{1, 2, 5};
    std::string line = "NAME";
    for (int i = 0; i < 40; ++i) line += " + ' '";
    struct Case {
        std::string sql;
        std::set<int> expected;
    } cases[] = {
        {"SELECT A2.DSN FROM AD A2", ad},
        {"SELECT A2.DSN FROM AD AS A2 WHERE A2.NAME <> '' ORDER BY A2.DSN", ad},
        {"SELECT DSN FROM AD;", ad},
        {"SELECT DSN FROM AD WHERE 1=1 ; -- done", ad},
        {"SELECT * FROM ARCHIV ORDER BY DSN", {1}},
        {"SELECT * FROM ARCHIV WHERE 1=1 ORDER BY DSN DESC", {1}},
        {"SELECT o.DSN FROM OBJ o INNER JOIN OBJDET d ON o.DSN = d.OBJ_DSN WHERE d.DSN = '" + demoKey("000C", 1) + "'",
         {1}},
        {"SELECT OBJ.DSN FROM OBJ JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN WHERE OBJDET.DSN = '" + demoKey("000C", 1) +
             "'",
         {1}},
        {"SELECT DSN FROM AD WHERE NAME = 'OBJDET' OR NAME = ' Archiv'", {}},
        {"SELECT DSN AS [Archiv] FROM AD", ad},
        {"SELECT DSN, " + line + " AS Zeile FROM AD", ad},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.expected) << c.sql;
}

TEST_F(RestrictionTest, QueriesThatCannotBePolicedAreRefused) {
    logOn(kMeier);
    const std::string ad3 = "'" + demoKey("0004", 3) + "'";
    struct Case {
        std::string sql, expected;
    } cases[] = {
        {"SELECT * FROM  AD", kMainTableText},
        {"SELECT * FROM [AD]", kMainTableText},
        {"SELECT * FROM dbo.AD", kMainTableText},
        {"SELECT * FROM OBJDET", kMainTableText},
        {"SELECT * FROM BOGUS", kMainTableText},
        {"SELECT * FROM", kMainTableText},
        {"SELECT x.DSN FROM STD, ", kMainTableText},
        {"SELECT DSN FROM AD,", kMainTableText},
        {"SELECT AD.DSN FROM AD INNER JOIN", kMainTableText},
        {"SELECT AD.DSN FROM AD CROSS APPLY", kMainTableText},
        {"SELECT * FROM BOGUS WHERE DSN IN (SELECT DSN FROM AD)", kMainTableText},
        {"SELECT DSN FROM AD WHERE 1=0 UNION SELECT DSN FROM AD", kMainTableText},
        {"SELECT DSN FROM AD; DELETE FROM AD", kMainTableText},
        {"DELETE FROM AD WHERE 1=1", kMainTableText},
        {"SELECT * INTO XCOPY FROM AD", kMainTableText},
        {"SELECT DSN FROM AD WHERE 1=1) OR (1=1", kMainTableText},
        {"SELECT DSN FROM AD WHERE NAME = 'open", kMainTableText},
        {"SELECT DSN FROM AD /* WHERE 1=1", kMainTableText},
        {"SELECT DSN FROM AD . WHERE 1=1", kMainTableText},
        {"SELECT * FROM OBJ INNER JOIN OBJDET ON OBJDET.OBJ_DSN = OBJ.DSN", kDetailText},
        {"SELECT * FROM AD INNER JOIN ARCHIV ON 1=1", kArchiveText},
        {"SELECT DSN FROM ARCHIV ORDER BY DSN", kArchiveText},
        {"SELECT DSN FROM ARCHIV", kArchiveText},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.sql), c.expected) << c.sql;
    // Accepted forms.
    EXPECT_EQ(rows("select obj.DSN from obj inner join objdet on obj.dsn = objdet.obj_dsn where 1=0"),
              std::set<int>{});
    // Tables with access lists behind a freely readable main table, and in the column list, are
    // read through the user's filter.
    EXPECT_EQ(rows("SELECT AD.DSN FROM STD INNER JOIN AD ON 1=1"), (std::set<int>{1, 2, 5}));
    auto named = query("SELECT (SELECT NAME FROM AD WHERE DSN = " + ad3 + ") AS N, DSN FROM AKT");
    for (; !named->EndOfFile(); named->MoveNext()) EXPECT_TRUE(named->Fields()->Item(Variant("N"))->Value().isNull());
}

TEST_F(RestrictionTest, PasswordModeRunsTheTextUnchanged) {
    logOn(kMeier);
    EXPECT_EQ(query("SELECT DSN FROM AD", true)->RecordCount(), 7);
    EXPECT_EQ(query("SELECT * FROM OBJDET", true)->RecordCount(), 4);
    EXPECT_EQ(query("SELECT DSN FROM ARCHIV ORDER BY DSN", true)->RecordCount(), 2);
}

TEST_F(RestrictionTest, ArchiveEntriesFollowTheirActivity) {
    // ARCHIV 1 belongs to AKT 1 (everyone), ARCHIV 2 to AKT 2 (SCHMIDT only).
    logOn(kMueller);
    EXPECT_EQ(rows("SELECT * FROM ARCHIV"), std::set<int>{1});
    EXPECT_EQ(rows("select * from archiv where DSN = '" + demoKey("0017", 2) + "'"), std::set<int>{});
    EXPECT_EQ(rows("SELECT * FROM ARCHIV WHERE 1=1 OR 1=1"), std::set<int>{1});
    logOn(kSchmidt);
    EXPECT_EQ(rows("SELECT * FROM ARCHIV"), (std::set<int>{1, 2}));
    // Without a user no entry is readable.
    EXPECT_EQ(query("SELECT * FROM ARCHIV WHERE 1=0", false, false)->RecordCount(), 0);
    EXPECT_EQ(query("SELECT * FROM ARCHIV", false, false)->RecordCount(), 0);
}

TEST_F(RestrictionTest, PropertiesOfTheInstance) {
    logOn(kMueller);
    auto r = make<cSQLRestriktion>();
    auto dal = r->odal();
    r->setodal(nullptr);
    EXPECT_EQ(r->odal().get(), dal.get());
    r->setBenutzer(ObjectPtr(user));
    EXPECT_EQ(r->BenDSN(), kMueller);
    r->setBenDSN("");
    EXPECT_EQ(r->BenDSN(), "");
    EXPECT_FALSE(r->Benutzer());
    r->setBenDSN(kMeier);
    EXPECT_EQ(r->BenDSN(), kMeier);
}

TEST_F(RestrictionTest, CreatedAndCalledByProgId) {
    kx::test::registerBuildLibrary("libkxconnector.so");
    logOn(kMeier);
    Dispatch r = createObject("KXConnector.cSQLRestriktion");
    Variant rs = r.call("SetRestriction",
                        {Variant(connect()), Variant("SELECT DSN FROM AD"), Variant(user), Variant(false)});
    EXPECT_EQ(Dispatch(rs).get("RecordCount").toLong(), 3);
    EXPECT_EQ(r.get("BenDSN").toString(), kMeier);
    r.let("BenDSN", Variant(""));
    EXPECT_TRUE(r.get("Benutzer").isNothing());
}

}  // namespace
}  // namespace kx::connector::test
