// The generic SQL layer of clsBase on the real database: the texts it builds (read back from the
// developer log, which records every query under FlagSqlLog) and what they find, delete and copy.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../DeveloperFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

// Turns a call's Variant result into a Recordset pointer, so the tests can move through it and
// read its fields.
Ptr<kx::ado::Recordset> recordset(const Variant& v) { return objectCast<kx::ado::Recordset>(v.toObject()); }

// Keys of the seeded address 3 and property 1. Address 3 has Ort "München" and the code "AD
// 3", and the tests below read, change and delete its rows and those of property 1.
const std::string kAd3 = "{DE000000-0004-4000-8000-000000000003}";
const std::string kObj1 = "{DE000000-0005-4000-8000-000000000001}";

class SqlTest : public DeveloperSession {
  protected:
    // Runs the session's own SetUp first, then fetches oBase once from dev for every call in the
    // test.
    void SetUp() override {
        DeveloperSession::SetUp();
        base = dev.get("oBase");
    }
    // The SQL of the last query in the log.
    std::string lastQuery() {
        const std::string log = developerLog();
        const std::string marker = " - GetRecordset : ";
        // Takes the last occurrence of the marker anywhere in the log, so only the newest query
        // counts. With no marker the result is "". If no CRLF follows, find gives npos and substr
        // keeps the rest of the log. Example: a line ending "- GetRecordset : SELECT * FROM AD
        // \r\n" yields "SELECT * FROM AD ", trailing blank included.
        const size_t at = log.rfind(marker);
        if (at == std::string::npos) return "";
        const size_t start = at + marker.size();
        return log.substr(start, log.find("\r\n", start) - start);
    }
    // Bound to the session of SetUp; tests that rebind fetch a new oBase (meier, owner, batch)
    // instead of using this one.
    Dispatch base;
};

TEST_F(SqlTest, ReadsByKeyAndCode) {
    // The log has to be on before the first call, or lastQuery reads nothing for it.
    dev.let("FlagSqlLog", Variant(true));
    EXPECT_EQ(base.call("Sql_GetField", {Variant("AD"), Variant(kAd3), Variant("Ort")}).toString(), "München");
    EXPECT_EQ(lastQuery(), "SELECT Ort FROM AD WHERE dsn='" + kAd3 + "' ");
    // Null becomes "", an empty key finds nothing.
    EXPECT_EQ(base.call("Sql_GetField", {Variant("AD"), Variant(kAd3), Variant("FIRMA")}).toString(), "");
    // An empty key is written as the bare word Null ("dsn=Null"), which matches no row, so the
    // field comes back as "".
    EXPECT_EQ(base.call("Sql_GetField", {Variant("AD"), Variant(""), Variant("Ort")}).toString(), "");
    EXPECT_EQ(lastQuery(), "SELECT Ort FROM AD WHERE dsn=Null ");
    // By default the code comes padded to ten characters: "AD", seven blanks, "3". With False as
    // third argument it is the compact "AD3".
    EXPECT_EQ(base.call("Sql_GetKennung", {Variant("AD"), Variant(kAd3)}).toString(), "AD       3");
    EXPECT_EQ(base.call("Sql_GetKennung", {Variant("AD"), Variant(kAd3), Variant(false)}).toString(), "AD3");

    struct Case {
        std::string code, sql;
    };
    // A code shorter than ten characters is right-aligned to ten: "OBJ1" becomes six blanks plus
    // "OBJ1". Codes of ten or more pass unchanged. For "O'1" the padding counts the three
    // characters as typed (seven blanks), and the quote is doubled after that, giving eleven
    // characters in the literal.
    const Case cases[] = {
        {"OBJ1", "SELECT Dsn FROM OBJ  WHERE Kennung = '      OBJ1' ORDER BY DSN"},
        {"OBJ      1", "SELECT Dsn FROM OBJ  WHERE Kennung = 'OBJ      1' ORDER BY DSN"},
        {"OBJ       1", "SELECT Dsn FROM OBJ  WHERE Kennung = 'OBJ       1' ORDER BY DSN"},
        {"O'1", "SELECT Dsn FROM OBJ  WHERE Kennung = '       O''1' ORDER BY DSN"},
    };
    for (const Case& c : cases) {
        base.call("Sql_FindDsnByKennung", {Variant("OBJ"), Variant(c.code)});
        EXPECT_EQ(lastQuery(), c.sql);
    }
    // Only the padded spelling finds property 1. "OBJ1" is looked up as "      OBJ1", which no row
    // has, so the result is "".
    EXPECT_EQ(base.call("Sql_FindDsnByKennung", {Variant("OBJ"), Variant("OBJ      1")}).toString(), kObj1);
    EXPECT_EQ(base.call("Sql_FindDsnByKennung", {Variant("OBJ"), Variant("OBJ1")}).toString(), "");
    auto byCode = recordset(base.call("Sql_FindByKennung", {Variant("OBJ"), Variant("OBJ      1")}));
    ASSERT_TRUE(byCode && !byCode->EndOfFile());
    EXPECT_EQ(lastQuery(), "SELECT * FROM OBJ  WHERE Kennung = 'OBJ      1' ORDER BY DSN");
    auto byKey = recordset(base.call("Sql_FindByDSN", {Variant("OBJ"), Variant(kObj1)}));
    EXPECT_EQ(lastQuery(), "SELECT * FROM OBJ  WHERE DSN = '" + kObj1 + "'");
    // A lookup by key finds exactly the one row with that DSN.
    EXPECT_EQ(byKey->RecordCount(), 1);

    // Conditions and orders are the caller's text; blank ones add nothing.
    base.call("Sql_Find", {Variant("AD"), Variant("  "), Variant(" ")});
    // Blank condition and order add no WHERE and no ORDER BY; the trailing blank of the text
    // stays.
    EXPECT_EQ(lastQuery(), "SELECT * FROM AD ");
    EXPECT_EQ(base.call("Sql_GetDSN", {Variant("AD"), Variant("Ort='München'"), Variant("KENNUNG DESC")}).toString(),
              kAd3);
    // Condition and order go into the text as given, behind a double blank after the table name.
    EXPECT_EQ(lastQuery(), "SELECT Dsn FROM AD  WHERE Ort='München' ORDER BY KENNUNG DESC");
}

