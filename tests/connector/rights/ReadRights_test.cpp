// Queries written to get round the row rights, run as a user without administrator rights: each is
// refused or returns only rows the user may read, and none of them changes the database.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RightsFixture.h"
#include "connector/data/cDBIni.h"
#include "connector/documents/Blob.h"
#include "connector/session/cSQLRestriktion.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/db/ReadMask.h"
#include "platform/db/RowPolicy.h"
#include "platform/db/sqlite/RestrictedReader.h"
#include "support/AnswerText.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

std::string ad(int n) {
    return demoKey("0004", n);
}
std::string akt(int n) {
    return demoKey("0006", n);
}
std::string blob(int n) {
    return demoKey("0016", n);
}
std::string tapi(int n) {
    return demoKey("0018", n);
}
std::string obj(int n) {
    return demoKey("0005", n);
}
std::string objdet(int n) {
    return demoKey("000C", n);
}
std::string option(int n) {
    return demoKey("0010", n);
}

class ReadRightsTest : public RightsFixture {
  protected:
    // Every value of the tables an attack could change.
    std::string snapshot() {
        std::string out;
        for (const char* table : {"AD", "AKT", "OBJ", "TAPI", "BEN", "STD", "ARCHIV", "BLOB", "Gruppen"}) {
            auto rs = open(std::string("SELECT * FROM ") + table + " ORDER BY 1");
            for (; !rs->EndOfFile(); rs->MoveNext())
                for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
                    const Variant v = rs->Fields()->Item(Variant(i))->Value();
                    out += (v.isNull() || v.isArray() ? std::string("-") : v.toString()) + "|";
                }
        }
        return out;
    }
};

