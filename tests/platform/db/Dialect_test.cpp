// T-SQL text in, rows or the exact error out, on the embedded driver.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/base/DateSerial.h"
#include "platform/db/DbError.h"
#include "platform/os/Clock.h"

namespace kx::db::test {
namespace {

struct DialectCase {
    const char* name;
    std::string sql;
    std::vector<std::string> rows;  // expected rows (display texts joined by "|")
    int32_t error = 0;              // expected error number instead of rows
    const char* message = nullptr;  // expected error text, when given
};

constexpr const char* kMueller = "'{00000000-0000-0000-0000-000000000001}'";

class Dialect : public DbFixture {};

std::string nestedIfs(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "IF 1=1 ";
    return t + "SELECT 1";
}

std::string repeated(const std::string& s, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += s;
    return t;
}

// n CASE expressions, each in the THEN of the one around it.
std::string nestedCases(int n) {
    return "SELECT " + repeated("CASE WHEN 1=1 THEN ", n) + "1" + repeated(" END", n);
}

TEST_F(Dialect, Table) {
    const std::string m = kMueller;
    // Chains of + longer than the engine's parser could nest (address lines).
    std::string texts = "NAME", ones = "1", failing = "'a'";
    for (int i = 0; i < 60; ++i) {
        texts += " + '-'";
        ones += " + 1";
        failing += " + 1";
    }
    const DialectCase cases[] = {
        {"brackets",
         "SELECT [NAME] FROM [AD] WHERE [DSN] = '{00000000-0000-0000-0000-000000000003}'",
         {"'Zander'"}},
        {"double-quoted names", "SELECT \"NAME\" FROM AD WHERE ANZAHL = 3", {"'Müller'"}},
        {"double quotes are never strings",
         "SELECT \"NOPE\" FROM AD",
         {},
         hresult::kCommandText,
         "Invalid column name 'NOPE'."},
        {"umlaut names in any case", "select währung from Verträge", {"'EUR'"}},
        {"umlaut names qualified",
         "SELECT v.Währung, VERTRÄGE.ÄN_BEN_DSN FROM VERTRÄGE INNER JOIN VERTRÄGE v ON v.DSN = VERTRÄGE.DSN",
         {"'EUR'|Null"}},
        {"N literal, = without case", "SELECT NAME FROM AD WHERE NAME = N'MÜLLER'", {"'Müller'"}},
        {"= ignores trailing blanks", "SELECT ANZAHL FROM AD WHERE NAME = 'Meier'", {"7"}},
        {"doubled quotes", "SELECT 'O''Brien'", {"'O'Brien'"}},
        {"comments", "SELECT /* a /* nested */ b */ NAME -- tail\nFROM AD WHERE ANZAHL = 3", {"'Müller'"}},
        {"LIKE without case, classes",
         "SELECT NAME FROM AD WHERE NAME LIKE '[mz]%' ORDER BY NAME",
         {"'meier '", "'Müller'", "'Zander'"}},
        {"LIKE _ and umlaut", "SELECT NAME FROM AD WHERE NAME LIKE '_Ü%'", {"'Müller'"}},
        {"LIKE negated class", "SELECT NAME FROM AD WHERE NAME LIKE '[^m]%'", {"'Zander'"}},
        {"LIKE range and escape", "SELECT 1 WHERE 'a_c' LIKE 'a!_[a-c]' ESCAPE '!'", {"1"}},
        // A case-sensitive collation makes LIKE tell case apart; sets still read as sets.
        {"LIKE with a case-sensitive collation",
         "SELECT NAME FROM AD WHERE NAME LIKE '%ÜLL%' COLLATE Latin1_General_CS_AS OR NAME LIKE '%ander' COLLATE "
         "Latin1_General_BIN",
         {"'Zander'"}},
        {"LIKE case-sensitive with sets and GLOB characters",
         "SELECT 1 WHERE 'a*[%' LIKE 'a*[[][%]' COLLATE Latin1_General_CS_AS AND 'ab' NOT LIKE 'a*' COLLATE "
         "Latin1_General_CS_AS",
         {"1"}},
        {"ORDER BY in the collation",
         "SELECT FIRMA FROM AD WHERE FIRMA IS NOT NULL ORDER BY FIRMA DESC",
         {"'Birnen AG'", "'Äpfel GmbH'"}},
        {"TOP n", "SELECT TOP 2 NAME FROM AD ORDER BY NAME", {"'meier '", "'Müller'"}},
        {"TOP (n)", "SELECT TOP (1) NAME FROM AD ORDER BY NAME DESC", {"'Zander'"}},
        {"TOP n PERCENT rounds up",
         "SELECT TOP 50 PERCENT NAME FROM AD ORDER BY NAME",
         {"'meier '", "'Müller'"}},
        {"DISTINCT TOP", "SELECT DISTINCT TOP 1 AD_DSN FROM AKT ORDER BY AD_DSN", {m}},
        {"TOP DISTINCT is refused",
         "SELECT TOP 1 DISTINCT NAME FROM AD",
         {},
         hresult::kCommandText,
         "Incorrect syntax near the keyword 'DISTINCT'."},
        {"TOP in a sub-query",
         "SELECT NAME FROM AD WHERE DSN IN (SELECT TOP 1 AD_DSN FROM AKT ORDER BY BETREFF)",
         {"'Müller'"}},
        {"TOP of the first union member",
         "SELECT TOP 1 NAME FROM AD WHERE ANZAHL IS NOT NULL UNION SELECT NAME FROM AD WHERE ANZAHL IS NULL "
         "ORDER BY 1",
         {"'Müller'", "'Zander'"}},
        {"{ts}", "SELECT NAME FROM AD WHERE ANGELEGT = {ts '2008-12-18 14:05:09'}", {"'Müller'"}},
        {"{d} is a full time stamp", "SELECT NAME FROM AD WHERE ANGELEGT = {d '2009-01-02'}", {"'meier '"}},
        {"{fn}", "SELECT {fn ucase('abc')}, {fn concat('a', 'b')}", {"'ABC'|'ab'"}},
        {"+ joins texts", "SELECT NAME + ', ' + FIRMA FROM AD WHERE ANZAHL = 3", {"'Müller, Äpfel GmbH'"}},
        {"+ adds numbers",
         "SELECT ANZAHL + 1, 2 + 3 * 4, '1' + 2, 10 - 2 + 1 FROM AD WHERE ANZAHL = 3",
         {"4|14|3|9"}},
        {"+ with Null", "SELECT NAME + FIRMA FROM AD WHERE ANZAHL IS NULL", {"Null"}},
        {"+ of a date and days", "SELECT ANGELEGT + 1 FROM AD WHERE ANZAHL = 3", {"'2008-12-19 14:05:09'"}},
        {"+ inside CASE and functions",
         "SELECT CASE WHEN ANZAHL > 5 THEN LEFT(NAME, 5) + '!' ELSE 'x' + 'y' END FROM AD ORDER BY ANZAHL",
         {"'xy'", "'xy'", "'meier!'"}},
        {"+ of a text that is no number", "SELECT 'a' + 1", {}, hresult::kCantConvert},
        {"a long chain of +", "SELECT " + texts + ", " + ones + " FROM AD WHERE ANZAHL = 3",
         {"'Müller" + std::string(60, '-') + "'|61"}},
        {"a long chain of + that fails", "SELECT " + failing, {}, hresult::kCantConvert},
        {"ISNULL", "SELECT ISNULL(FIRMA, 'keine') FROM AD WHERE NAME = 'Zander'", {"'keine'"}},
        {"LEN ignores trailing blanks", "SELECT LEN('abc  '), LEN(N'Äpfel'), LEN(NULL)", {"3|5|Null"}},
        {"LEFT and RIGHT", "SELECT LEFT('Äpfel', 2), RIGHT('Äpfel', 3), RIGHT('ab', 5)", {"'Äp'|'fel'|'ab'"}},
        {"CHARINDEX",
         "SELECT CHARINDEX('FEL', 'Äpfel'), CHARINDEX('x', 'abc'), CHARINDEX('a', 'abca', 2)",
         {"3|0|4"}},
        {"SUBSTRING", "SELECT SUBSTRING('abcdef', 0, 3), SUBSTRING('Äpfel', 2, 2)", {"'ab'|'pf'"}},
        {"UPPER and LOWER", "SELECT UPPER('äöü ß'), LOWER('ÄÖÜ')", {"'ÄÖÜ ß'|'äöü'"}},
        {"REPLACE without case",
         "SELECT REPLACE('Äpfel und äpfel', 'ÄPFEL', 'Birnen')",
         {"'Birnen und Birnen'"}},
        {"CONVERT with a style",
         "SELECT CONVERT(varchar(10), ANGELEGT, 104) FROM AD WHERE ANZAHL = 3",
         {"'18.12.2008'"}},
        {"CONVERT and CAST",
         "SELECT CONVERT(int, '42'), CAST(ANZAHL AS varchar(5)), CAST(2.5 AS int), CAST('ab' AS char(4)) "
         "FROM AD WHERE ANZAHL = 3",
         {"42|'3'|2|'ab  '"}},
        {"CAST that fails", "SELECT CAST('x' AS int)", {}, hresult::kCantConvert},
        {"CAST of a key to 36 characters drops the braces",
         "SELECT CAST(DSN AS CHAR(36)) FROM AD WHERE ANZAHL = 3",
         {"'00000000-0000-0000-0000-000000000001'"}},
        {"CAST beyond the largest size", "SELECT CAST('a' AS char(100000))", {}, hresult::kCommandText},
        {"date arithmetic out of range", "SELECT DATEADD(year, 99999, GETDATE())", {}, hresult::kCantConvert},
        {"SUBSTRING with far positions",
         "SELECT SUBSTRING('abc', -9223372036854775807, 9223372036854775807)",
         {"''"}},
        {"CAST to datetime", "SELECT CAST('20090102' AS datetime)", {"'2009-01-02 00:00:00'"}},
        {"date functions",
         "SELECT DATEADD(day, 1, '31.12.2008 10:00:00'), DATEDIFF(month, '2008-12-31', '2009-01-01'), "
         "YEAR(ANGELEGT) FROM AD WHERE ANZAHL = 3",
         {"'2009-01-01 10:00:00'|1|2008"}},
        {"IN ((select) union (select))",
         "SELECT BETREFF FROM AKT WHERE AKT.DSN in ((select AKT_DSN From AKTDet Where LINK_DSN= " + m +
             ") union (Select dsn from akt where AKT.AD_DSN = " + m + " OR AKT.AD_B_DSN = " + m +
             ")) ORDER BY BETREFF",
         {"'Anruf'", "'Besuch'", "'Brief'"}},
        {"dbo prefix", "SELECT COUNT(*) FROM dbo.AD", {"3"}},
        {"table hints", "SELECT COUNT(*) FROM AD WITH (NOLOCK)", {"3"}},
        {"hex literal", "SELECT 0x0A0B", {"0x0A0B"}},
        {"!< and !>", "SELECT COUNT(*) FROM AD WHERE ANZAHL !< 5", {"1"}},
        {"several statements",
         "INSERT INTO DELLOG (TABELLE) VALUES ('a')\r\nINSERT INTO DELLOG (TABELLE) VALUES ('b')\r\nSELECT "
         "COUNT(*) FROM DELLOG",
         {"2"}},
        {"SET options pass", "SET NOCOUNT ON SELECT 1", {"1"}},
        {"unknown table", "SELECT * FROM NOPE", {}, hresult::kUnknownTable, "Invalid object name 'NOPE'."},
        {"syntax error", "SELECT FROM WHERE", {}, hresult::kCommandText},
        {"unclosed quote",
         "SELECT 'abc",
         {},
         hresult::kCommandText,
         "Unclosed quotation mark after the character string 'abc'."},
        {"unclosed comment", "SELECT 1 /* x", {}, hresult::kCommandText, "Missing end comment mark '*/'."},
        {"variables", "SELECT @x", {}, hresult::kCommandText, "Must declare the scalar variable \"@x\"."},
        {"unknown procedure",
         "NoSuchProc 'a'",
         {},
         hresult::kCommandText,
         "Could not find stored procedure 'NoSuchProc'."},
        {"procedure with rows", "execute ListAD 'm%'", {"'meier '", "'Müller'"}},
        {"IF and ELSE", "IF (SELECT COUNT(*) FROM AD) > 5 SELECT 'many' ELSE SELECT 'few'", {"'few'"}},
        {"BEGIN and END",
         "IF EXISTS (SELECT * FROM AD WHERE NAME = 'Zander') BEGIN SELECT 1 SELECT 2 END",
         {"1"}},
        {"transactions in the text",
         "BEGIN TRAN INSERT INTO DELLOG (TABELLE) VALUES ('t') ROLLBACK SELECT COUNT(*) FROM DELLOG WHERE "
         "TABELLE = 't'",
         {"0"}},
        {"IF nested too deeply",
         nestedIfs(40),
         {},
         hresult::kCommandText,
         "Some part of your SQL statement is nested too deeply."},
        {"signs in a row", "SELECT " + repeated("- ", 41) + "1", {"-1"}},
        {"signs in a long row",
         "SELECT " + repeated("- ", 100000) + "1",
         {},
         hresult::kCommandText,
         "The statement is too complex for the embedded database."},
        {"CASE nested to level 10", nestedCases(10), {"1"}},
        {"CASE nested deeper",
         nestedCases(11),
         {},
         hresult::kCommandText,
         "Case expressions may only be nested to level 10."},
        {"CASE nested far deeper",
         nestedCases(100000),
         {},
         hresult::kCommandText,
         "Case expressions may only be nested to level 10."},
        {"parentheses nested too deeply",
         "SELECT " + repeated("(", 100000) + "1" + repeated(")", 100000),
         {},
         hresult::kCommandText,
         "Some part of your SQL statement is nested too deeply."},
        {"too many tables",
         "SELECT COUNT(*) FROM AD" + repeated(" JOIN AD ON 1=0", 256),
         {},
         hresult::kCommandText,
         "Too many table names in the query. The maximum allowable is 256."},
        {"TRUNCATE TABLE", "TRUNCATE TABLE AKTDET SELECT COUNT(*) FROM AKTDET", {"0"}},
        {"engine statements are refused", "SELECT 1 ATTACH DATABASE 'x.db' AS x", {}, hresult::kCommandText},
        {"engine statements after a semicolon",
         "SELECT 1; PRAGMA writable_schema = 1",
         {},
         hresult::kCommandText,
         "Incorrect syntax near 'PRAGMA'."},
    };
    for (const DialectCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto con = open();
        expectAnswer(*con, c.sql, c.rows, c.error, c.message);
    }
}

TEST_F(Dialect, TopZeroKeepsTheColumns) {
    for (const char* sql : {"SELECT TOP 0 * FROM AD", "SELECT TOP 0 dsn FROM Std"}) {
        auto cur = con_->query(sql);
        EXPECT_FALSE(cur->columns().empty()) << sql;
        EXPECT_FALSE(cur->next()) << sql;
    }
    EXPECT_EQ(con_->query("SELECT TOP 0 * FROM AD")->columns().size(), 16u);
}

TEST_F(Dialect, NewIdAndGetDate) {
    auto r = rows(*con_, "SELECT NEWID(), NewID(), GETDATE()");
    ASSERT_EQ(r.size(), 1u);
    auto cur = con_->query("SELECT NEWID(), GETDATE()");
    ASSERT_TRUE(cur->next());
    std::string id(cur->text(0));
    ASSERT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), '{');
    EXPECT_EQ(id.back(), '}');
    for (char ch : id) EXPECT_FALSE(ch >= 'a' && ch <= 'z') << id;
    std::string now(cur->text(1));
    EXPECT_TRUE(now.size() == 19u || (now.size() == 23u && now[19] == '.')) << now;
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], ' ');
}