TEST_F(SqlTest, WritesAndDeletes) {
    // True only when the row was written; the key "{kein}" matches no row, so the next call says
    // False.
    EXPECT_TRUE(base.call("Sql_SetField", {Variant("AD"), Variant(kAd3), Variant("Ort"), Variant("Augsburg")}).toBool());
    EXPECT_EQ(scalar("SELECT Ort FROM AD WHERE DSN = '" + kAd3 + "'").toString(), "Augsburg");
    EXPECT_FALSE(base.call("Sql_SetField", {Variant("AD"), Variant("{kein}"), Variant("Ort"), Variant("x")}).toBool());

    // The rows deleted, not the rows found: those the user may read but not delete stay.
    {
        // The count before and after is compared with the number returned, so rows the rights keep
        // back don't count as deleted.
        const int32_t all = scalar("SELECT COUNT(*) FROM AKT").toLong();
        const int32_t deleted = base.call("SQL_DeleteWhere", {Variant("AKT"), Variant("1=1")}).toLong();
        EXPECT_EQ(deleted, all - scalar("SELECT COUNT(*) FROM AKT").toLong());
    }
    // Counted before any delete, so the check after the OBJDET delete can expect exactly one row
    // fewer.
    const int32_t before = scalar("SELECT COUNT(*) FROM OBJDET WHERE OBJ_DSN = '" + kObj1 + "'").toLong();
    EXPECT_EQ(base.call("SQL_DeleteWhere", {Variant("MKM"), Variant("1=2")}).toLong(), 0);
    base.call("SetDBPassword", {Variant(kDbPassword)});
    EXPECT_EQ(base.call("SQL_DeleteWhere", {Variant("OBJDET"), Variant("OBJ_DSN='" + kObj1 + "' AND EINGABE='145'")})
                  .toLong(),
              1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE OBJ_DSN = '" + kObj1 + "'").toLong(), before - 1);
    // A recordset at its end deletes nothing, even with rows before its position.
    auto rs = recordset(base.call("Sql_Find", {Variant("OBJDET"), Variant("OBJ_DSN='" + kObj1 + "'")}));
    // More than one row is needed: after the first is deleted alone, DeleteAll must still have
    // rows left to remove.
    ASSERT_GT(rs->RecordCount(), 1);
    rs->MoveLast();
    // MoveLast then MoveNext leaves the recordset at its end. Both deletes then return False even
    // though rows lie before that position.
    rs->MoveNext();
    EXPECT_FALSE(base.call("SQL_DeleteAll", {Variant(ObjectPtr(rs))}).toBool());
    EXPECT_FALSE(base.call("SQL_Delete", {Variant(ObjectPtr(rs))}).toBool());
    rs->MoveFirst();
    EXPECT_TRUE(base.call("SQL_Delete", {Variant(ObjectPtr(rs))}).toBool());
    rs->MoveNext();
    // From the second row on, DeleteAll removes the rest. The final count of 0 shows nothing of
    // property 1's details is left.
    EXPECT_TRUE(base.call("SQL_DeleteAll", {Variant(ObjectPtr(rs))}).toBool());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE OBJ_DSN = '" + kObj1 + "'").toLong(), 0);
}

// A row the rights layer put back is no success: Sql_SetField says False, and a program that saves
// a batch tells the rows put back by their row version, which every save that goes through renews.
TEST_F(SqlTest, ARowPutBackByTheRightsIsNotReportedAsSaved) {
    // The Subject read back after each call shows whether the write went through.
    const std::string akt5 = "{DE000000-0006-4000-8000-000000000005}";  // MEIER may read it only
    const std::string subject = "SELECT Subject FROM AKT WHERE DSN = '" + akt5 + "'";
    bind("MEIER", "meier");
    Dispatch meier = dev.get("oBase");
    EXPECT_FALSE(meier.call("Sql_SetField", {Variant("AKT"), Variant(akt5), Variant("Subject"), Variant("x")})
                     .toBool());
    EXPECT_EQ(scalar(subject).toString(), "Exposé an Schulz");
    // Not even the stored value itself may be written back.
    EXPECT_FALSE(meier
                     .call("Sql_SetField",
                           {Variant("AKT"), Variant(akt5), Variant("Subject"), Variant("Exposé an Schulz")})
                     .toBool());

    // bind with no arguments binds the owner, and the oBase fetched after it belongs to that
    // session.
    bind();  // the owner
    Dispatch owner = dev.get("oBase");
    EXPECT_TRUE(
        owner.call("Sql_SetField", {Variant("AKT"), Variant(akt5), Variant("Subject"), Variant("Neu")})
            .toBool());
    EXPECT_EQ(scalar(subject).toString(), "Neu");
    // The same value again is saved too: the row gets its stamps.
    EXPECT_TRUE(
        owner.call("Sql_SetField", {Variant("AKT"), Variant(akt5), Variant("Subject"), Variant("Neu")})
            .toBool());

    // A batch: every row MEIER reads gets a new subject; those saved carry a new STAMP.
    bind("MEIER", "meier");
    Dispatch batch = dev.get("oBase");
    auto rs = recordset(batch.call("Sql_Find", {Variant("AKT"), Variant("")}));
    ASSERT_GT(rs->RecordCount(), 1);
    // Each row's STAMP, taken by DSN before any change, so the loop after the save can tell which
    // rows it renewed.
    std::map<std::string, Variant> stamps;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext()) {
        stamps[rs->Fields()->Item(Variant("DSN"))->Value().toString()] =
            rs->Fields()->Item(Variant("STAMP"))->Value();
        rs->Fields()->Item(Variant("Subject"))->setValue(Variant("Stapel"));
    }
    // One call saves the whole batch, rows MEIER may change and rows the rights put back alike.
    batch.call("KX_UpdateRecordset", {Variant(ObjectPtr(rs))});
    int putBack = 0, saved = 0;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext()) {
        const std::string key = rs->Fields()->Item(Variant("DSN"))->Value().toString();
        // Only operator== is used on Variant, hence the negation.
        const bool renewed = !(rs->Fields()->Item(Variant("STAMP"))->Value() == stamps.at(key));
        const std::string stored = scalar("SELECT Subject FROM AKT WHERE DSN = '" + key + "'").toString();
        // Database and recordset must agree with the stamp. A row put back shows its old Subject
        // in the recordset too, not "Stapel".
        EXPECT_EQ(stored == "Stapel", renewed) << key;
        EXPECT_EQ(rs->Fields()->Item(Variant("Subject"))->Value().toString() == "Stapel", renewed) << key;
        ++(renewed ? saved : putBack);
        if (key == akt5) {
            EXPECT_FALSE(renewed);
        }
    }
    // Both counts above zero: the batch must mix saved and put-back rows for the test to mean
    // anything.
    EXPECT_GT(putBack, 0);
    EXPECT_GT(saved, 0);
}