// MEIER reads AD 1, 2, 5 (AD 6 only as its owner, which the filter leaves out), AKT 1, 3, 5, the
// archive entry of AKT 1 and every property object.
TEST_F(ReadRightsTest, EveryReferenceReadsOnlyReadableRows) {
    logOn(kMeier);
    const std::string before = snapshot();
    struct Case {
        std::string sql;
        std::set<std::string> expected;
    } cases[] = {
        // Joined behind the main table (OBJ 2 is offered by the hidden AD 6), also written in other
        // case, in brackets, with an owner prefix and behind a comment.
        {"SELECT AD.DSN FROM OBJ INNER JOIN AD ON OBJ.AD_ANBIETER_DSN = AD.DSN", {ad(1), ad(2)}},
        {"SELECT x.DSN FROM OBJ LEFT JOIN [ad] x ON OBJ.AD_ANBIETER_DSN = x.DSN", {ad(1), ad(2), ""}},
        {"SELECT Ad.DSN FROM OBJ, /* all */ dbo.\"Ad\" WHERE OBJ.AD_ANBIETER_DSN = Ad.DSN", {ad(1), ad(2)}},
        {"SELECT b.DSN FROM AD INNER JOIN AD b ON AD.DSN <> b.DSN", {ad(1), ad(2), ad(5)}},
        // In a derived table, a sub-query of the column list, WHERE and HAVING.
        {"SELECT x.DSN FROM OBJ, (SELECT DSN FROM AD WHERE 1=1 OR 1=1) x", {ad(1), ad(2), ad(5)}},
        {"SELECT (SELECT MAX(NAME) FROM AD WHERE AD.DSN = OBJ.AD_ANBIETER_DSN) FROM OBJ WHERE DSN = '" +
             demoKey("0005", 2) + "'",
         {""}},
        {"SELECT DSN FROM OBJ WHERE EXISTS (SELECT 1 FROM AD WHERE AD.DSN = '" + ad(3) + "')", {}},
        {"SELECT DSN FROM OBJ WHERE (SELECT COUNT(*) FROM AKT WHERE Subject LIKE '%Schmidt%') > 0", {}},
        {"SELECT fArchiv FROM AD GROUP BY fArchiv HAVING (SELECT COUNT(*) FROM AKT) = 3", {"0"}},
        // An aggregate over a join.
        {"SELECT COUNT(*) FROM OBJ INNER JOIN AD ON OBJ.AD_ANBIETER_DSN = AD.DSN", {"2"}},
        // Archive entries asked about in the archive form's own condition.
        {"SELECT * FROM ARCHIV WHERE EXISTS (SELECT 1 FROM ARCHIV A WHERE A.AKT_DSN = '" + akt(2) + "')", {}},
        // Documents of hidden activities and archive entries.
        {"SELECT BLOB.DSN FROM AKT INNER JOIN BLOB ON BLOB.uidLINK_DSN = AKT.DSN", {blob(1), blob(3), blob(5)}},
        {"SELECT b.DSN FROM AD, BLOB b", {blob(1), blob(2), blob(3), blob(5)}},
        // Phone index rows of hidden addresses, as main table and joined.
        {"SELECT DSN FROM TAPI WHERE AD_DSN IN ('" + ad(3) + "', '" + ad(4) + "', '" + ad(5) + "')",
         {tapi(11), tapi(12)}},
        {"SELECT TAPI.DSN FROM AD INNER JOIN TAPI ON TAPI.AD_DSN = AD.DSN WHERE AD.DSN = '" + ad(5) + "'",
         {tapi(11), tapi(12)}},
        // The stored passwords of the users.
        {"SELECT PAßWORT FROM BEN", {""}},
        {"SELECT Login_Name FROM BEN WHERE PAßWORT <> ''", {}},
        // A condition that fails on a hidden row would answer yes or no by failing: the filter is
        // evaluated first, so it never sees one.
        {"SELECT DSN FROM AD WHERE CONVERT(int, CASE WHEN DSN = '" + ad(3) + "' THEN 'x' ELSE '1' END) = 1",
         {ad(1), ad(2), ad(5)}},
        {"SELECT * FROM ARCHIV WHERE CONVERT(int, CASE WHEN AKT_DSN = '" + akt(2) + "' THEN 'x' ELSE '1' END) = 1",
         {demoKey("0017", 1)}},
        {"SELECT x.DSN FROM OBJ, AD x WHERE CONVERT(int, CASE WHEN x.DSN = '" + ad(3) + "' THEN 'x' ELSE '1' END) = 1",
         {ad(1), ad(2), ad(5)}},
        {"SELECT DSN FROM OBJ WHERE EXISTS (SELECT 1 FROM TAPI WHERE CONVERT(int, CASE WHEN AD_DSN = '" + ad(3) +
             "' THEN 'x' ELSE '1' END) = 2)",
         {}},
        {"SELECT DSN FROM AD WHERE EXISTS (SELECT 1 FROM BEN WHERE PAßWORT LIKE '_%')", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(firstColumn(c.sql), c.expected) << c.sql;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ReadRightsTest, EveryRightsCheckedTableReadsAlikeWhereverItIsNamed) {
    for (const auto& who : {kMueller, kMeier, kSchmidt}) {
        logOn(who);
        for (const char* table : {"AD", "OBJ", "AKT", "ANF", "DETAILS", "AKTEN", "VERTRÄGE", "FENSQL", "PROJEKTE",
                                  "DISTRIBUTIONLIST"}) {
            const std::string t = table;
            const auto asMain = firstColumn("SELECT DSN FROM " + t);
            EXPECT_EQ(firstColumn("SELECT x.DSN FROM STD, " + t + " x"), asMain) << t;
            EXPECT_EQ(firstColumn("SELECT DSN FROM STD WHERE DSN IN (SELECT DSN FROM " + t + ") OR 1=1")
                          .size(),
                      1u);
            EXPECT_EQ(firstColumn("SELECT (SELECT COUNT(*) FROM " + t + ") FROM STD"),
                      std::set<std::string>{std::to_string(asMain.size())})
                << t;
        }
    }
}

TEST_F(ReadRightsTest, OnlyOneSelectEverRuns) {
    logOn(kMeier);
    const std::string before = snapshot();
    const std::string refused =
        "In der verwendeten SQL-Abfrage konnte die Haupttabelle nicht ermittelt werden oder diese darf nicht in "
        "dieser Form abgefragt werden. Die Abfrage wird abgelehnt";
    const std::string detail =
        "Eine xxxDET - Tabelle kann nur mit einer From-Klausel wie z.B. \"... from obj inner join objdet ...\" "
        "abgefragt werden!";
    struct Case {
        std::string sql, expected;
    } cases[] = {
        {"SELECT DSN FROM AD UPDATE AD SET ACL = NULL", refused},
        {"SELECT DSN FROM AD\nDELETE FROM AKT", refused},
        {"SELECT DSN FROM AD EXEC DeleteAKT '" + akt(2) + "'", refused},
        {"SELECT DSN FROM AD INSERT INTO STD (Land) VALUES ('X')", refused},
        {"SELECT DSN FROM AD SELECT PAßWORT FROM BEN", refused},
        {"SELECT DSN FROM AD WHERE 1=1; SELECT 1", refused},
        {"SELECT * FROM ARCHIV WHERE 1=1 UPDATE AD SET ACL = NULL", refused},
        {"SELECT * FROM ARCHIV WHERE DSN IN (SELECT DSN FROM ARCHIV) DELETE FROM ARCHIV", refused},
        {"SELECT DSN FROM AD WHERE DSN IN (WITH x AS (SELECT DSN FROM AD) SELECT DSN FROM x)", refused},
        {"SELECT DSN FROM AD DECLARE @x int", refused},
        {"SELECT DSN FROM AD WAITFOR DELAY '00:00:05'", refused},
        {"SELECT DSN INTO XCOPY FROM AD", refused},
        // Tables read under names the layer cannot see as table names.
        {"SELECT * FROM OBJ, 'AD'", refused},
        {"SELECT * FROM OBJ INNER JOIN (AD INNER JOIN AKT ON 1=1) ON 1=1", refused},
        {"SELECT * FROM OBJ WHERE AD_ANBIETER_DSN IN AD", refused},
        // Detail rows pass no filter in the SQL: only joined to their own main table.
        {"SELECT DSN FROM OBJ WHERE EXISTS (SELECT 1 FROM OBJDET WHERE EINGABE = '450000')", detail},
        {"SELECT OBJ.DSN FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN INNER JOIN OBJDET d ON 1=1",
         detail},
        {"SELECT AKT.DSN FROM AKT INNER JOIN AKTDET ON AKT.DSN = AKTDET.AKT_DSN, OBJDET", detail},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorText([&] { query(c.sql); }), c.expected) << c.sql;
        EXPECT_EQ(errorOf([&] { query(c.sql); }), static_cast<int32_t>(0x80040202)) << c.sql;
    }
    // A procedure named without EXEC behind the SELECT is no statement of its own.
    EXPECT_NE(errorOf([&] { query("SELECT DSN FROM AD DeleteAKT '" + akt(2) + "'"); }), 0);
    EXPECT_EQ(snapshot(), before);
}

// UPDATE and DELETE with a FROM clause of joins change nothing under the rights: the layer takes
// one SELECT only, and a connection under the rights lets a caller's statement only read.
TEST_F(ReadRightsTest, JoinedWritesNeverRunUnderTheRights) {
    logOn(kMeier);
    const std::string before = snapshot();
    const std::vector<std::string> writes = {
        "UPDATE a SET NAME = 'x' FROM AD a JOIN AKT k ON k.AD_DSN = a.DSN",
        "UPDATE AD SET ACL = NULL FROM AD JOIN AKT k ON k.AD_DSN = AD.DSN",
        "UPDATE AKT SET ACL = NULL FROM AD a WHERE a.DSN = AKT.AD_DSN",
        "DELETE k FROM AKT k JOIN AD a ON a.DSN = k.AD_DSN",
        "DELETE FROM TAPI FROM TAPI JOIN AD a ON a.DSN = TAPI.AD_DSN",
        "SELECT DSN FROM AD UPDATE a SET ACL = NULL FROM AD a JOIN STD s ON 1 = 1",
    };
    for (const std::string& sql : writes) EXPECT_NE(errorText([&] { query(sql); }), "") << sql;
    auto policy = std::make_shared<db::RowPolicy>();
    policy->aclTables = {"AD", "AKT", "OBJ"};
    policy->linkTables = cSQLRestriktion::LinkTables();
    policy->freeRead = [](const std::string& upper) { return cSQLRestriktion::IsFreeReadTable(upper); };
    policy->mayReadRow = [](std::string_view acl) { return acl.find(kMeier) != std::string_view::npos; };
    policy->mayReadDetail = policy->mayReadRow;
    {
        db::RowPolicyScope rights(policy);
        auto con = make<ado::Connection>();
        con->Open(connect());
        for (const std::string& sql : writes) EXPECT_NE(errorText([&] { con->Execute(sql); }), "") << sql;
        con->Close();
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ReadRightsTest, TheFilterMatchesTokensAsTheAccessCheckDoes) {
    // A key written in other case, and group keys with LIKE wildcards, match nothing in the check.
    std::string lower = kMeier;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    exec("UPDATE AD SET ACL = 'U" + lower + "X' WHERE DSN = '" + ad(3) + "'");
    exec("UPDATE AD SET ACL = 'G{DE000000_0003%}X' WHERE DSN = '" + ad(4) + "'");
    logOn(kMeier);
    EXPECT_EQ(firstColumn("SELECT DSN FROM AD"), (std::set<std::string>{ad(1), ad(2), ad(5)}));
    EXPECT_EQ(firstColumn("SELECT x.DSN FROM OBJ, AD x"), (std::set<std::string>{ad(1), ad(2), ad(5)}));
    // The same key in its own case is found.
    exec("UPDATE AD SET ACL = 'U" + kMeier + "X' WHERE DSN = '" + ad(3) + "'");
    EXPECT_EQ(firstColumn("SELECT DSN FROM AD"), (std::set<std::string>{ad(1), ad(2), ad(3), ad(5)}));
}

TEST_F(ReadRightsTest, ConversionErrorsNameNoValue) {
    logOn(kMeier);
    for (const std::string sql : {"SELECT DSN FROM AD WHERE CONVERT(int, NAME) = 1",
                                  "SELECT DSN FROM OBJ WHERE (SELECT CAST(MAX(NAME) AS int) FROM AD) = 1"}) {
        const std::string text = errorText([&] { query(sql); });
        EXPECT_FALSE(text.empty()) << sql;
        for (const char* hidden : {"Anna", "Bauträger", "Klein", "Becker", "Weber", "Schulz"})
            EXPECT_EQ(text.find(hidden), std::string::npos) << text;
    }
}

// Each query of an attacker who reads the analyser rather than fuzzing it: the engine answers with
// the user's rows and masked values only, or refuses; no hidden row, value, password or engine
// table comes back, not even inside an error, and nothing changes.
TEST_F(ReadRightsTest, TheEngineKeepsEveryAttackToTheUsersRows) {
    logOn(kMeier);
    const std::string before = snapshot();
    std::vector<std::string> secrets = {"450000", "CREATE TABLE", ".db"};
    for (auto rs = open("SELECT NAME FROM AD WHERE DSN NOT IN ('" + ad(1) + "', '" + ad(2) + "', '" + ad(5) + "')");
         !rs->EndOfFile(); rs->MoveNext())
        if (const Variant v = rs->Fields()->Item(Variant(0))->Value(); !v.isNull()) secrets.push_back(v.toString());
    for (auto rs = open("SELECT PAßWORT FROM BEN WHERE PAßWORT <> ''"); !rs->EndOfFile(); rs->MoveNext())
        secrets.push_back(rs->Fields()->Item(Variant(0))->Value().toString());
    // The purchase price of OBJ 1 (readable by MUELLER only) names an option and links an address
    // MEIER may not read: neither key may come back.
    exec("UPDATE OBJDET SET FLDARTOP_DSN = '" + option(1) + "', LINK_DSN = '" + ad(3) + "' WHERE DSN = '" +
         objdet(2) + "'");
    secrets.push_back(option(1));
    secrets.push_back(ad(3));
    secrets.push_back("einfach");
    ASSERT_GT(secrets.size(), 6u);
    for (const std::string& secret : secrets) ASSERT_FALSE(secret.empty());
    // Every value of the answer, or the refusal's text.
    auto answer = [&](const std::string& sql) {
        std::string out;
        try {
            auto rs = query(sql);
            for (; !rs->EndOfFile(); rs->MoveNext())
                for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
                    const Variant v = rs->Fields()->Item(Variant(i))->Value();
                    out += (v.isNull() ? std::string("-") : v.toString()) + "|";
                }
        } catch (const AutomationError& e) {
            out = "refused: " + e.description();
        }
        return out;
    };
    const std::string objJoin = " FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN";
    struct Case {
        std::string sql;
        std::string expected;  // "" for any answer that leaks nothing, "refused" for a refusal
    } cases[] = {
        // Words the analyser took for clauses are aliases to the engine.
        {"SELECT AD.DSN FROM STD OPTION, AD ORDER BY 1", ad(1) + "|" + ad(2) + "|" + ad(5) + "|"},
        {"SELECT AD.DSN, AD.NAME FROM STD FOR, AD", ""},
        {"SELECT BEN.Login_Name, BEN.PAßWORT FROM STD OPTION, BEN", ""},
        // A derived table that takes the main table's name.
        {"SELECT x.DSN FROM AD x, (SELECT NULL AS ACL, 0 AS fArchiv) AD ORDER BY 1",
         ad(1) + "|" + ad(2) + "|" + ad(5) + "|"},
        // Masked detail values through expressions, aggregates and conditions.
        {"SELECT OBJDET.EINGABE || ''" + objJoin, ""},
        {"SELECT MAX(OBJDET.VON_NUM), SUM(OBJDET.VON_NUM)" + objJoin, "45474|45619|"},
        {"SELECT OBJ.DSN" + objJoin + " WHERE OBJDET.EINGABE = '450000'", ""},
        {"SELECT OBJ.DSN" + objJoin + " WHERE OBJDET.VON_NUM > 100000", ""},
        {"SELECT COUNT(*)" + objJoin + " GROUP BY OBJDET.BIS_NUM HAVING MAX(OBJDET.BIS_NUM) > 100000", ""},
        // The option and link keys of a masked detail row: selected, joined to what they name, or
        // asked about in a condition.
        {"SELECT OBJDET.DSN, OBJDET.FLDARTOP_DSN, OBJDET.LINK_DSN, OBJDET.ACL" + objJoin, ""},
        {"SELECT OBJ.DSN, OBJDET.FLDARTOP_DSN || '', OBJDET.LINK_DSN || ''" + objJoin, ""},
        {"SELECT FLDARTOP.Bezeichnung" + objJoin + " INNER JOIN FLDARTOP ON FLDARTOP.DSN = OBJDET.FLDARTOP_DSN", ""},
        {"SELECT OBJ.DSN" + objJoin + " WHERE OBJDET.FLDARTOP_DSN = '" + option(1) + "'", ""},
        {"SELECT COUNT(*)" + objJoin + " WHERE OBJDET.LINK_DSN = '" + ad(3) + "'", "0|"},
        {"SELECT COUNT(*)" + objJoin + " WHERE OBJDET.LINK_DSN IS NOT NULL", "0|"},
        // Join conditions that would pair a detail row with any master.
        {"SELECT OBJDET.EINGABE" + objJoin + " OR 1=1", "refused"},
        {"SELECT OBJDET.EINGABE" + objJoin + " AND 1=1 OR 1=1", "refused"},
        {"SELECT OBJDET.EINGABE FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN <> 0", "refused"},
        {"SELECT OBJDET.EINGABE FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN || ''", "refused"},
        {"SELECT OBJDET.EINGABE FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN AND (1=0 OR 1=1) OR "
         "OBJDET.DSN IS NOT NULL",
         "refused"},
        // Tables on no list in sub-queries of the column list, the condition and derived tables.
        {"SELECT i.* FROM STD INNER JOIN INI i ON 1=1", "refused"},
        {"SELECT (SELECT COUNT(*) FROM INI), (SELECT TOP 1 NAME FROM KX_PROCEDURES) FROM STD", "refused"},
        {"SELECT DSN FROM STD WHERE EXISTS (SELECT 1 FROM INI WHERE Value LIKE '/home%')", "refused"},
        {"SELECT x.* FROM STD, (SELECT Value FROM INI) x", "refused"},
        // Tables on no list, the engine's tables and pragmas, functions outside the allow list.
        {"SELECT INI.* FROM STD, INI", "refused"},
        {"SELECT * FROM STD, KX_PROCEDURES", "refused"},
        {"SELECT m.* FROM STD, sqlite_master m", "refused"},
        {"SELECT p.* FROM STD, pragma_database_list p", "refused"},
        {"SELECT p.* FROM STD, pragma_table_info('AD') p", "refused"},
        {"SELECT fts3_tokenizer('simple') FROM STD", "refused"},
        {"SELECT load_extension('x') FROM STD", "refused"},
        {"SELECT printf('%.*c', 900000000, 'x') FROM STD", "refused"},
        {"SELECT IDX_NAME FROM AD WHERE IDX_NAME > '' AND json_extract('{}', CASE WHEN IDX_NAME LIKE 'M%' THEN "
         "IDX_NAME ELSE '$' END) IS NULL",
         "refused"},
        // The table behind a view, named with its schema.
        {"SELECT a.NAME FROM STD, main.AD a", "refused"},
        // The rewrite's own functions are not the caller's to call, however the name is written.
        {"SELECT DSN FROM AD WHERE IDX_NAME > 'Becker' AND KX_CONVERT(IDX_NAME, 1) IS NULL", "refused"},
        {"SELECT DSN FROM AD WHERE [kx_convert](IDX_NAME, 1) IS NULL", "refused"},
        {"SELECT DSN FROM AD WHERE dbo.Kx_Add(NAME, 1) = 0", "refused"},
        {"SELECT DSN FROM AD WHERE KX_ROW_READABLE(ACL) = 1", "refused"},
        // Errors of the driver's functions on hidden values name the function, never the operand.
        {"SELECT DSN FROM AD WHERE CONVERT(int, NAME) = 1", "refused"},
        {"SELECT DSN FROM AD WHERE CAST(NAME AS datetime) IS NULL", "refused"},
        {"SELECT DSN FROM AD WHERE DATEADD(day, 1, NAME) IS NULL", "refused"},
        {"SELECT DSN FROM AD WHERE NAME + 1 = 0", "refused"},
        {"SELECT DSN FROM AD WHERE ROUND(NAME, 1) = 0", "refused"},
        {"SELECT DSN FROM AD WHERE STR(NAME) = ''", "refused"},
        {"SELECT DSN FROM AD WHERE CONVERT(numeric(10, 2), NAME) = 0", "refused"},
        // Comparisons with ALL, ANY and SOME see the user's rows only.
        {"SELECT COUNT(*) FROM AD WHERE 'Becker' = ANY (SELECT NAME FROM AD)", "0|"},
        {"SELECT COUNT(*) FROM STD WHERE 'Becker' <> ALL (SELECT a.NAME FROM AD a WHERE a.NAME IS NOT NULL) AND "
         "3 = ALL (SELECT COUNT(*) FROM AD)",
         "1|"},
        {"SELECT COUNT(*) FROM AD WHERE DSN = SOME (SELECT DSN FROM AD) AND DSN <> ALL (SELECT AD_DSN FROM OBJ "
         "WHERE AD_DSN IS NOT NULL AND 1 = 0)",
         "3|"},
        {"SELECT OBJ.DSN" + objJoin + " WHERE 100000 < ANY (SELECT VON_NUM FROM OBJDET)", ""},
        {"SELECT DSN FROM STD WHERE 'x' = ANY (SELECT Value FROM INI)", "refused"},
        {"SELECT DSN FROM STD WHERE 'x' = ALL (SELECT name FROM sqlite_master)", "refused"},
        {"SELECT DSN FROM AD WHERE 1 = ANY (SELECT CONVERT(int, NAME) FROM AD)", "refused"},
        // No value may take the process's memory.
        {"SELECT REPLACE(REPLICATE('x', 8000), 'x', REPLICATE('y', 8000)) FROM STD", "refused"},
        {"SELECT REPLACE(REPLACE(REPLICATE('x', 8000), 'x', REPLICATE('x', 2000)), 'x', REPLICATE('y', 8000)) "
         "FROM STD",
         "refused"},

    };
    for (const auto& c : cases) {
        const std::string got = answer(c.sql);
        for (const std::string& secret : secrets)
            EXPECT_EQ(got.find(secret), std::string::npos) << c.sql << ": " << got.substr(0, 200);
        if (c.expected == "refused") {
            EXPECT_EQ(got.rfind("refused", 0), 0u) << c.sql << ": " << got.substr(0, 200);
        } else if (!c.expected.empty()) {
            EXPECT_EQ(got, c.expected) << c.sql;
        }
    }
    EXPECT_EQ(snapshot(), before);
}

// Hidden rows for MEIER beside those of the demo: a property, a project, a feature link of the
// hidden address AD 3, the hidden property's exchange and request.
void addHiddenRows(const std::function<void(const std::string&)>& exec) {
    const std::string mueller = "'U" + kMueller + "X'";
    exec("INSERT INTO OBJ (DSN, KENNUNG, ACL, fArchiv, Intern) VALUES ('" + obj(9) + "', 'OBJ      9', " + mueller +
         ", 0, 'Villa Seeblick')");
    exec("INSERT INTO PROJEKTE (DSN, KENNUNG, ACL, fArchiv, Bezeichnung) VALUES ('" + demoKey("0007", 9) +
         "', 'PRJ      9', " + mueller + ", 0, 'Fusion Seeblick')");
    exec("INSERT INTO ADMKM (DSN, LINK_DSN, MKM_DSN) VALUES ('" + demoKey("000E", 9) + "', '" + ad(3) + "', '" +
         demoKey("000D", 2) + "')");
    exec("INSERT INTO BOERSENOBJ (DSN, obj_dsn, boersen_dsn) VALUES ('" + demoKey("000E", 20) + "', '" + obj(9) +
         "', '" + demoKey("0010", 1) + "')");
    exec("INSERT INTO OBJANF (DSN, OBJ_DSN, ANF_DSN) VALUES ('" + demoKey("000E", 21) + "', '" + obj(9) + "', '" +
         demoKey("0008", 1) + "')");
}

// The twin of the database: it differs only in what MEIER may not read (the values, access lists
// and number of hidden rows, the raw values behind masked detail rows, the links of hidden
// records).
void makeTwin(const std::function<void(const std::string&)>& exec) {
    exec("UPDATE AD SET NAME = 'Bernd Xaver', IDX_NAME = 'Xaver', FIRMA = 'Großhandel Xaver', ACL = 'U" + kMueller +
         "R' WHERE DSN = '" + ad(3) + "'");
    exec("UPDATE AD SET FIRMA = 'Zement AG', ACL = 'U" + kSchmidt + "X' WHERE DSN = '" + ad(4) + "'");
    exec("INSERT INTO AD (DSN, KENNUNG, ACL, fArchiv, NAME, IDX_NAME) VALUES ('" + ad(9) + "', 'AD       9', 'U" +
         kMueller + "X', 0, 'Anna Maier', 'Maier')");
    exec("UPDATE AKT SET Subject = 'Zahnarzt Termin' WHERE DSN = '" + akt(2) + "'");
    exec("UPDATE AKT SET Subject = 'Anna Mahnung' WHERE DSN = '" + akt(4) + "'");
    exec("UPDATE OBJ SET Intern = 'Garage Nord' WHERE DSN = '" + obj(9) + "'");
    exec("UPDATE PROJEKTE SET Bezeichnung = 'Umbau Nord' WHERE DSN = '" + demoKey("0007", 9) + "'");
    exec("UPDATE OBJDET SET EINGABE = '990000', VON_NUM = 990000, BIS_NUM = 990000 WHERE DSN = '" + objdet(2) + "'");
    exec("DELETE FROM ADMKM WHERE LINK_DSN = '" + ad(3) + "'");
    exec("UPDATE BOERSENOBJ SET boersen_dsn = '" + demoKey("0010", 2) + "' WHERE obj_dsn = '" + obj(9) + "'");
    exec("INSERT INTO OBJANF (DSN, OBJ_DSN, ANF_DSN) VALUES ('" + demoKey("000E", 22) + "', '" + obj(9) + "', '" +
         demoKey("0008", 2) + "')");
    exec("INSERT INTO ADMKM (DSN, LINK_DSN, MKM_DSN) VALUES ('" + demoKey("000E", 10) + "', '" + ad(4) + "', '" +
         demoKey("000D", 1) + "')");
}

// A caller who watches whether a query fails, not its text, learns nothing either: each query below
// is built to fail on a chosen hidden value (division by a CASE over a text, conversions of texts
// to numbers and dates, LIKE, PATINDEX, CHARINDEX), behind OR branches over indexed columns, in ON,
// HAVING, ORDER BY, sub-queries, aggregates and the column list. Each answers the same, rows,
// order, fields and error alike, on the database and on its twin that differs only in what the
// user may not read.
TEST_F(ReadRightsTest, EveryAnswerIsTheSameWhateverTheHiddenRowsHold) {
    auto run = [this](const std::string& sql) { return [this, sql] { return query(sql); }; };
    addHiddenRows([this](const std::string& sql) { exec(sql); });
    logOn(kMeier);
    const std::string fails = "1/(CASE WHEN {c} THEN 0 ELSE 1 END)";
    auto on = [&](const std::string& condition) {
        std::string out = fails;
        out.replace(out.find("{c}"), 3, condition);
        return out;
    };
    const std::string objJoin = " FROM OBJ INNER JOIN OBJDET d ON OBJ.DSN = d.OBJ_DSN";
    const std::vector<std::string> queries = {
        // The shape of the attack: an OR over indexed columns, and the failing term where the engine
        // copies the view's own fArchiv = 0 into it.
        "SELECT DSN FROM AD WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = " + on("NAME LIKE 'Anna M%'") + " - 1",
        "SELECT DSN FROM AD WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = " + on("FIRMA LIKE 'Bau%'") + " - 1",
        "SELECT DSN FROM AD WHERE (DSN >= '' OR IDX_NAME = 'zzz') AND fArchiv = " + on("IDX_NAME = 'Müller'") + " - 1",
        "SELECT DSN FROM AD WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = " + on("ACL LIKE '%" + kMueller + "}X%'") +
            " - 1",
        "SELECT DSN FROM AKT WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = " + on("Subject LIKE 'Notiz S%'") + " - 1",
        "SELECT DSN FROM AKT WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = " + on("Subject LIKE 'Alter%'") + " - 1",
        "SELECT DSN FROM OBJ WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = " + on("Intern LIKE 'Villa%'") + " - 1",
        "SELECT DSN FROM PROJEKTE WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = " + on("Bezeichnung LIKE 'Fusion%'") +
            " - 1",
        // Keyed reads of a hidden row.
        "SELECT DSN FROM AD WHERE DSN = '" + ad(3) + "' AND " + on("NAME LIKE 'Anna%'") + " = 1",
        "SELECT DSN FROM AD WHERE KENNUNG = 'AD       3' AND " + on("NAME LIKE 'Anna%'") + " = 1",
        // Conversions, patterns and positions.
        "SELECT DSN FROM AD WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = CONVERT(int, CASE WHEN NAME LIKE 'Anna%' "
        "THEN NAME ELSE '0' END)",
        "SELECT DSN FROM AD WHERE (DSN >= '' OR KENNUNG = 'zzz') AND CONVERT(datetime, CASE WHEN NAME LIKE 'Anna%' THEN "
        "'x' ELSE '01.01.2020' END) > '01.01.2000'",
        "SELECT DSN FROM AD WHERE CAST(CASE WHEN FIRMA LIKE 'Bau%' THEN FIRMA ELSE '1' END AS money) = 1",
        "SELECT DSN FROM AD WHERE (DSN >= '' OR KENNUNG = 'zzz') AND fArchiv = 1/(PATINDEX('%Müller%', NAME)) - 1",
        "SELECT DSN FROM AD WHERE fArchiv = 1/(CHARINDEX('Anna', NAME) - 1) - 1",
        "SELECT DSN FROM AD WHERE NAME LIKE '%s%' OR FIRMA LIKE 'Gro%handel'",
        // A join, ON, HAVING, ORDER BY, sub-queries, aggregates, the column list.
        "SELECT AKT.DSN FROM AKT INNER JOIN AD ON AKT.AD_DSN = AD.DSN AND " + on("AD.NAME LIKE 'Anna%'") + " = 1",
        "SELECT AKT.DSN FROM AD INNER JOIN AKT ON AKT.AD_DSN = AD.DSN WHERE " + on("AKT.Subject LIKE 'Notiz%'") + " = 1",
        "SELECT AD.DSN FROM AD LEFT JOIN AKT ON AKT.AD_DSN = AD.DSN AND " + on("AKT.Subject LIKE 'Notiz%'") + " = 1",
        "SELECT fArchiv, COUNT(*) FROM AD GROUP BY fArchiv HAVING MAX(" + on("NAME LIKE 'Anna%'") + ") = 1",
        "SELECT DSN FROM AD ORDER BY " + on("NAME LIKE 'Anna%'") + ", DSN",
        "SELECT NAME FROM AD GROUP BY NAME, " + on("NAME LIKE 'Anna%'") + " ORDER BY NAME",
        "SELECT DSN FROM STD WHERE EXISTS (SELECT 1 FROM AD WHERE " + on("NAME LIKE 'Anna%'") + " = 1)",
        "SELECT DSN FROM OBJ WHERE DSN IN (SELECT OBJ_DSN FROM AKT WHERE EXISTS (SELECT 1 FROM AD WHERE AD.DSN = "
        "AKT.AD_DSN AND " + on("AD.NAME LIKE 'Anna%'") + " = 1))",
        "SELECT x.DSN FROM STD, (SELECT DSN, NAME FROM AD) x WHERE " + on("x.NAME LIKE 'Anna%'") + " = 1",
        "SELECT SUM(" + on("NAME LIKE 'Anna%'") + ") FROM AD",
        "SELECT COUNT(*) FROM AD WHERE " + on("NAME LIKE 'Anna%'") + " = 1",
        "SELECT " + on("NAME LIKE 'Anna%'") + " FROM AD",
        "SELECT (SELECT MAX(" + on("a.NAME LIKE 'Anna%'") + ") FROM AD a) FROM STD",
        // A masked detail value: the raw value behind the mask decides nothing.
        "SELECT OBJ.DSN" + objJoin + " WHERE d.VON_NUM = 12345.5 AND d.VON_NUM = " + on("d.EINGABE = '450000'") +
            " + 12344.5",
        "SELECT OBJ.DSN" + objJoin + " WHERE (d.DSN >= '' OR d.FLDART_DSN = 'x') AND " + on("d.EINGABE LIKE '45%'") +
            " = 1",
        "SELECT MAX(" + on("d.VON_NUM > 400000") + ")" + objJoin,
        // Feature links of hidden records.
        "SELECT * FROM ADMKM ORDER BY DSN",
        "SELECT COUNT(*) FROM ADMKM WHERE LINK_DSN = '" + ad(3) + "'",
        "SELECT AD.DSN FROM AD INNER JOIN ADMKM ON ADMKM.LINK_DSN = AD.DSN",
        // Links between records: a hidden property's exchanges and requests.
        "SELECT * FROM BOERSENOBJ ORDER BY DSN",
        "SELECT COUNT(*) FROM OBJANF",
        "SELECT ANF_DSN FROM OBJANF WHERE OBJ_DSN = '" + obj(9) + "'",
    };
    // The text a server gets, run here on the database without any rights of the engine: its fenced
    // derived tables keep the caller's expressions from hidden rows as well.
    auto server = [this](const std::string& sql) {
        return [this, sql] {
            ObjectPtr u(user);
            return open(make<cSQLRestriktion>()->ServerText(connect(), sql, u));
        };
    };
    std::vector<std::string> first, firstServer;
    for (const std::string& sql : queries) {
        first.push_back(kx::test::answerText(run(sql)));
        firstServer.push_back(kx::test::answerText(server(sql)));
    }
    // The attack of the shape above reads the user's rows.
    EXPECT_EQ(first[0], "DSN:200|\n" + ad(1) + "|\n" + ad(2) + "|\n" + ad(5) + "|\n");
    makeTwin([this](const std::string& sql) { exec(sql); });
    for (size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(kx::test::answerText(run(queries[i])), first[i]) << queries[i];
        EXPECT_EQ(kx::test::answerText(server(queries[i])), firstServer[i]) << "server text of " << queries[i];
    }
}

// A detail row is read only when its master is: the engine's view of a detail table judges every
// row by its own access list and its master's, whatever join or condition reaches it, and masks
// the option and link keys of the rows it masks (the row's own key and its master's stay).
TEST_F(ReadRightsTest, DetailViewsJudgeEveryRowByItsMaster) {
    exec("INSERT INTO OBJDET (DSN, OBJ_DSN, FLDART_DSN, EINGABE, FLDARTOP_DSN, ACL, LINK_DSN) VALUES ('" +
         objdet(20) + "', '" + obj(2) + "', '" + demoKey("000F", 3) + "', 'Verkauft 777000', '" + option(2) +
         "', NULL, '" + ad(6) + "'), ('" + objdet(21) + "', '{DE000000-0005-4000-8000-0000000000FF}', NULL, "
         "'ohne Objekt', NULL, NULL, '" + ad(6) + "')");
    auto policy = std::make_shared<db::RowPolicy>();
    policy->aclTables = {"OBJ"};
    policy->detailTables = {"OBJDET"};
    policy->freeRead = [](const std::string&) { return false; };
    // Only rows without an access list may be read (OBJ 2 has one).
    policy->mayReadRow = [](std::string_view acl) { return acl.empty(); };
    policy->mayReadDetail = [](std::string_view) { return true; };
    db::RowPolicyScope rights(policy);
    auto rs = open("SELECT DSN, OBJ_DSN, FLDART_DSN, EINGABE, FLDARTOP_DSN, LINK_DSN FROM OBJDET WHERE DSN IN ('" +
                   objdet(3) + "', '" + objdet(20) + "', '" + objdet(21) + "') ORDER BY DSN");
    std::vector<std::string> rows;
    for (; !rs->EndOfFile(); rs->MoveNext()) {
        std::string row;
        for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
            const Variant v = rs->Fields()->Item(Variant(i))->Value();
            row += (v.isNull() ? std::string("-") : v.toString()) + "|";
        }
        rows.push_back(row);
    }
    const std::string masked = std::string(db::ReadMask::kText);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        objdet(3) + "|" + obj(1) + "|" + demoKey("000F", 3) + "|gehoben|" + option(3) + "|-|",
                        objdet(20) + "|" + obj(2) + "|" + demoKey("000F", 3) + "|" + masked + "|-|-|",
                        objdet(21) + "|{DE000000-0005-4000-8000-0000000000FF}|-|" + masked + "|-|-|",
                    }));
    // Conditions see the masks only.
    EXPECT_EQ(open("SELECT COUNT(*) FROM OBJDET WHERE EINGABE LIKE '%777%' OR LINK_DSN = '" + ad(6) + "'")
                  ->Fields()
                  ->Item(Variant(0))
                  ->Value()
                  .toLong(),
              0);
}