TEST_F(Dialect, GetDateReadsTheThreadsClock) {
    os::ManualClock clock(
        automation::combineDateTime(automation::dateSerial(2020, 5, 6), automation::timeSerial(7, 8, 9)));
    os::ScopedClock scoped(clock);
    EXPECT_EQ(rows(*con_, "SELECT GETDATE(), {fn curdate()}, CURRENT_TIMESTAMP"),
              std::vector<std::string>{"'2020-05-06 07:08:09'|'2020-05-06 00:00:00'|'2020-05-06 07:08:09'"});
}

TEST_F(Dialect, StatementsStopAtTheFirstFailure) {
    try {
        con_->execute(
            "INSERT INTO DELLOG (TABELLE) VALUES ('a') SELECT * FROM NOPE INSERT INTO DELLOG (TABELLE) "
            "VALUES ('b')");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hresult::kUnknownTable);
    }
    EXPECT_EQ(rows(*con_, "SELECT TABELLE FROM DELLOG"), std::vector<std::string>{"'a'"});
}

TEST_F(Dialect, ProceduresCalledAsPlainText) {
    con_->execute("InsertDellog '{A}','AD', {ts '2008-12-18 14:05:09'}");
    con_->execute("Exec InsertDellog @TABELLE = 'OBJ', @DSN = '{B}'");
    EXPECT_EQ(rows(*con_, "SELECT DSN, TABELLE, ZEIT FROM DELLOG ORDER BY DSN"),
              (std::vector<std::string>{"'{A}'|'AD'|'2008-12-18 14:05:09'", "'{B}'|'OBJ'|Null"}));

    con_->execute("Exec DeleteAKT '{00000000-0000-0000-0000-0000000000B3}'");
    EXPECT_EQ(rows(*con_, "SELECT COUNT(*) FROM AKT"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows(*con_, "SELECT COUNT(*) FROM AKTDET"), std::vector<std::string>{"0"});

    // A missing procedure is passed over by the existence test; a present one runs.
    con_->execute("if object_id('x_NeedBlob','p') is not null execute x_NeedBlob '{K}'");
    con_->execute("if object_id('InsertDellog','p') is not null execute InsertDellog '{C}', 'IF'");
    EXPECT_EQ(rows(*con_, "SELECT COUNT(*) FROM DELLOG WHERE TABELLE = 'IF'"), std::vector<std::string>{"1"});

    // A failing procedure leaves nothing behind.
    EXPECT_THROW(con_->execute("Failing 'x'"), DbError);
    EXPECT_EQ(rows(*con_, "SELECT COUNT(*) FROM DELLOG WHERE TABELLE = 'x'"), std::vector<std::string>{"0"});

    try {
        con_->execute("InsertDellog 'a', 'b', 'c', 'd'");
        ADD_FAILURE() << "too many arguments accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hresult::kCommandText);
    }
}

TEST_F(Dialect, OtherDatabasesOfTheFolder) {
    createCatalog("Archiv", "CREATE TABLE VERSION (Version int); INSERT INTO VERSION VALUES (7);");
    EXPECT_EQ(rows(*con_, "Select Version From archiv..Version"), std::vector<std::string>{"7"});
    EXPECT_EQ(rows(*con_, "Select Version From ARCHIV.dbo.Version"), std::vector<std::string>{"7"});
    EXPECT_EQ(rows(*con_, "Select COUNT(*) From crm..AD"), std::vector<std::string>{"3"});
    auto cur = con_->query("SELECT Version FROM archiv..Version");
    EXPECT_EQ(cur->columns()[0].baseCatalog, "Archiv");
    EXPECT_EQ(cur->columns()[0].baseTable, "VERSION");
    try {
        con_->query("SELECT * FROM nowhere..Version");
        ADD_FAILURE() << "unknown database accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hresult::kUnknownTable);
    }
    EXPECT_THROW(con_->query("SELECT * FROM [../crm]..AD"), DbError);
}

TEST_F(Dialect, RowVersionsAndDbts) {
    auto stamp = [&](const char* dsn) {
        auto cur = con_->query(std::string("SELECT TS FROM AD WHERE DSN = '") + dsn + "'");
        EXPECT_TRUE(cur->next());
        EXPECT_EQ(cur->type(0), Value::Type::Blob);
        return std::string(cur->text(0));
    };
    auto dbts = [&] {
        auto cur = con_->query("Select @@dbts");
        EXPECT_TRUE(cur->next());
        return std::string(cur->text(0));
    };
    const std::string before = stamp("{00000000-0000-0000-0000-000000000003}");
    ASSERT_EQ(before.size(), 8u);
    con_->execute("UPDATE AD SET NAME = 'Zander2' WHERE DSN = '{00000000-0000-0000-0000-000000000003}'");
    const std::string after = stamp("{00000000-0000-0000-0000-000000000003}");
    EXPECT_GT(after, before);  // big-endian bytes order like the numbers
    EXPECT_EQ(dbts(), after);
    con_->execute("INSERT INTO AD (DSN, NAME) VALUES ('{00000000-0000-0000-0000-000000000009}', 'Neu')");
    EXPECT_GT(stamp("{00000000-0000-0000-0000-000000000009}"), after);
    EXPECT_EQ(dbts(), stamp("{00000000-0000-0000-0000-000000000009}"));
}

TEST_F(Dialect, ObserverSeesSentAndRewritten) {
    std::vector<std::pair<std::string, std::string>> seen;
    con_->setObserver([&](std::string_view sent, std::string_view sql) { seen.emplace_back(sent, sql); });
    con_->query("SELECT TOP 1 [NAME] FROM AD ORDER BY NAME");
    con_->execute("Exec DeleteAKT 'k'");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "SELECT TOP 1 [NAME] FROM AD ORDER BY NAME");
    EXPECT_EQ(seen[0].second, "SELECT \"NAME\" FROM AD ORDER BY NAME LIMIT 1");
    EXPECT_EQ(seen[1].first, "Exec DeleteAKT 'k'");
    EXPECT_EQ(seen[1].second, "DELETE FROM AKTDET WHERE AKT_DSN = @AKT_DSN");
}

}  // namespace
}  // namespace kx::db::test