// SQL_Delete and SQL_DeleteAll say True only when every row they deleted is gone: a row the
// rights put back makes them False, whatever else the save deleted.
TEST_F(SqlTest, ADeleteThatTheRightsPutBackIsNoSuccess) {
    const std::string ad1 = "{DE000000-0004-4000-8000-000000000001}";  // no access list: anyone's
    const std::string ad2 = "{DE000000-0004-4000-8000-000000000002}";  // MEIER may read it only
    const std::string ad5 = "{DE000000-0004-4000-8000-000000000005}";  // MEIER may delete it
    auto stored = [&](const std::string& key) {
        return scalar("SELECT COUNT(*) FROM AD WHERE DSN = '" + key + "'").toLong();
    };
    bind("MEIER", "meier");
    Dispatch meier = dev.get("oBase");

    auto one = recordset(meier.call("Sql_FindByDSN", {Variant("AD"), Variant(ad2)}));
    ASSERT_EQ(one->RecordCount(), 1);
    // A read-only row: SQL_Delete says False, and the row is still stored.
    EXPECT_FALSE(meier.call("SQL_Delete", {Variant(ObjectPtr(one))}).toBool());
    EXPECT_EQ(stored(ad2), 1);

    auto both = recordset(meier.call("Sql_Find", {Variant("AD"), Variant("DSN IN ('" + ad1 + "','" + ad2 + "')"),
                                                  Variant("DSN")}));
    ASSERT_EQ(both->RecordCount(), 2);
    // Address 1 is deleted, address 2 is put back, and the result is False although one row went.
    EXPECT_FALSE(meier.call("SQL_DeleteAll", {Variant(ObjectPtr(both))}).toBool());
    EXPECT_EQ(stored(ad1), 0);
    EXPECT_EQ(stored(ad2), 1);

    auto his = recordset(meier.call("Sql_FindByDSN", {Variant("AD"), Variant(ad5)}));
    ASSERT_EQ(his->RecordCount(), 1);
    // A row MEIER may delete: True, and the row is gone.
    EXPECT_TRUE(meier.call("SQL_Delete", {Variant(ObjectPtr(his))}).toBool());
    EXPECT_EQ(stored(ad5), 0);
}