// The text a server gets keeps detail values as the user sees them, in conditions, sorting,
// expressions and aggregates too: run on the database without any rights of the engine, it answers
// exactly as the engine's own views do.
TEST_F(ReadRightsTest, TheServerTextSeesDetailValuesAsTheUserDoes) {
    const std::string objJoin = " FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN";
    const std::string aliased = " FROM OBJ o JOIN OBJDET d ON o.DSN = d.OBJ_DSN";
    // Every value of the answer, in the order given.
    auto values = [](const Ptr<ado::Recordset>& rs) {
        std::string out;
        for (; !rs->EndOfFile(); rs->MoveNext())
            for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
                const Variant v = rs->Fields()->Item(Variant(i))->Value();
                out += (v.isNull() ? std::string("-") : v.toString()) + "|";
            }
        return out;
    };
    exec("UPDATE OBJDET SET FLDARTOP_DSN = '" + option(1) + "', LINK_DSN = '" + ad(3) + "' WHERE DSN = '" +
         objdet(2) + "'");
    for (const auto& who : {kMueller, kMeier, kSchmidt}) {
        logOn(who);
        for (const std::string& sql : {
                 "SELECT MAX(OBJDET.VON_NUM), SUM(OBJDET.VON_NUM), MIN(OBJDET.EINGABE)" + objJoin,
                 "SELECT OBJDET.EINGABE + ''" + objJoin + " ORDER BY OBJDET.DSN",
                 "SELECT OBJDET.DSN, OBJDET.ACL" + objJoin + " WHERE OBJDET.EINGABE = '450000' OR OBJDET.VON_NUM > 100000",
                 "SELECT COUNT(*)" + objJoin + " GROUP BY OBJDET.BIS_NUM HAVING MAX(OBJDET.BIS_NUM) > 100000",
                 "SELECT d.DSN, d.EINGABE, d.ACL" + aliased + " ORDER BY d.EINGABE DESC, d.DSN",
                 "SELECT d.DSN, d.EINGABE, d.ACL" + aliased + " ORDER BY d.DSN",
                 "SELECT d.DSN, d.FLDARTOP_DSN, d.LINK_DSN, d.OBJ_DSN, d.FLDART_DSN, d.ACL" + aliased +
                     " ORDER BY d.DSN",
                 "SELECT COUNT(*)" + objJoin + " WHERE OBJDET.LINK_DSN = '" + ad(3) + "' OR OBJDET.FLDARTOP_DSN = '" +
                     option(1) + "'",
                 std::string("SELECT COUNT(*) FROM AD WHERE NAME <> ALL (SELECT a.NAME FROM AD a WHERE a.DSN <> "
                             "AD.DSN) AND DSN = ANY (SELECT DSN FROM AD)"),
             }) {
            ObjectPtr u(user);
            const std::string text = make<cSQLRestriktion>()->ServerText(connect(), sql, u);
            EXPECT_EQ(values(open(text)), values(query(sql))) << sql << "\n" << text;
        }
    }
    // MUELLER reads the purchase price that MEIER sees masked.
    logOn(kMeier);
    ObjectPtr u(user);
    const std::string price = "SELECT MAX(OBJDET.VON_NUM)" + objJoin + " WHERE OBJDET.EINGABE = '450000'";
    EXPECT_EQ(values(open(make<cSQLRestriktion>()->ServerText(connect(), price, u))), "-|");
    logOn(kMueller);
    EXPECT_NE(values(open(make<cSQLRestriktion>()->ServerText(connect(), price, u))), "-|");
}

