// The embedded driver against the server (SQL Server 2019, German login) on what the dialect's
// rewrite must not get silently wrong: implicit conversions by type precedence, the options of a
// session, what the server refuses, the constructs translated to the engine's own, and the ones
// refused by name. No text of the engine underneath ever reaches a caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/sqlite/EngineMessages.h"

namespace kx::db::test {
namespace {

using DialectConstructs = DbFixture;

constexpr int32_t kConvert = hresult::kCantConvert;
constexpr int32_t kText = hresult::kCommandText;

// AD: Müller ANGELEGT 2008-12-18 14:05:09 (day 39798), ANZAHL 3, AKTIV 1, BETRAG 12.5;
//     meier 2009-01-02, ANZAHL 7, AKTIV 0; Zander all Null.
TEST_F(DialectConstructs, ImplicitConversionsAsTheServerMakesThem) {
    expectAnswers({
        {"IN converts like =: '10' becomes int", "SELECT CASE WHEN '10' IN (10, 11) THEN 1 ELSE 0 END", {"1"}},
        {"... from either side", "SELECT CASE WHEN 10 IN ('010', '11') THEN 1 ELSE 0 END", {"1"}},
        {"... to the highest number type of the list", "SELECT CASE WHEN '2.5' IN (1, 2.5) THEN 1 ELSE 0 END", {"1"}},
        {"... and fails where = fails", "SELECT CASE WHEN 'x' IN (1, 2) THEN 1 ELSE 0 END", {}, kConvert},
        {"a text column meeting a number is read as int, row by row", "SELECT NAME FROM AD WHERE NAME IN (1, 2)", {},
         kConvert, "Conversion failed when converting the varchar value 'Müller' to data type int."},
        {"... with = too, on either side", "SELECT NAME FROM (SELECT NAME FROM AD WHERE ANZAHL = 3) x WHERE 7 = NAME", {},
         kConvert},
        {"... failing on a row whose text is no number",
         "SELECT COUNT(*) FROM (SELECT '07' AS K UNION ALL SELECT 'x7') t WHERE K = 7 AND K IN (7, 8)", {},
         kConvert},
        {"... every row a number", "SELECT COUNT(*) FROM (SELECT ' 07' AS K UNION ALL SELECT '8') t WHERE K IN (7, 8)",
         {"2"}},
        {"a text compared with a date is a date, yyyy-mm-dd ISO",
         "SELECT NAME FROM AD WHERE CAST(ANGELEGT AS date) BETWEEN '2008-12-01' AND '2008-12-18'", {"'Müller'"}},
        {"... in an IN list", "SELECT NAME FROM AD WHERE CAST(ANGELEGT AS date) IN ('2009-01-02', '2008-12-17')",
         {"'meier '"}},
        {"... datetime2 too", "SELECT NAME FROM AD WHERE CAST(ANGELEGT AS datetime2) <= '2008-12-18 14:05:09'",
         {"'Müller'"}},
        {"a number compared with a datetime is days since 1900-01-01", "SELECT NAME FROM AD WHERE ANGELEGT > 39799",
         {"'meier '"}},
        {"... on either side and in BETWEEN", "SELECT NAME FROM AD WHERE 39798 < ANGELEGT AND ANGELEGT BETWEEN 39798 AND 39800",
         {"'Müller'"}},
        {"a number and a date clash", "SELECT NAME FROM AD WHERE CAST(ANGELEGT AS date) > 39798", {}, kText},
        {"'true' and 'false' are bits", "SELECT NAME FROM AD WHERE AKTIV = 'true' OR AKTIV IN ('FALSE')",
         {"'Müller'", "'meier '"}},
        {"... in CAST too", "SELECT CAST('True' AS bit), CAST('false' AS bit)", {"1|0"}},
        {"money to int rounds", "SELECT CAST(CAST(2.7 AS money) AS int), CAST(CAST(-2.5 AS money) AS int)", {"3|-3"}},
        {"... a money column too", "SELECT CAST(BETRAG AS int) FROM AD WHERE BETRAG IS NOT NULL", {"13"}},
        {"decimal to int cuts", "SELECT CAST(2.7 AS int)", {"2"}},
        {"FLOOR and CEILING of a decimal have no places and no -0",
         "SELECT FLOOR(-123.45), CEILING(-0.5), CEILING(123.45)", {"-124|0|124"}},
        {"REPLICATE of varchar(max) is not cut at 8,000", "SELECT LEN(REPLICATE(CAST('ab' AS varchar(max)), 5000))",
         {"10000"}},
        {"... of nvarchar(max) neither", "SELECT LEN(REPLICATE(CAST(N'ä' AS nvarchar(max)), 9000))", {"9000"}},
        {"varchar stops at 8,000 characters, nvarchar at 4,000",
         "SELECT LEN(REPLICATE('ä', 9000)), LEN(REPLICATE(N'ä', 9000)), LEN(REPLICATE('abc', 3000))",
         {"8000|4000|8000"}},
    });
}

TEST_F(DialectConstructs, SessionOptionsThatWouldChangeAnswersAreRefused) {
    expectAnswers({
        {"the login's own settings pass",
         "SET DATEFIRST 1 SET DATEFORMAT dmy SET LANGUAGE Deutsch SET NOCOUNT ON SELECT DATEPART(weekday, '20240101')",
         {"1"}},
        {"SET DATEFIRST 7 would make Monday day 2", "SET DATEFIRST 7 SELECT DATEPART(weekday, '20240101')", {}, kText},
        {"SET LANGUAGE us_english would name months in English", "SET LANGUAGE us_english SELECT 1", {}, kText},
        {"SET DATEFORMAT ymd would read dates otherwise", "SET DATEFORMAT ymd SELECT 1", {}, kText},
        {"SET ROWCOUNT would cut results", "SET ROWCOUNT 1 SELECT NAME FROM AD", {}, kText},
        {"SET ANSI_NULLS OFF would make Null equal Null", "SET ANSI_NULLS OFF SELECT 1", {}, kText},
    });
    auto con = open();
    try {
        rows(*con, "SET DATEFIRST 7 SELECT 1");
        ADD_FAILURE() << "SET DATEFIRST 7 ran";
    } catch (const DbError& e) {
        EXPECT_NE(e.description().find("SET DATEFIRST"), std::string::npos) << e.description();
    }
}

TEST_F(DialectConstructs, RefusedWhereTheServerRefuses) {
    expectAnswers({
        {"207: an alias of the select list in WHERE", "SELECT ANZAHL AS a FROM AD WHERE a > 1", {}, kText,
         "Invalid column name 'a'."},
        {"207: ... written a = x", "SELECT a = ANZAHL FROM AD WHERE a > 1", {}, kText, "Invalid column name 'a'."},
        {"207: ... inside an ORDER BY expression", "SELECT ANZAHL AS a FROM AD ORDER BY a + 1", {}, kText,
         "Invalid column name 'a'."},
        {"an alias alone in ORDER BY is allowed", "SELECT ANZAHL AS a FROM AD WHERE ANZAHL > 3 ORDER BY a", {"7"}},
        {"a column of the same name as an alias is the column",
         "SELECT ANZAHL AS NAME FROM AD WHERE NAME = 'meier'", {"7"}},
        {"8120: an ungrouped outer column inside a sub-query",
         "SELECT NAME, (SELECT COUNT(*) FROM AKT WHERE AKT.AD_DSN = AD.DSN) FROM AD GROUP BY NAME", {}, kText,
         "Column 'AD.DSN' is invalid in the select list because it is not contained in either an aggregate function "
         "or the GROUP BY clause."},
        {"... grouped, it is one value per group",
         "SELECT (SELECT COUNT(*) FROM AKT WHERE AKT.AD_DSN = AD.DSN) FROM AD GROUP BY DSN ORDER BY 1", {"0", "1", "2"}},
        {"145: DISTINCT ordered by a column it does not return", "SELECT DISTINCT NAME FROM AD ORDER BY ANZAHL", {},
         kText, "ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
        {"... by an expression it does not return", "SELECT DISTINCT NAME FROM AD ORDER BY UPPER(NAME)", {}, kText},
        {"... by what it returns, however named", "SELECT DISTINCT a.NAME AS n FROM AD a WHERE ANZAHL > 3 ORDER BY n, NAME, 1",
         {"'meier '"}},
        {"530: recursion past 100 levels",
         "WITH r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 102) SELECT COUNT(*) FROM r", {}, kText,
         "The statement terminated. The maximum recursion 100 has been exhausted before statement completion."},
        {"... 100 levels are allowed",
         "WITH r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 101) SELECT COUNT(*) FROM r", {"101"}},
        {"... OPTION (MAXRECURSION n) sets the bound",
         "WITH r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 20) SELECT COUNT(*) FROM r OPTION (MAXRECURSION 10)",
         {}, kText, "The statement terminated. The maximum recursion 10 has been exhausted before statement completion."},
        {"... 0 for none",
         "WITH r AS (SELECT 1 AS n UNION ALL SELECT x.n + 1 FROM r AS x WHERE x.n < 500) SELECT COUNT(*), MAX(n) FROM r "
         "OPTION (MAXRECURSION 0)",
         {"500|500"}},
        {"240: anchor and recursive member of different types",
         "WITH r(n) AS (SELECT 1 UNION ALL SELECT CAST(n + 1 AS bigint) FROM r WHERE n < 5) SELECT COUNT(*) FROM r", {},
         kText, "Types don't match between the anchor and the recursive part in column \"n\" of recursive query \"r\"."},
        {"4145: IIF of a value", "SELECT IIF(NULL, 1, 2)", {}, kText},
        {"... CASE WHEN of a value", "SELECT CASE WHEN 1 THEN 'a' END", {}, kText},
        {"a condition is no value of a select list", "SELECT ANZAHL % 2 = 0 FROM AD", {}, kText},
        {"402: + on text", "SELECT NOTIZ + 'x' FROM AD", {}, kText,
         "The data types text and varchar are incompatible in the add operator."},
        {"... on ntext", "SELECT N'x' + MEMO FROM AD", {}, kText},
        {"^ takes no decimal", "SELECT 2.5 ^ 1", {}, kText},
        {"OFFSET beside TOP", "SELECT TOP 1 NAME FROM AD ORDER BY NAME OFFSET 1 ROWS", {}, kText},
        {"FETCH of no rows", "SELECT NAME FROM AD ORDER BY NAME OFFSET 0 ROWS FETCH NEXT 0 ROWS ONLY", {}, kText},
    });
}

TEST_F(DialectConstructs, ConstructsTheEngineHasUnderAnotherForm) {
    expectAnswers({
        {"a table value constructor", "SELECT x, y FROM (VALUES (1, 'a'), (2, 'b')) AS v(x, y) ORDER BY x DESC",
         {"2|'b'", "1|'a'"}},
        {"OFFSET .. FETCH", "SELECT NAME FROM AD ORDER BY NAME OFFSET 1 ROWS FETCH NEXT 1 ROWS ONLY", {"'Müller'"}},
        {"OFFSET alone", "SELECT NAME FROM AD ORDER BY NAME OFFSET 2 ROWS", {"'Zander'"}},
        {"LAG, LEAD", "SELECT LAG(NAME) OVER (ORDER BY NAME), LEAD(NAME, 1, 'x') OVER (ORDER BY NAME) FROM AD",
         {"Null|'Müller'", "'meier '|'Zander'", "'Müller'|'x'"}},
        {"LAST_VALUE over a ROWS frame",
         "SELECT LAST_VALUE(NAME) OVER (ORDER BY NAME ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) "
         "FROM AD WHERE ANZAHL = 3",
         {"'Müller'"}},
        {"a sum over ROWS BETWEEN 1 PRECEDING AND CURRENT ROW",
         "SELECT SUM(ANZAHL) OVER (ORDER BY NAME ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM AD",
         {"7", "10", "3"}},
        {"TRY_CAST and TRY_CONVERT give Null where CAST fails",
         "SELECT TRY_CAST('x' AS int), TRY_CAST('5' AS int), TRY_CONVERT(datetime, '31.02.2009', 104), "
         "TRY_CONVERT(int, '12')",
         {"Null|5|Null|12"}},
        {"TRIM(chars FROM text)", "SELECT TRIM('x' FROM 'xxaxx'), TRIM('  a  ')", {"'a'|'a'"}},
        {"CONCAT_WS leaves Nulls out", "SELECT CONCAT_WS(',', 'a', NULL, 'b', 3)", {"'a,b,3'"}},
        {"TRANSLATE", "SELECT TRANSLATE('abc', 'ab', 'xy')", {"'xyc'"}},
        {"TRANSLATE of lists of other lengths", "SELECT TRANSLATE('abc', 'ab', 'x')", {}, kText},
        {"STRING_AGG", "SELECT LEN(STRING_AGG(NAME, ',')) FROM AD", {"20"}},
        {"^ on integers", "SELECT 5 ^ 3, ANZAHL ^ 1 FROM AD WHERE ANZAHL = 3", {"6|2"}},
        {"TOP (expression)", "SELECT TOP (1 + 1) NAME FROM AD ORDER BY NAME", {"'meier '", "'Müller'"}},
        {"CONVERT with a style, joined", "SELECT CONVERT(char(10), ANGELEGT, 104) + '|' FROM AD WHERE ANZAHL = 3",
         {"'18.12.2008|'"}},
        {"CAST to char, joined", "SELECT CAST(ANZAHL AS char(2)) + '|' FROM AD WHERE ANZAHL = 3", {"'3 |'"}},
        {"OPTION (RECOMPILE) only steers the plan", "SELECT COUNT(*) FROM AD OPTION (RECOMPILE)", {"3"}},
    });
}

// Every construct the embedded database refuses: an error that names it, and no text of the engine.
TEST_F(DialectConstructs, RefusedConstructsNameThemselvesNeverTheEngine) {
    struct Refused {
        std::string sql;
        const char* named;  // a part of the message that names the construct
    };
    const std::vector<Refused> refused = {
        {"SELECT a.NAME FROM AD a CROSS APPLY (SELECT TOP 1 BETREFF FROM AKT WHERE AKT.AD_DSN = a.DSN) x", "CROSS APPLY"},
        {"SELECT a.NAME FROM AD a OUTER APPLY (SELECT TOP 1 BETREFF FROM AKT) x", "OUTER APPLY"},
        {"CREATE TABLE #t (x int)", "#t"},
        {"SELECT * FROM #t", "#t"},
        {"SELECT NAME INTO KOPIE FROM AD", "SELECT ... INTO"},
        {"DECLARE @x int", "DECLARE"},
        {"SELECT @x", "@x"},
        {"SET @x = 1", "@x"},
        {"SELECT FORMAT(1, 'N')", "FORMAT"},
        {"SELECT NAME FROM AD FOR XML PATH('')", "FOR XML"},
        {"SELECT NAME FROM AD FOR JSON AUTO", "FOR JSON"},
        {"SELECT * FROM AD PIVOT (COUNT(DSN) FOR NAME IN ([a])) p", "PIVOT"},
        {"MERGE AD USING AKT ON 1 = 0 WHEN NOT MATCHED THEN DELETE;", "MERGE"},
        {"SELECT NAME FROM AD TABLESAMPLE (10 PERCENT)", "TABLESAMPLE"},
        {"SELECT NAME FROM AD GROUP BY ROLLUP(NAME)", "ROLLUP"},
        {"SELECT NAME FROM AD GROUP BY CUBE(NAME)", "CUBE"},
        {"SELECT NAME FROM AD GROUP BY GROUPING SETS ((NAME), ())", "GROUPING"},
        {"SELECT NEXT VALUE FOR s", "NEXT VALUE FOR"},
        {"SELECT NAME FROM AD WHERE CONTAINS(NAME, 'x')", "CONTAINS"},
        {"SELECT a.NAME FROM AD a INNER HASH JOIN AKT b ON 1 = 1", "HASH"},
        {"SELECT NAME FROM AD OPTION (OPTIMIZE FOR UNKNOWN)", "OPTIMIZE"},
        {"SELECT $IDENTITY FROM AD", "$IDENTITY"},
        {"SELECT STRING_AGG(NAME, ',') WITHIN GROUP (ORDER BY NAME) FROM AD", "WITHIN GROUP"},
        {"SELECT 1 + 2 ^ 3", "^"},
        {"SELECT TRIM(UPPER('x') FROM 'xax')", "TRIM"},
        {"SELECT GREATEST(1, 2)", "GREATEST"},
        {"SELECT SQUARE(2), STDEV(ANZAHL) FROM AD", "SQUARE"},
        {"SELECT PERCENTILE_CONT(0.5) WITHIN GROUP (ORDER BY ANZAHL) OVER () FROM AD", "PERCENTILE_CONT"},
        {"SELECT value FROM STRING_SPLIT('a,b', ',')", "STRING_SPLIT"},
        {"SELECT SESSION_USER", "SESSION_USER"},
        {"SELECT @@SPID", "@@SPID"},
        {"SELECT b FROM (SELECT 1 AS a) t(b)", "derived table"},
        {"SELECT 1 WHERE EXISTS (VALUES (1))", "table value constructor"},
        {"SELECT CHECKSUM(NAME) FROM AD", "CHECKSUM"},
        {"SELECT glob('a', 'a')", "glob"},
        {"SELECT KX_ADD(1)", "KX_ADD"},
        {"SET DATEFORMAT mdy", "SET DATEFORMAT"},
        // Faults of the text itself.
        {"SELECT (1", "("},
        {"SELECT 1 +", "end"},
        {"SELECT NAME FROM AD WHERE", "end"},
        {"SELECT NAME FROM AD ORDER BY", "end"},
        {"SELECT NAME FROM AD UNION SELECT NAME, ANZAHL FROM AD", "UNION"},
        {"SELECT x FROM AD", "'x'"},
        {"SELECT NAME FROM NICHTDA", "NICHTDA"},
        {"SELECT * FROM AD a, AKT b WHERE DSN = 1", "DSN"},
        {"INSERT INTO AD (DSN) VALUES ('{00000000-0000-0000-0000-000000000001}')", "duplicate key"},
        {"INSERT INTO STD (WÄHRUNG) VALUES ('x')", "DSN"},
        {"SELECT NAME FROM AD ORDER BY 5", "ORDER BY"},
    };
    for (const Refused& r : refused) {
        auto con = open();
        try {
            rows(*con, r.sql);
            ADD_FAILURE() << r.sql << " ran";
        } catch (const DbError& e) {
            const std::string& m = e.description();
            for (const char* engine : {"near \"", "no such", "syntax error", "KX_ADD(", "KX_CONVERT", "misuse",
                                       "wrong number of arguments", "SQLITE", "sqlite", "incomplete input",
                                       "constraint failed", "result columns", "term out of range"})
                EXPECT_EQ(m.find(engine), std::string::npos) << r.sql << ": " << m;
            EXPECT_NE(m.find(r.named), std::string::npos) << r.sql << ": " << m;
        }
    }
}

// The net under the rewrite: whatever text the engine raises, the caller reads the server's message
// for the same fault or one of the driver's own.
TEST(EngineMessages, NoEngineTextLeaves) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"near \"WITHIN\": syntax error", "Incorrect syntax near 'WITHIN'."},
        {"no such function: SQUARE",
         "'SQUARE' is not a recognized built-in function name, or not one the embedded database supports."},
        {"no such column: x", "Invalid column name 'x'."},
        {"ambiguous column name: DSN", "Ambiguous column name 'DSN'."},
        {"UNIQUE constraint failed: AD.DSN",
         "Violation of PRIMARY KEY or UNIQUE constraint. Cannot insert duplicate key in object 'AD'."},
        {"NOT NULL constraint failed: STD.DSN",
         "Cannot insert the value NULL into column 'DSN', table 'STD'; column does not allow nulls."},
        {"table KOPIE already exists", "There is already an object named 'KOPIE' in the database."},
        {"database schema has changed", std::string(sqlite::kStructureChangedMessage)},
    };
    for (const auto& [engine, caller] : cases) EXPECT_EQ(sqlite::callerMessage(engine), caller) << engine;
    // The driver's own functions are never named; an unknown text says what happened in our words.
    for (const char* engine : {"wrong number of arguments to function KX_ADD()", "no such function: KX_XOR",
                               "near \"KX_SINGLE\": syntax error", "some message of a later engine version"}) {
        const std::string m = sqlite::callerMessage(engine);
        EXPECT_EQ(m.find("KX_"), std::string::npos) << m;
        EXPECT_EQ(m.find(engine), std::string::npos) << m;
    }
}

}  // namespace
}  // namespace kx::db::test