TEST_F(SqlTest, CopyFieldsLeavesTheExcludedColumns) {
    auto source = recordset(base.call("Sql_Find", {Variant("AD"), Variant("DSN='" + kAd3 + "'")}));
    // "1=2" gives an empty AD recordset with the table's columns, ready for AddNew.
    auto dest = recordset(base.call("Sql_Find", {Variant("AD"), Variant("1=2")}));
    dest->AddNew();
    dest->Fields()->Item(Variant("DSN"))->setValue(Variant("{neu}"));
    base.call("Sql_CopyFields", {Variant(ObjectPtr(source)), Variant(ObjectPtr(dest))});
    // Without a list, DSN and KENNUNG are left as they are: the new row keeps "{neu}" and an empty
    // KENNUNG, while Ort is copied.
    EXPECT_EQ(dest->Fields()->Item(Variant("DSN"))->Value().toString(), "{neu}");
    EXPECT_EQ(dest->Fields()->Item(Variant("KENNUNG"))->Value().toString(), "");
    EXPECT_EQ(dest->Fields()->Item(Variant("Ort"))->Value().toString(), "München");
    // The list is compared as written: in lower case it excludes nothing.
    base.call("Sql_CopyFields", {Variant(ObjectPtr(source)), Variant(ObjectPtr(dest)), Variant("|dsn|kennung|")});
    // With "|dsn|kennung|" KENNUNG is copied as well, so the source's "AD       3" arrives.
    EXPECT_EQ(dest->Fields()->Item(Variant("KENNUNG"))->Value().toString(), "AD       3");
}