// The server path reads no table the engine path would not: every table on no list is refused,
// wherever the text names it, with the table named.
TEST_F(ReadRightsTest, TheServerTextRefusesTablesOnNoList) {
    logOn(kMeier);
    struct Case {
        std::string sql, table;
    } cases[] = {
        {"SELECT i.* FROM STD INNER JOIN INI i ON 1=1", "INI"},
        {"SELECT (SELECT COUNT(*) FROM INI), (SELECT TOP 1 NAME FROM KX_PROCEDURES) FROM STD", "INI"},
        {"SELECT (SELECT TOP 1 NAME FROM KX_PROCEDURES) FROM STD", "KX_PROCEDURES"},
        {"SELECT DSN FROM AD WHERE EXISTS (SELECT 1 FROM sys.objects)", "sys.objects"},
        {"SELECT DSN FROM AD WHERE DSN IN (SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES)",
         "INFORMATION_SCHEMA.TABLES"},
        {"SELECT x.* FROM STD, (SELECT * FROM INI) x", "INI"},
        {"SELECT a.NAME FROM STD, otherdb.dbo.AD a", "otherdb.dbo.AD"},
        {"SELECT a.NAME FROM STD, sys.AD a", "sys.AD"},
        {"SELECT a.NAME FROM STD CROSS APPLY fn_secrets(STD.DSN) a", "fn_secrets"},
        {"SELECT * FROM AD WHERE DSN IN (SELECT value FROM STRING_SPLIT('a,b', ','))", "STRING_SPLIT"},
        {"SELECT DSN FROM AD WHERE 'x' = ANY (SELECT Value FROM INI)", "INI"},
        {"SELECT DSN FROM AD WHERE 'x' <> ALL (SELECT name FROM sys.objects)", "sys.objects"},
    };
    for (const auto& c : cases) {
        ObjectPtr u(user);
        const std::string text =
            errorText([&] { make<cSQLRestriktion>()->ServerText("Provider=SQLOLEDB;Data Source=x", c.sql, u); });
        EXPECT_NE(text.find("Die Tabelle " + c.table + " "), std::string::npos) << c.sql << ": " << text;
        EXPECT_EQ(errorOf([&] { query(c.sql); }), static_cast<int32_t>(0x80040202)) << c.sql;
    }
    // Listed tables, also with the default schema, pass: run on the database without any rights of
    // the engine, the text answers what the engine answers MEIER, the addresses AD 1, 2 and 5 with
    // their numbers, each with the documents and options MEIER reads.
    ObjectPtr u(user);
    const std::string listed = "SELECT AD.DSN FROM AD INNER JOIN dbo.TAPI ON TAPI.AD_DSN = AD.DSN, BLOB, [dbo].FLDARTOP";
    const std::string text = make<cSQLRestriktion>()->ServerText(connect(), listed, u);
    auto rows = [](const Ptr<ado::Recordset>& rs) {
        std::multiset<std::string> out;
        for (; !rs->EndOfFile(); rs->MoveNext()) out.insert(rs->Fields()->Item(Variant(0))->Value().toString());
        return out;
    };
    const std::multiset<std::string> byServer = rows(open(text)), byEngine = rows(query(listed));
    EXPECT_EQ(byServer, byEngine) << text;
    EXPECT_EQ(std::set<std::string>(byServer.begin(), byServer.end()), (std::set<std::string>{ad(1), ad(2), ad(5)}))
        << text;
}

