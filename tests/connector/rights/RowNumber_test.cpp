// The engine's row numbers (rowid, oid, _rowid_) of a table read under the row rights: they count
// the rows the user may not read, so the rights-checked tables have no such column for a reader
// under the rights, wherever and however a statement names it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RightsFixture.h"
#include "connector/session/cSQLRestriktion.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

std::string ad(int n) {
    return demoKey("0004", n);
}

class RowNumberTest : public RightsFixture {
  protected:
    // The message of the refusal, "" when the query ran.
    std::string refusal(const std::string& sql) {
        return errorText([&] { query(sql); });
    }
};

// Every way a statement reads a column, on every kind of guarded table: the name is no column.
TEST_F(RowNumberTest, NoRowNumberUnderTheRights) {
    for (const std::string& who : {kMeier, kKxAdmin}) {
        logOn(who);
        struct Case {
            std::string sql, name;
        } cases[] = {
            {"SELECT rowid, DSN, KENNUNG FROM AD ORDER BY rowid", "rowid"},
            {"SELECT _rowid_ FROM AD", "_rowid_"},
            {"SELECT oid FROM AD", "oid"},
            {"SELECT RowId FROM AD", "RowId"},
            {"SELECT [rowid] FROM AD", "rowid"},
            {"SELECT \"ROWID\" FROM AD", "ROWID"},
            {"SELECT [OID] FROM AD", "OID"},
            {"SELECT a.rowid FROM AD a", "a.rowid"},
            {"SELECT AD.[_ROWID_] FROM AD", "AD._ROWID_"},
            {"SELECT [AD].[oid] FROM AD", "AD.oid"},
            // In an expression, an aggregate, the conditions and the order.
            {"SELECT rowid + 0 FROM AD", "rowid"},
            {"SELECT MAX(oid) - COUNT(*) FROM AD", "oid"},
            {"SELECT CAST(rowid AS varchar(10)) FROM AD", "rowid"},
            {"SELECT DSN FROM AD WHERE rowid > 2", "rowid"},
            {"SELECT DSN FROM AD ORDER BY rowid DESC", "rowid"},
            {"SELECT DSN FROM AD ORDER BY CASE WHEN oid > 3 THEN 0 ELSE 1 END", "oid"},
            {"SELECT COUNT(*) FROM AD GROUP BY rowid", "rowid"},
            {"SELECT fArchiv FROM AD GROUP BY fArchiv HAVING MAX(rowid) > 3", "rowid"},
            // Sub-queries, derived tables, EXISTS and joins.
            {"SELECT x.DSN FROM OBJ, (SELECT DSN, rowid AS r FROM AD) x", "rowid"},
            // A table read freely has none either: here it would answer for the guarded one.
            {"SELECT (SELECT MAX(rowid) FROM AD) FROM STD", "rowid"},
            {"SELECT _rowid_ FROM STD", "_rowid_"},
            {"SELECT DSN FROM OBJ WHERE EXISTS (SELECT 1 FROM AD WHERE AD.rowid = 3)", "AD.rowid"},
            {"SELECT DSN FROM OBJ WHERE AD_ANBIETER_DSN IN (SELECT DSN FROM AD WHERE oid < 4)", "oid"},
            {"SELECT OBJ.DSN FROM OBJ INNER JOIN AD ON AD.rowid = 1", "AD.rowid"},
            {"SELECT OBJ.DSN FROM OBJ LEFT JOIN AD x ON x.DSN = OBJ.AD_ANBIETER_DSN WHERE x._rowid_ IS NULL",
             "x._rowid_"},
            // The other kinds of guarded tables: activities, detail rows, links, documents, phone
            // index, users.
            {"SELECT rowid FROM AKT", "rowid"},
            {"SELECT OBJDET.rowid FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN", "OBJDET.rowid"},
            {"SELECT oid FROM ADMKM", "oid"},
            {"SELECT BLOB.rowid FROM AKT INNER JOIN BLOB ON BLOB.uidLINK_DSN = AKT.DSN", "BLOB.rowid"},
            {"SELECT rowid FROM TAPI", "rowid"},
            {"SELECT rowid FROM BEN", "rowid"},
        };
        for (const Case& c : cases) EXPECT_EQ(refusal(c.sql), "Invalid column name '" + c.name + "'.") << c.sql;
        // The archive is asked for in its own form only.
        EXPECT_NE(refusal("SELECT * FROM ARCHIV WHERE rowid > 1"), "");
        EXPECT_NE(refusal("SELECT * FROM ARCHIV ORDER BY oid"), "");
        // Other statements than one SELECT never run; a common table expression neither.
        for (const char* sql : {"WITH x AS (SELECT rowid AS r FROM AD) SELECT r FROM x",
                                "UPDATE AD SET NAME = NAME WHERE rowid = 3", "DELETE FROM AD WHERE rowid = 3",
                                "INSERT INTO STD (Land) SELECT rowid FROM AD"})
            EXPECT_NE(refusal(sql), "") << sql;
    }
}