TEST_F(SqlTest, CrossTableText) {
    // The columns are split at "|" and the blank item dropped, leaving Kennung and Intern. Each
    // value item becomes one MAX(CASE) column. "Wohnfläche" matches on Kürzel and reads Eingabe.
    // "Kaufpreis.Von_Num" reads Von_Num under the alias Kaufpreis_Von_Num. "Preis=FldArt_Dsn#{K}"
    // matches FldArt_Dsn against '{K}'. A dotted item on a key column reads it as CAST(... AS
    // CHAR(36)). The condition is put in parentheses, the order added at the end.
    const std::string sql =
        base.call("Sql_CrossTable", {Variant("OBJ"), Variant("Kennung| |Intern"),
                                     Variant("Wohnfläche|Kaufpreis.Von_Num|Preis=FldArt_Dsn#{K}|Preis2.FldArtOp_Dsn=FldArt_Dsn#{K}"),
                                     Variant("OBJ.Aktiv=1"), Variant("t1.Kennung")})
            .toString();
    EXPECT_EQ(sql,
              "SELECT t1.Kennung, t1.Intern, MAX (CASE Kürzel WHEN 'Wohnfläche' THEN Eingabe END ) AS 'Wohnfläche', "
              "MAX (CASE Kürzel WHEN 'Kaufpreis' THEN Von_Num END ) AS 'Kaufpreis_Von_Num', "
              "MAX (CASE FldArt_Dsn WHEN '{K}' THEN Eingabe END ) AS 'Preis', "
              "MAX (CASE FldArt_Dsn WHEN '{K}' THEN CAST(FldArtOp_Dsn AS CHAR(36)) END ) AS 'Preis2_FldArtOp_Dsn' "
              "FROM Version ,  (SELECT OBJ.Kennung, OBJ.Intern, t2.Kürzel, t2.Eingabe, t2.Sortierung, t2.Von_Num, "
              "t2.Bis_Num, t2.Typ, t2.Bezeichnung, t2.Wert, t2.FldArt_Dsn, t2.FldArtOp_Dsn  FROM OBJ LEFT OUTER JOIN "
              "(SELECT FldArt.Kürzel, FldArt.Sortierung, FldArt.Typ, FldArtOp.Bezeichnung, FldArtOp.Wert, "
              "OBJDet.OBJ_Dsn, OBJDet.Eingabe, OBJDet.Von_Num, OBJDet.Bis_Num, OBJDet.FldArt_Dsn, OBJDet.FldArtOp_Dsn "
              "FROM OBJ INNER JOIN OBJDet ON OBJ.Dsn = OBJDet.OBJ_Dsn INNER JOIN FldArt ON OBJDet.FldArt_Dsn = "
              "FldArt.Dsn LEFT OUTER JOIN FldArtOp ON OBJDet.FldArtOp_Dsn = FldArtOp.Dsn WHERE (FldArt.Kürzel="
              "'Wohnfläche' OR FldArt.Kürzel='Kaufpreis' OR OBJDet.FldArt_Dsn='{K}') ) AS t2 on OBJ.Dsn = "
              "t2.OBJ_dsn WHERE (OBJ.Aktiv=1) ) AS t1 GROUP BY t1.Kennung, t1.Intern ORDER BY t1.Kennung ");
    // Quotes in key values and aliases are doubled inside their literals.
    const std::string quoted =
        base.call("Sql_CrossTable", {Variant("OBJ"), Variant("Kennung"), Variant("O'Brien")}).toString();
    // Both the WHEN literal and the alias literal get the doubled quote.
    EXPECT_NE(quoted.find("WHEN 'O''Brien' THEN Eingabe END ) AS 'O''Brien'"), std::string::npos) << quoted;
    EXPECT_NE(quoted.find("FldArt.Kürzel='O''Brien'"), std::string::npos);
    // An empty value list, or one of blanks only, raises instead of building a text. The number is
    // compared as a signed 32-bit value.
    for (const char* empty : {"", " | "})
        EXPECT_EQ(errorOf([&] { base.call("Sql_CrossTable", {Variant("OBJ"), Variant("Kennung"), Variant(empty)}); }),
                  static_cast<int32_t>(0x80040000u));
}

TEST_F(SqlTest, CrossTableRunsOnTheDatabase) {
    const std::string sql =
        base.call("Sql_CrossTable", {Variant("OBJ"), Variant("Kennung"), Variant("Wohnfläche|Kaufpreis.Von_Num"),
                                     Variant(""), Variant("t1.Kennung")})
            .toString();
    // The password is set on the same oBase before the built text is run.
    base.call("SetDBPassword", {Variant(kDbPassword)});
    auto rs = recordset(base.call("KX_GetRecordset", {Variant(sql)}));
    ASSERT_TRUE(rs);
    // Three rows. The first is property 1 with 145 and 450000; the second has no living space, so
    // its MAX over no matching row is Null.
    ASSERT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Fields()->Item(Variant("Kennung"))->Value().toString(), "OBJ      1");
    EXPECT_EQ(rs->Fields()->Item(Variant("Wohnfläche"))->Value().toString(), "145");
    EXPECT_DOUBLE_EQ(rs->Fields()->Item(Variant("Kaufpreis_Von_Num"))->Value().toDouble(), 450000);
    rs->MoveNext();
    EXPECT_TRUE(rs->Fields()->Item(Variant("Wohnfläche"))->Value().isNull());
}

}  // namespace
}  // namespace kx::developer::test