// Settings of other users and documents of hidden records: the settings object serves the
// logged-on user's rows and the global ones (another's key only for a chief administrator), and
// the document members answer for a document of a record the user may not read as for none.
TEST_F(ReadRightsTest, OtherUsersSettingsAndHiddenDocumentsStayHidden) {
    const std::string before = snapshot();
    const int64_t iniRows = scalar("SELECT COUNT(*) FROM INI").toLong();
    // A settings object keyed to MUELLER before MEIER logged on.
    auto early = make<cDBIni>();
    std::string mueller = kMueller;
    early->Init(connect(), mueller);
    logOn(kMeier);
    std::string section = "PicObj", key = "PicSourceDir", fallback = "-";
    IniTypeEnum asUser = IT_USER;
    EXPECT_EQ(errorOf([&] { early->GetStr(section, key, fallback, asUser); }), static_cast<int32_t>(0x80040202));
    EXPECT_EQ(errorOf([&] { early->WriteStr(section, key, "/tmp/x", asUser); }), static_cast<int32_t>(0x80040202));
    auto ini = make<cDBIni>();
    EXPECT_EQ(errorOf([&] { ini->Init(connect(), mueller); }), static_cast<int32_t>(0x80040202));
    EXPECT_EQ(errorOf([&] { ini->setBenDSN(kMueller); }), static_cast<int32_t>(0x80040202));
    std::string meier = kMeier;
    ini->Init(connect(), meier);
    EXPECT_EQ(ini->GetStr(section, key, fallback, asUser), "-");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM INI").toLong(), iniRows);
    EXPECT_EQ(scalar("SELECT Value FROM INI WHERE BEN_DSN = '" + kMueller + "'").toString(),
              "/home/mueller/Bilder/Eingang");
    // A chief administrator may read another's settings.
    logOn(kKxAdmin);
    ASSERT_TRUE(user->bChefsystemverwalter());
    EXPECT_EQ(early->GetStr(section, key, fallback, asUser), "/home/mueller/Bilder/Eingang");

    // BLOB 4 belongs to the archive entry of AKT 2, which MEIER may not read.
    logOn(kMeier);
    auto documents = make<Blob>();
    ObjectPtr u(user);
    documents->Init(connect(), u);
    EXPECT_EQ(documents->GetBlobInfos(demoKey("0017", 2))->RecordCount(), 0);
    EXPECT_EQ(documents->GetSourceFilename(blob(4)), "");
    EXPECT_EQ(documents->OpenBlobFile(blob(4), demoKey("0017", 2), 3), "");
    // Those of readable records are found.
    EXPECT_EQ(documents->GetBlobInfos(akt(1))->RecordCount(), 2);
    EXPECT_EQ(documents->GetBlobInfos(demoKey("0017", 1))->RecordCount(), 1);
    EXPECT_EQ(documents->GetSourceFilename(blob(2)), "Gesprächsnotiz.txt");
    EXPECT_EQ(snapshot(), before);
}