// The rows the engine answers with several seeks at once (an OR over indexed columns) are told
// apart by their key, read whether the query names it or not: none is lost or doubled.
TEST_F(RowNumberTest, RowsOfSeveralSeeksStayApart) {
    logOn(kMeier);
    auto valueOf = [&](const std::string& column, int n) {
        return open("SELECT " + column + " FROM AD WHERE DSN = '" + ad(n) + "'")
            ->Fields()->Item(Variant(0))->Value().toString();
    };
    const std::string k1 = valueOf("KENNUNG", 1), i2 = valueOf("IDX_NAME", 2), k3 = valueOf("KENNUNG", 3);
    const std::string either = " FROM AD WHERE KENNUNG = '" + k1 + "' OR IDX_NAME = '" + i2 + "'";
    EXPECT_EQ(firstColumn("SELECT COUNT(*)" + either), std::set<std::string>{"2"});
    EXPECT_EQ(firstColumn("SELECT KENNUNG" + either), (std::set<std::string>{k1, valueOf("KENNUNG", 2)}));
    EXPECT_EQ(firstColumn("SELECT DSN" + either), (std::set<std::string>{ad(1), ad(2)}));
    // A hidden address found by one of the seeks stays hidden.
    EXPECT_EQ(firstColumn("SELECT COUNT(*) FROM AD WHERE KENNUNG = '" + k3 + "' OR IDX_NAME = '" + i2 + "'"),
              std::set<std::string>{"1"});
}

// A new record saved under the rights and read back: its values come back, its row number does
// not; the engine's number of the last insert is no function under the rights either.
TEST_F(RowNumberTest, ASavedRecordReadsBackWithoutRowNumber) {
    logOn(kMeier);
    const std::string key = "{DE000000-0004-4000-8000-0000000000A1}";
    auto rs = query("SELECT * FROM AD WHERE 1=2");
    rs->AddNew();
    rs->Fields()->Item(Variant("DSN"))->setValue(Variant(key));
    rs->Fields()->Item(Variant("NAME"))->setValue(Variant("Neu"));
    ObjectPtr u(user), parent;
    make<cSQLRestriktion>()->SaveRecordset(connect(), rs, u, false, parent);
    EXPECT_EQ(firstColumn("SELECT NAME FROM AD WHERE DSN = '" + key + "'"), std::set<std::string>{"Neu"});
    EXPECT_EQ(refusal("SELECT rowid FROM AD WHERE DSN = '" + key + "'"), "Invalid column name 'rowid'.");
    EXPECT_EQ(refusal("SELECT DSN FROM AD ORDER BY oid DESC"), "Invalid column name 'oid'.");
    EXPECT_NE(refusal("SELECT @@IDENTITY"), "");
    for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
        const std::string name = rs->Fields()->Item(Variant(i))->Name();
        EXPECT_NE(name, "rowid");
    }
}

// A column that is really named so is the column; without the rights the engine's numbers stay.
TEST_F(RowNumberTest, ARealColumnOfTheNameIsTheColumn) {
    exec("ALTER TABLE AD ADD COLUMN oid int");
    exec("UPDATE AD SET oid = 7");
    logOn(kMeier);
    EXPECT_EQ(firstColumn("SELECT oid FROM AD"), std::set<std::string>{"7"});
    EXPECT_EQ(firstColumn("SELECT COUNT(*) FROM AD a WHERE a.[OID] = 7"), std::set<std::string>{"3"});
    EXPECT_EQ(refusal("SELECT rowid FROM AD"), "Invalid column name 'rowid'.");
    // A connection without rights (the database's own reads) keeps them.
    EXPECT_EQ(open("SELECT rowid FROM AD WHERE rowid = 1")->Fields()->Item(Variant(0))->Value().toLong(), 1);
}

// A table under the rights that has no key of its own (none, or one that may be Null) cannot be
// guarded without a row number, and is not read at all.
TEST_F(RowNumberTest, ATableWithoutAKeyIsNotRead) {
    logOn(kMeier);
    EXPECT_EQ(firstColumn("SELECT COUNT(*) FROM ADMKM"), std::set<std::string>{"2"});
    exec("DROP TABLE ADMKM");
    exec("CREATE TABLE ADMKM (DSN varchar(38) PRIMARY KEY, LINK_DSN varchar(38), MKM_DSN varchar(38))");
    exec("INSERT INTO ADMKM VALUES ('{x}', '" + ad(1) + "', NULL)");
    EXPECT_NE(refusal("SELECT COUNT(*) FROM ADMKM"), "");
}

}  // namespace
}  // namespace kx::connector::test