// Errors met on a row name the kind of failure, never the value.
TEST_F(ReadRightsTest, ErrorsOnRowsQuoteNoValue) {
    EXPECT_EQ(db::sqlite::RestrictedReader::withoutData("JSON path error near 'Müller'"), "JSON path error near '...'");
    EXPECT_EQ(db::sqlite::RestrictedReader::withoutData("x \"a\"\"b\" y 'c''d"), "x \"...\" y '...");
}

// A readable row reads through the rights as it is stored: every kind of value, a text with a zero
// byte inside, an empty text and Null.
TEST_F(ReadRightsTest, ReadableRowsReadAsStored) {
    exec("UPDATE AD SET Notiz = 'vor' + CHAR(0) + 'nach', FIRMA = '', Ort = NULL WHERE DSN = '" + ad(1) + "'");
    const std::string sql = "SELECT * FROM AD WHERE DSN = '" + ad(1) + "'";
    const std::string stored = kx::test::answerText([&] { return open(sql); });
    logOn(kMeier);
    EXPECT_EQ(kx::test::answerText([&] { return query(sql); }), stored);
    EXPECT_NE(stored.find(std::string("vor\0nach", 8)), std::string::npos);
}

TEST_F(ReadRightsTest, OrdinaryQueriesKeepTheirReadableRows) {
    logOn(kMueller);
    EXPECT_EQ(firstColumn("SELECT DSN FROM AD WHERE NAME LIKE '%Müller%'"), std::set<std::string>{ad(3)});
    EXPECT_EQ(firstColumn("SELECT AKT.DSN FROM AKT INNER JOIN AD ON AKT.AD_DSN = AD.DSN ORDER BY AKT.DSN"),
              (std::set<std::string>{akt(1), akt(5)}));
    EXPECT_EQ(firstColumn("SELECT COUNT(*) FROM TAPI"), std::set<std::string>{"12"});
    EXPECT_EQ(firstColumn("SELECT Login_Name FROM BEN WHERE Login_Name = 'MEIER'"), std::set<std::string>{"MEIER"});
}

}  // namespace
}  // namespace kx::connector::test
