// The embedded driver answers as a server database with a German login does (DATEFORMAT dmy,
// DATEFIRST 1, Latin1_General_CI_AS for literals as for columns, ANSI_WARNINGS and ARITHABORT on),
// or refuses. Each case names the server behaviour it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/db/ColumnInfo.h"
#include "platform/db/DbError.h"
#include "platform/db/sqlite/ServerDate.h"

namespace kx::db::test {
namespace {

using ServerAnswers = DbFixture;

constexpr int32_t kConvert = hresult::kCantConvert;
constexpr int32_t kText = hresult::kCommandText;
constexpr const char* kBadDate = "Conversion failed when converting date and/or time from character string.";
constexpr const char* kDateRange =
    "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.";

// AD: Müller ANGELEGT 2008-12-18 14:05:09, meier 2009-01-02 00:00:00, Zander Null.
TEST_F(ServerAnswers, TextLiteralsAgainstDateColumns) {
    expectAnswers({
        {"dd.mm.yyyy is day first", "SELECT NAME FROM AD WHERE ANGELEGT > '01.01.2009'", {"'meier '"}},
        {"BETWEEN reads both ends as dates",
         "SELECT NAME FROM AD WHERE ANGELEGT BETWEEN '18.12.2008' AND '19.12.2008'",
         {"'Müller'"}},
        {"yyyymmdd is the same in every language", "SELECT NAME FROM AD WHERE ANGELEGT >= '20090101'", {"'meier '"}},
        {"yyyy-mm-ddThh:mm:ss is ISO 8601", "SELECT NAME FROM AD WHERE ANGELEGT = '2008-12-18T14:05:09'", {"'Müller'"}},
        {"the other side of the comparison", "SELECT NAME FROM AD WHERE '18.12.2008 14:05:09' = ANGELEGT", {"'Müller'"}},
        {"yyyy-mm-dd of datetime is year-day-month under dmy: 2009-02-01 is 2 January",
         "SELECT NAME FROM AD WHERE ANGELEGT < '2009-02-01'",
         {"'Müller'"}},
        {"year-day-month with a day 31 as month is out of range",
         "SELECT NAME FROM AD WHERE ANGELEGT = '2008-12-31'",
         {},
         kConvert,
         kDateRange},
        {"no date at all", "SELECT NAME FROM AD WHERE ANGELEGT > 'gestern'", {}, kConvert, kBadDate},
        {"31 February", "SELECT NAME FROM AD WHERE ANGELEGT > '31.02.2009'", {}, kConvert, kDateRange},
        {"IN reads each literal, aliases resolve",
         "SELECT a.NAME FROM AD a WHERE a.ANGELEGT IN ('18.12.2008 14:05:09', '02.01.2009') ORDER BY a.NAME",
         {"'meier '", "'Müller'"}},
        {"two-digit years: 49 is 2049, 50 is 1950",
         "SELECT COUNT(*) FROM AD WHERE ANGELEGT > '01.01.50' AND ANGELEGT < '01.01.49'",
         {"2"}},
        {"UPDATE ... SET reads the literal for the column",
         "UPDATE AD SET ANGELEGT = '03.04.2010 10:30' WHERE NAME = 'Zander' SELECT ANGELEGT FROM AD WHERE NAME = "
         "'Zander'",
         {"'2010-04-03 10:30:00'"}},
        {"INSERT ... VALUES reads each literal for its column",
         "INSERT INTO DELLOG (TABELLE, ZEIT) VALUES ('x', '05.06.2011') SELECT ZEIT FROM DELLOG",
         {"'2011-06-05 00:00:00'"}},
        {"a computed date", "SELECT NAME FROM AD WHERE DATEADD(day, 1, ANGELEGT) < '01.01.2009'", {"'Müller'"}},
        {"a conversion to date, literal first", "SELECT NAME FROM AD WHERE '18.12.2008' = CAST(ANGELEGT AS date)",
         {"'Müller'"}},
        {"CASE x WHEN compares each value with x",
         "SELECT CASE ANGELEGT WHEN '02.01.2009' THEN 'x' ELSE 'y' END FROM AD WHERE ANZAHL = 7",
         {"'x'"}},
        {"an int sum reads the text as int", "SELECT NAME FROM AD WHERE ANZAHL + 1 = '4'", {"'Müller'"}},
        {"ODBC escapes are ISO whatever the language",
         "SELECT NAME FROM AD WHERE ANGELEGT = {ts '2009-01-02 00:00:00'}",
         {"'meier '"}},
    });
}

// A derived table, common table expression or view passes the type of each column it selects on:
// a literal compared with such a column is read as it is for the column underneath.
TEST_F(ServerAnswers, LiteralsAgainstColumnsOfDerivedTables) {
    open()->execute(
        "CREATE VIEW V_AD AS SELECT NAME, ANGELEGT, CASE WHEN ANZAHL > 3 THEN NULL ELSE ANGELEGT END AS OFFEN FROM AD");
    expectAnswers({
        {"a derived table's column is a date", "SELECT d.NAME FROM (SELECT NAME, ANGELEGT FROM AD) d WHERE d.ANGELEGT > '01.01.2009'",
         {"'meier '"}},
        {"renamed, unqualified, BETWEEN",
         "SELECT x.N FROM (SELECT NAME AS N, ANGELEGT A FROM AD) AS x WHERE A BETWEEN '18.12.2008' AND '19.12.2008'",
         {"'Müller'"}},
        {"SELECT * of a derived table (as a row filter reads a table)",
         "SELECT NAME FROM (SELECT * FROM AD WHERE ANZAHL > 0) a WHERE a.ANGELEGT < '01.01.2009'",
         {"'Müller'"}},
        {"a computed column keeps the type the rewrite gives it",
         "SELECT NAME FROM (SELECT NAME, DATEADD(day, 14, ANGELEGT) AS F FROM AD) d WHERE F > '01.01.2009' ORDER BY NAME",
         {"'meier '", "'Müller'"}},
        {"derived tables in derived tables",
         "SELECT N FROM (SELECT e.NAME AS N, e.T FROM (SELECT NAME, ANGELEGT AS T FROM AD) e) f WHERE f.T = '02.01.2009'",
         {"'meier '"}},
        {"a common table expression", "WITH a AS (SELECT NAME, ANGELEGT FROM AD) SELECT NAME FROM a WHERE ANGELEGT >= '20090101'",
         {"'meier '"}},
        {"... with a column list", "WITH a (n, d) AS (SELECT NAME, ANGELEGT FROM AD) SELECT n FROM a WHERE d IN ('18.12.2008 14:05:09')",
         {"'Müller'"}},
        {"a view's column", "SELECT NAME FROM V_AD WHERE ANGELEGT > '01.01.2009'", {"'meier '"}},
        {"an int column of a derived table reads the text as int",
         "SELECT NAME FROM (SELECT NAME, ANZAHL FROM AD) d WHERE d.ANZAHL = ' 3'", {"'Müller'"}},
        {"... and refuses text that is no int", "SELECT NAME FROM (SELECT NAME, ANZAHL FROM AD) d WHERE d.ANZAHL = 'drei'", {},
         kConvert},
        {"a text column of a derived table compares as text",
         "SELECT N FROM (SELECT UPPER(NAME) AS N FROM AD) d WHERE N = 'müller'", {"'MÜLLER'"}},
        {"each select looks up its own tables first",
         "SELECT NAME FROM AD WHERE ANGELEGT > '01.01.2009' AND DSN IN (SELECT AD_DSN FROM (SELECT AD_DSN, BETREFF AS "
         "ANGELEGT FROM AKT) k WHERE k.ANGELEGT = 'Brief')",
         {"'meier '"}},
        {"... and each member of a UNION its own",
         "SELECT NAME FROM AD WHERE ANGELEGT > '01.01.2009' UNION ALL SELECT BETREFF FROM (SELECT BETREFF AS ANGELEGT, "
         "BETREFF FROM AKT) k WHERE ANGELEGT = 'Brief'",
         {"'meier '", "'Brief'"}},
        {"a correlated reference finds the outer table",
         "SELECT a.NAME FROM AD a WHERE EXISTS (SELECT 1 FROM AKT WHERE AKT.AD_DSN = a.DSN AND a.ANGELEGT > '01.01.2009')",
         {"'meier '"}},
        {"a view's computed column has no known type: refused", "SELECT NAME FROM V_AD WHERE OFFEN > '01.01.2009'", {},
         kText},
        {"a CASE of Null and a date is a date",
         "SELECT NAME FROM (SELECT NAME, CASE WHEN ANZAHL > 3 THEN NULL ELSE ANGELEGT END AS X FROM AD) d WHERE X < "
         "'01.01.2009'",
         {"'Müller'"}},
        {"@@ROWCOUNT is an int: the text is read as an int and fails",
         "SELECT NAME FROM (SELECT NAME, @@ROWCOUNT AS X FROM AD) d WHERE X < '01.01.2009'",
         {},
         kConvert,
         "Conversion failed when converting the varchar value '01.01.2009' to data type int."},
        {"a computed column the rewrite cannot type: refused",
         "SELECT NAME FROM (SELECT NAME, @@SPID AS X FROM AD) d WHERE X < '01.01.2009'",
         {},
         kText},
    });
    // A computed date of a derived table comes back as a date.
    auto cur = con_->query("SELECT d.F FROM (SELECT DATEADD(day, 1, ANGELEGT) AS F FROM AD) d");
    ASSERT_EQ(cur->columns().size(), 1u);
    EXPECT_EQ(cur->columns()[0].adoType, adotype::kDBTimeStamp);
}

TEST_F(ServerAnswers, ConversionStylesBothWays) {
    expectAnswers({
        {"CAST from dd.mm.yyyy", "SELECT CAST('01.06.2025' AS datetime)", {"'2025-06-01 00:00:00'"}},
        {"CAST of yyyy-mm-dd hh:mi:ss to datetime is year-day-month",
         "SELECT CAST('2025-06-01 10:00:00' AS datetime)",
         {"'2025-01-06 10:00:00'"}},
        {"... but to date it is ISO", "SELECT CAST('2025-06-01' AS date)", {"'2025-06-01 00:00:00'"}},
        {"style 100 in", "SELECT CONVERT(datetime, 'Jun  1 2025 10:11AM', 100)", {"'2025-06-01 10:11:00'"}},
        {"style 101 in: mm/dd/yyyy", "SELECT CONVERT(datetime, '06/01/2025', 101)", {"'2025-06-01 00:00:00'"}},
        {"style 103 in: dd/mm/yyyy", "SELECT CONVERT(datetime, '01/06/2025', 103)", {"'2025-06-01 00:00:00'"}},
        {"style 104 in", "SELECT CONVERT(datetime, '01.06.2025', 104)", {"'2025-06-01 00:00:00'"}},
        {"style 105 in", "SELECT CONVERT(datetime, '01-06-2025', 105)", {"'2025-06-01 00:00:00'"}},
        {"style 108 in: a time is on 1900-01-01", "SELECT CONVERT(datetime, '10:11:12', 108)", {"'1900-01-01 10:11:12'"}},
        {"style 112 in", "SELECT CONVERT(datetime, '20250601', 112)", {"'2025-06-01 00:00:00'"}},
        {"style 120 in is year-month-day", "SELECT CONVERT(datetime, '2025-06-01 10:11:12', 120)", {"'2025-06-01 10:11:12'"}},
        {"style 121 in, milliseconds to 1/300 s",
         "SELECT CONVERT(datetime, '2025-06-01 10:11:12.345', 121)",
         {"'2025-06-01 10:11:12.347'"}},
        {"style 126 in", "SELECT CONVERT(datetime, '2025-06-01T10:11:12.5', 126)", {"'2025-06-01 10:11:12.500'"}},
        {"styles out: 0 (German month), 100, 101, 103, 104, 105",
         "SELECT CONVERT(varchar(30), ANGELEGT, 0), CONVERT(varchar(30), ANGELEGT, 100), CONVERT(varchar(10), "
         "ANGELEGT, 101), CONVERT(varchar(10), ANGELEGT, 103), CONVERT(varchar(10), ANGELEGT, 104), "
         "CONVERT(varchar(10), ANGELEGT, 105) FROM AD WHERE ANZAHL = 3",
         {"'Dez 18 2008  2:05PM'|'Dez 18 2008  2:05PM'|'12/18/2008'|'18/12/2008'|'18.12.2008'|'18-12-2008'"}},
        {"styles out: 108, 112, 120, 121, 126, 4 (two-digit year)",
         "SELECT CONVERT(varchar(8), ANGELEGT, 108), CONVERT(varchar(8), ANGELEGT, 112), CONVERT(varchar(19), "
         "ANGELEGT, 120), CONVERT(varchar(23), ANGELEGT, 121), CONVERT(varchar(30), ANGELEGT, 126), "
         "CONVERT(varchar(8), ANGELEGT, 4) FROM AD WHERE ANZAHL = 3",
         {"'14:05:09'|'20081218'|'2008-12-18 14:05:09'|'2008-12-18 14:05:09.000'|'2008-12-18T14:05:09'|'18.12.08'"}},
        {"CAST of a date to text is style 0", "SELECT CAST(ANGELEGT AS varchar(20)) FROM AD WHERE ANZAHL = 3",
         {"'Dez 18 2008  2:05PM'"}},
        {"a style the server does not have", "SELECT CONVERT(varchar(30), ANGELEGT, 99) FROM AD WHERE ANZAHL = 3", {},
         kText},
        {"milliseconds round to .000, .003, .007 and on to the next day",
         "SELECT CAST('2025-06-01T10:00:00.001' AS datetime), CAST('2025-06-01T10:00:00.002' AS datetime), "
         "CAST('2025-06-01T10:00:00.005' AS datetime), CAST('2025-06-01T23:59:59.999' AS datetime)",
         {"'2025-06-01 10:00:00'|'2025-06-01 10:00:00.003'|'2025-06-01 10:00:00.007'|'2025-06-02 00:00:00'"}},
        {"a date as a number of days since 1900",
         "SELECT CAST(ANGELEGT AS float), CAST(ANGELEGT AS int), CAST(39812 AS datetime) FROM AD WHERE ANZAHL = 7",
         {"39813|39813|'2009-01-01 00:00:00'"}},
        {"CAST of text that is no date", "SELECT CAST('01.13.2025' AS datetime)", {}, kConvert, kDateRange},
        {"CAST to date of text that is no date", "SELECT CAST('2025-13-01' AS date)", {}, kConvert, kBadDate},
    });
}

// A datetime that meets a text implicitly is written as CONVERT(varchar, datetime) writes it.
TEST_F(ServerAnswers, DatesTurnedIntoTextImplicitly) {
    expectAnswers({
        {"CONCAT writes a datetime in style 0", "SELECT CONCAT('am ', ANGELEGT, '.') FROM AD WHERE ANZAHL = 3",
         {"'am Dez 18 2008  2:05PM.'"}},
        {"... as CONVERT without a style does",
         "SELECT CASE WHEN CONCAT(ANGELEGT, '') = CONVERT(varchar(30), ANGELEGT) THEN 1 ELSE 0 END FROM AD WHERE "
         "ANZAHL = 3",
         {"1"}},
        {"a date is yyyy-mm-dd", "SELECT CONCAT('x', CAST(ANGELEGT AS date)) FROM AD WHERE ANZAHL = 3", {"'x2008-12-18'"}},
        {"text + an explicit conversion", "SELECT 'am ' + CONVERT(varchar(11), ANGELEGT) FROM AD WHERE ANZAHL = 3",
         {"'am Dez 18 2008'"}},
        {"text functions take the style-0 text", "SELECT LEFT(ANGELEGT, 6), LEN(ANGELEGT) FROM AD WHERE ANZAHL = 3",
         {"'Dez 18'|19"}},
        {"LIKE matches the style-0 text", "SELECT NAME FROM AD WHERE ANGELEGT LIKE 'Dez%2008%'", {"'Müller'"}},
    });
}

// + and - with a text: every number type and datetime outrank varchar, so the text is converted
// to the other operand's type; two texts join.
TEST_F(ServerAnswers, TextInArithmeticTakesTheOtherType) {
    expectAnswers({
        {"text + int is int", "SELECT '20240101' + 1, 1 + '2', '2' - 1", {"20240102|3|1"}},
        {"texts join first, then meet the int", "SELECT '1' + '2' + 3", {"15"}},
        {"a converted text joins", "SELECT CAST(12 AS varchar(5)) + 'x'", {"'12x'"}},
        {"text that is no int", "SELECT '1.5' + 1", {}, kConvert,
         "Conversion failed when converting the varchar value '1.5' to data type int."},
        {"... nor a number", "SELECT 'abc' - 1", {}, kConvert},
        {"text + decimal takes the decimal's scale", "SELECT '1.55' + 1.0", {"2.6"}},
        {"... and its precision", "SELECT '9.999' + 9.99", {}, kText,
         "Arithmetic overflow error converting varchar to data type numeric."},
        {"text + float", "SELECT '1e2' + 1.5E0", {"101.5"}},
        {"text + a datetime literal counts days from 1900-01-01",
         "SELECT '02.01.1900' + {ts '2009-01-02 10:00:00'}",
         {"'2009-01-03 10:00:00'"}},
        {"a text column + a datetime reads the text as a datetime (dmy)",
         "UPDATE AD SET FIRMA = '02.01.1900 12:00' WHERE ANZAHL = 3 SELECT ANGELEGT + FIRMA, ANGELEGT - FIRMA, FIRMA + "
         "ANGELEGT FROM AD WHERE ANZAHL = 3",
         {"'2008-12-20 02:05:09'|'2008-12-17 02:05:09'|'2008-12-20 02:05:09'"}},
        {"... and refuses text that is no date", "SELECT ANGELEGT + FIRMA FROM AD WHERE ANZAHL = 7", {}, kConvert,
         kBadDate},
    });
}

TEST_F(ServerAnswers, DateFunctionsOfAGermanLogin) {
    expectAnswers({
        {"DATEFIRST 1: Monday is weekday 1", "SELECT DATEPART(weekday, '2024-03-04'), DATEPART(dw, '2024-03-10')", {"1|7"}},
        {"DATEPART(week) counts weeks from Monday",
         "SELECT DATEPART(week, '2024-01-07'), DATEPART(week, '2024-01-08')",
         {"1|2"}},
        {"ISO weeks", "SELECT DATEPART(iso_week, '2021-01-01'), DATEPART(isowk, '2024-12-30')", {"53|1"}},
        {"DATEDIFF(week) counts Sundays whatever DATEFIRST says",
         "SELECT DATEDIFF(week, '2024-01-06', '2024-01-07'), DATEDIFF(week, '2024-01-07', '2024-01-08')",
         {"1|0"}},
        {"German names", "SELECT DATENAME(month, '2024-03-04'), DATENAME(weekday, '2024-03-04'), DATENAME(year, "
                         "'2024-03-04')",
         {"'März'|'Montag'|'2024'"}},
        {"EOMONTH", "SELECT EOMONTH('2024-02-10'), EOMONTH('2024-01-31', 1)", {"'2024-02-29 00:00:00'|'2024-02-29 00:00:00'"}},
        {"ISDATE under dmy", "SELECT ISDATE('29.02.2024'), ISDATE('31.02.2024'), ISDATE('abc'), ISDATE(NULL)", {"1|0|0|0"}},
        {"ISDATE of a date column", "SELECT ISDATE(ANGELEGT) FROM AD WHERE ANZAHL = 7", {"1"}},
        {"session variables", "SELECT @@DATEFIRST, @@LANGUAGE", {"1|'Deutsch'"}},
        {"DATEADD reads its literal as datetime (dmy)",
         "SELECT DATEADD(day, 1, '31.12.2008 10:00')",
         {"'2009-01-01 10:00:00'"}},
        {"... so yyyy-mm-dd is year-day-month there",
         "SELECT DATEADD(day, 1, '2008-12-31 10:00:00')",
         {},
         kConvert,
         kDateRange},
        {"DATEADD of milliseconds keeps them", "SELECT DATEADD(ms, 10, '2025-06-01T10:00:00')",
         {"'2025-06-01 10:00:00.010'"}},
        {"a datetime less days, less a date, less a datetime",
         "SELECT ANGELEGT - 1, ANGELEGT - '02.01.1900', ANGELEGT - ANGELEGT, ANGELEGT + '02.01.1900 12:00' FROM AD "
         "WHERE ANZAHL = 3",
         {"'2008-12-17 14:05:09'|'2008-12-17 14:05:09'|'1900-01-01 00:00:00'|'2008-12-20 02:05:09'"}},
        {"DATEPART(millisecond)", "SELECT DATEPART(ms, CAST('2025-06-01T10:00:00.123' AS datetime))", {"123"}},
    });
}

TEST_F(ServerAnswers, LiteralsCompareAsColumnsDo) {
    expectAnswers({
        {"= ignores case and trailing blanks", "SELECT CASE WHEN 'abc' = 'ABC  ' THEN 1 ELSE 0 END", {"1"}},
        {"NULLIF compares in the collation", "SELECT NULLIF('a', 'A'), NULLIF('a', 'b')", {"Null|'a'"}},
        {"COUNT(DISTINCT) of literals",
         "SELECT COUNT(DISTINCT x) FROM (SELECT 'a' AS x UNION ALL SELECT 'A' UNION ALL SELECT 'a ') t",
         {"1"}},
        {"GROUP BY of literals",
         "SELECT COUNT(*) FROM (SELECT 'x' AS v UNION ALL SELECT 'X') t GROUP BY v",
         {"2"}},
        {"a literal alias stays an alias", "SELECT 1 AS 'eins', 2 'zwei'", {"1|2"}},
        {"IN without case", "SELECT CASE WHEN 'B' IN ('a', 'b') THEN 1 ELSE 0 END", {"1"}},
        {"ß is ss, accents count",
         "SELECT CASE WHEN 'Straße' = 'STRASSE' THEN 1 ELSE 0 END, CASE WHEN 'Strase' = 'Straße' THEN 1 ELSE 0 END, "
         "CASE WHEN 'Müller' = 'Muller' THEN 1 ELSE 0 END",
         {"1|0|0"}},
        {"DISTINCT, GROUP BY and UNION merge ß and ss",
         "SELECT COUNT(DISTINCT x), (SELECT COUNT(*) FROM (SELECT 'Maße' AS y UNION SELECT 'MASSE') u) "
         "FROM (SELECT 'Straße' AS x UNION ALL SELECT 'Strasse' UNION ALL SELECT 'STRASSE ') t",
         {"1|1"}},
    });
}

TEST_F(ServerAnswers, Functions) {
    expectAnswers({
        {"ISNUMERIC counts money and float forms",
         "SELECT ISNUMERIC('12,5'), ISNUMERIC('1e5'), ISNUMERIC('$'), ISNUMERIC('abc'), ISNUMERIC(''), ISNUMERIC(NULL)",
         {"1|1|1|0|0|0"}},
        {"PATINDEX", "SELECT PATINDEX('%ab%', 'xxABc'), PATINDEX('x%', 'yx'), PATINDEX('%[0-9]%', 'abc7')", {"3|0|4"}},
        {"STUFF", "SELECT STUFF('abcdef', 2, 3, 'XY'), STUFF('abc', 5, 1, 'x')", {"'aXYef'|Null"}},
        {"REVERSE", "SELECT REVERSE('Äpfel')", {"'lefpÄ'"}},
        {"STR right-aligns and rounds, stars when too long",
         "SELECT STR(123.456, 8, 2), STR(2.5), STR(12345678901)",
         {"'  123.46'|'         3'|'**********'"}},
        {"CONCAT takes Null as empty", "SELECT CONCAT('a', NULL, 1)", {"'a1'"}},
        {"NCHAR", "SELECT NCHAR(228)", {"'ä'"}},
        {"ROUND to the left of the point", "SELECT ROUND(748.58, -1), ROUND(748, -1), ROUND(-745, -1)", {"750|750|-750"}},
        {"ROUND with truncation", "SELECT ROUND(748.58, 1), ROUND(748.58, 0, 1)", {"748.6|748"}},
        {"ROUND half away from zero on decimals", "SELECT ROUND(2.675, 2)", {"2.68"}},
    });
}

TEST_F(ServerAnswers, ErrorsWhereTheServerRaisesThem) {
    expectAnswers({
        {"division by zero (ANSI_WARNINGS, ARITHABORT)", "SELECT 1 / 0", {}, kText, "Divide by zero error encountered."},
        {"modulo by zero", "SELECT 5 % (2 - 2)", {}, kText, "Divide by zero error encountered."},
        {"division by a zero column value", "SELECT 10 / (ANZAHL - 3) FROM AD WHERE ANZAHL = 3", {}, kText},
        {"division otherwise unchanged", "SELECT 7 / 2, 7 % 3, 7.0 / 2", {"3|1|3.5"}},
        {"'1.0' is no int", "SELECT CASE WHEN 1 = '1.0' THEN 1 END", {}, kConvert,
         "Conversion failed when converting the varchar value '1.0' to data type int."},
        {"a text compared with an int column", "SELECT NAME FROM AD WHERE ANZAHL = 'drei'", {}, kConvert},
        {"SUM of a bit column", "SELECT SUM(AKTIV) FROM AD", {}, kText, "Operand data type bit is invalid for sum operator."},
        {"a CAST that overflows a decimal", "SELECT CAST(1234.5 AS decimal(5,2))", {}, kText},
        {"int arithmetic stays in 32 bits", "SELECT 2147483647 + 1", {}, kText,
         "Arithmetic overflow error converting expression to data type int."},
        {"... also for products", "SELECT ANZAHL * 1000000000 FROM AD WHERE ANZAHL = 3", {}, kText},
        {"a literal beyond int is numeric", "SELECT 2147483648 + 1", {"2147483649"}},
        {"a datetime plus a text that is no date", "SELECT ANGELEGT + 'abc' FROM AD", {}, kConvert, kBadDate},
        {"functions of the engine the server has not are refused", "SELECT substr('abc', 1, 1)", {}, kText,
         "'substr' is not a recognized built-in function name."},
        {"LOG is natural, or to the base given", "SELECT LOG(1), LOG(8, 2), ROUND(LOG(10), 4)", {"0|3|2.3026"}},
        {"MIN and MAX of bit", "SELECT MAX(AKTIV) FROM AD", {}, kText, "Operand data type bit is invalid for max operator."},
        {"& | ^ take no text", "SELECT FIRMA & 'x' FROM AD", {}, kText,
         "The data types nvarchar and varchar are incompatible in the '&' operator."},
        {"... on either side", "SELECT 1 | NAME FROM AD", {}, kText,
         "The data types int and varchar are incompatible in the '|' operator."},
        {"... integers they take", "SELECT 6 & 3, 6 | ANZAHL FROM AD WHERE ANZAHL = 3", {"2|7"}},
        {"MAX takes one argument", "SELECT MAX(1, 2)", {}, kText, "The max function requires 1 argument(s)."},
    });
}

TEST_F(ServerAnswers, NumbersAreTypedAsOnTheServer) {
    expectAnswers({
        {"decimal literals are exact", "SELECT CASE WHEN 0.1 + 0.2 = 0.3 THEN 1 ELSE 0 END, 0.1 + 0.2", {"1|0.3"}},
        {"10 < '9' converts the literal to int", "SELECT CASE WHEN 10 < '9' THEN 1 ELSE 0 END", {"0"}},
        {"integer arithmetic stays integer", "SELECT 7 / 2 * 2", {"6"}},
        {"a decimal quotient has six places", "SELECT 1.0 / 3, 2.50 * 1.5", {"0.333333|3.75"}},
        {"money keeps four places", "SELECT CAST(1.23456 AS money)", {"1.2346"}},
    });
    // AVG of an int column is an int, truncated.
    open()->execute("INSERT INTO AD (DSN, NAME, ANZAHL) VALUES ('{00000000-0000-0000-0000-000000000004}', 'x', 4)");
    EXPECT_EQ(rows(*open(), "SELECT AVG(ANZAHL), AVG(ANZAHL) + 1 FROM AD"), std::vector<std::string>{"4|5"});
}

constexpr const char* kIntOverflow = "Arithmetic overflow error converting expression to data type int.";
constexpr const char* kBigintOverflow = "Arithmetic overflow error converting expression to data type bigint.";
constexpr const char* kDigits =
    "The decimal value needs more than 15 significant digits, which the embedded database does not hold exactly.";

TEST_F(ServerAnswers, IntegerArithmeticOverflows) {
    expectAnswers({
        {"bigint beyond 64 bits", "SELECT CAST(9223372036854775807 AS bigint) + 1", {}, kText, kBigintOverflow},
        {"bigint products", "SELECT CAST(4294967296 AS bigint) * CAST(4294967296 AS bigint)", {}, kText, kBigintOverflow},
        {"... and bigint less the smallest", "SELECT CAST(-1 AS bigint) - CAST(9223372036854775807 AS bigint) - 2", {},
         kText, kBigintOverflow},
        {"bigint within range", "SELECT CAST(4294967296 AS bigint) * 2 - 1", {"8589934591"}},
        {"each int step is checked, not only the result", "SELECT 2147483647 + 1 - 1", {}, kText, kIntOverflow},
        {"an int product before a quotient", "SELECT ANZAHL * 1000000000 / 1000 FROM AD WHERE ANZAHL = 3", {}, kText,
         kIntOverflow},
        {"an int product inside a decimal sum", "SELECT ANZAHL * 1000000000 + 0.5 FROM AD WHERE ANZAHL = 3", {}, kText,
         kIntOverflow},
        {"the smallest int divided by -1", "SELECT (-2147483647 - 1) / -1", {}, kText, kIntOverflow},
        {"SUM of int is int",
         "UPDATE AD SET ANZAHL = 2147483000 WHERE ANZAHL IS NOT NULL SELECT SUM(ANZAHL) FROM AD",
         {},
         kText,
         kIntOverflow},
        {"... also as a window", "SELECT SUM(ANZAHL) OVER () FROM AD", {}, kText, kIntOverflow},
        {"SUM of bigint holds it", "SELECT SUM(CAST(ANZAHL AS bigint)) FROM AD", {"4294966000"}},
        {"SUM of bigint beyond 64 bits", "SELECT SUM(CAST(ANZAHL AS bigint) * CAST(4294967296 AS bigint)) FROM AD", {}, kText,
         kBigintOverflow},
    });
}

constexpr const char* kNumericOverflow = "Arithmetic overflow error converting expression to data type numeric.";
constexpr const char* kInvalidFloat = "An invalid floating point operation occurred.";

// Every operation keeps its operands' type and fails where the value leaves it; functions fail
// outside their domain.
TEST_F(ServerAnswers, OverflowsAndInvalidOperands) {
    open()->execute("CREATE TABLE KLEIN (T tinyint, S smallint, I int, B bigint)");
    open()->execute("INSERT INTO KLEIN VALUES (200, 32767, -2147483648, CAST(-9223372036854775807 AS bigint) - 1)");
    expectAnswers({
        {"tinyint + tinyint is tinyint", "SELECT T + T FROM KLEIN", {}, kText,
         "Arithmetic overflow error converting expression to data type tinyint."},
        {"... below zero too", "SELECT T - CAST(201 AS tinyint) FROM KLEIN", {}, kText,
         "Arithmetic overflow error converting expression to data type tinyint."},
        {"smallint * smallint is smallint", "SELECT S * CAST(2 AS smallint) FROM KLEIN", {}, kText,
         "Arithmetic overflow error converting expression to data type smallint."},
        {"tinyint with smallint is smallint", "SELECT T + S FROM KLEIN", {}, kText,
         "Arithmetic overflow error converting expression to data type smallint."},
        {"an int operand makes it int", "SELECT T + 100, S + 1, T * T FROM KLEIN WHERE T + 55 = 255", {}, kText,
         "Arithmetic overflow error converting expression to data type tinyint."},
        {"within range", "SELECT T + 100, S + 1, T - CAST(200 AS tinyint), S - T FROM KLEIN", {"300|32768|0|32567"}},
        {"-x of the smallest int", "SELECT -I FROM KLEIN", {}, kText, kIntOverflow},
        {"-x of the smallest bigint", "SELECT 1 + -B FROM KLEIN", {}, kText, kBigintOverflow},
        {"ABS of the smallest int", "SELECT ABS(I) FROM KLEIN", {}, kText, kIntOverflow},
        {"ABS of the smallest bigint", "SELECT ABS(B) FROM KLEIN", {}, kText, kBigintOverflow},
        {"-x and ABS otherwise", "SELECT -(I + 1), ABS(I + 1), ABS(-2.5), -S FROM KLEIN",
         {"2147483647|2147483647|2.5|-32767"}},
        {"ROUND of a decimal past its precision", "SELECT ROUND(748.58, -3)", {}, kText, kNumericOverflow},
        {"... within it", "SELECT ROUND(748.58, -2), ROUND(748.58, 1), ROUND(1748.58, -3)", {"700|748.6|2000"}},
        {"ROUND of an int past int", "SELECT ROUND(2147483647, -1)", {}, kText, kIntOverflow},
        {"SQRT of a negative", "SELECT SQRT(-1)", {}, kText, kInvalidFloat},
        {"ASIN and ACOS beyond 1", "SELECT ASIN(2)", {}, kText, kInvalidFloat},
        {"... ACOS", "SELECT ACOS(-1.5)", {}, kText, kInvalidFloat},
        {"LOG10 of zero", "SELECT LOG10(0)", {}, kText, kInvalidFloat},
        {"LOG of zero and of a negative", "SELECT LOG(0)", {}, kText, kInvalidFloat},
        {"... LOG(-1)", "SELECT LOG(-1)", {}, kText, kInvalidFloat},
        {"... to the base 1", "SELECT LOG(10, 1)", {}, kText, kInvalidFloat},
        {"EXP beyond float", "SELECT EXP(1000)", {}, kText,
         "Arithmetic overflow error converting expression to data type float."},
        {"in their domains", "SELECT SQRT(16), ASIN(0), LOG10(1000), EXP(0)", {"4|0|3|1"}},
        {"two texts do not multiply", "SELECT '2' * '3'", {}, kText,
         "Operand data type varchar is invalid for multiply operator."},
        {"... divide", "SELECT NAME / 'x' FROM AD", {}, kText, "Operand data type varchar is invalid for divide operator."},
        {"... take a remainder", "SELECT '7' % '2'", {}, kText, "Operand data type varchar is invalid for modulo operator."},
        {"... subtract", "SELECT 'b' - 'a'", {}, kText, "Operand data type varchar is invalid for subtract operator."},
        {"a text with a number takes the number's type", "SELECT '2' * 3, 7 / '2'", {"6|3"}},
        {"POWER is in the type of its first argument", "SELECT POWER(2, -2), POWER(2.0, -2), POWER(2, 10), POWER(2e0, -2)",
         {"0|0.3|1024|0.25"}},
        {"POWER of an int past int", "SELECT POWER(2, 31)", {}, kText, kIntOverflow},
        {"POWER of a negative to a fraction", "SELECT POWER(-8.0, 0.5)", {}, kText, kInvalidFloat},
    });
}

// - (Negative) of a tinyint is a smallint, since a tinyint has no negative values; the sign binds
// less tightly than * / %, so -a * b negates the tinyint product a * b.
TEST_F(ServerAnswers, NegatedTinyintIsSmallint) {
    open()->execute("CREATE TABLE WINZIG (T tinyint, U tinyint)");
    open()->execute("INSERT INTO WINZIG VALUES (200, 100)");
    constexpr const char* kTinyint = "Arithmetic overflow error converting expression to data type tinyint.";
    constexpr const char* kSmallint = "Arithmetic overflow error converting expression to data type smallint.";
    expectAnswers({
        {"-x below zero, and with a tinyint added, stays in smallint",
         "SELECT -T, -T + U, U + -T, -CAST(0 AS tinyint), -(T - U), -T * 200 FROM WINZIG",
         {"-200|-100|-100|0|-100|-40000"}},
        {"-a * b: the product is a tinyint first", "SELECT -T * CAST(2 AS tinyint) FROM WINZIG", {}, kText, kTinyint},
        {"... within it", "SELECT -U * CAST(2 AS tinyint), -U / CAST(3 AS tinyint) FROM WINZIG", {"-200|-33"}},
        {"a smallint step past its range", "SELECT -T - CAST(32600 AS smallint) FROM WINZIG", {}, kText, kSmallint},
        {"... and past it in a product", "SELECT -T * CAST(200 AS smallint) FROM WINZIG", {}, kText, kSmallint},
    });
}

// DATALENGTH counts the bytes of the server type; an empty text is a zero number.
TEST_F(ServerAnswers, ByteLengthsOfServerTypes) {
    expectAnswers({
        {"varchar: a byte a character in the code page; nvarchar two; char(n) n",
         "SELECT DATALENGTH(NAME), DATALENGTH(FIRMA), DATALENGTH(a.KUERZEL) FROM AD a WHERE ANZAHL = 3", {"6|20|4"}},
        {"fixed sizes of numbers, dates, GUIDs",
         "SELECT DATALENGTH(ANZAHL), DATALENGTH(AKTIV), DATALENGTH(BETRAG), DATALENGTH(WERT), DATALENGTH(ANGELEGT), "
         "DATALENGTH(DSN), DATALENGTH(1.5), DATALENGTH(CAST(1 AS bigint)) FROM AD WHERE ANZAHL = 3",
         {"4|1|8|8|8|16|5|8"}},
        {"literals: trailing blanks count, N'' is two bytes a UTF-16 unit",
         "SELECT DATALENGTH('abc '), DATALENGTH(N'äb'), DATALENGTH(N'\xF0\x9F\x98\x80'), DATALENGTH(''), DATALENGTH(NULL)",
         {"4|4|4|0|Null"}},
        {"conversions give their type", "SELECT DATALENGTH(CAST('ab' AS nvarchar(10))), DATALENGTH(CAST(N'ab' AS varchar(10)))",
         {"4|2"}},
        {"computed code-page texts", "SELECT DATALENGTH(UPPER(NAME) + 'x') FROM AD WHERE ANZAHL = 3", {"7"}},
        {"a computed Unicode text is refused", "SELECT DATALENGTH(UPPER(FIRMA)) FROM AD", {}, kText},
        {"'' is 0 as an integer or float",
         "SELECT CAST('' AS int), CAST(' ' AS bigint), CAST('' AS smallint), CAST('' AS tinyint), CAST('' AS float), 1 + ''",
         {"0|0|0|0|0|1"}},
        {"... but no decimal", "SELECT CAST('' AS decimal(5,2))", {}, kConvert},
    });
}

// ISNULL takes its first argument's type, NULLIF compares as = does, COALESCE wants a value.
TEST_F(ServerAnswers, NullFunctionsTypeAsTheServer) {
    expectAnswers({
        {"ISNULL cuts the replacement to the first argument's length",
         "SELECT ISNULL(CAST(NULL AS varchar(2)), 'abcdef'), ISNULL(KUERZEL, 'abcdef') FROM AD WHERE NAME = 'Zander'",
         {"'ab'|'abcd'"}},
        {"... and converts it to its type", "SELECT ISNULL(CAST(NULL AS int), 2.7), ISNULL(ANZAHL, 2.7) + 1 FROM AD WHERE NAME = 'Zander'",
         {"2|3"}},
        {"... failing where the server fails", "SELECT ISNULL(ANZAHL, 'x') FROM AD WHERE NAME = 'Zander'", {}, kConvert},
        {"... and unchanged when the first is a value", "SELECT ISNULL(ANZAHL, 'x'), ISNULL(NAME, 1) FROM AD WHERE ANZAHL = 3",
         {"3|'Müller'"}},
        {"NULLIF converts the text as = does", "SELECT NULLIF(1, '1'), NULLIF('2', 1), NULLIF(ANZAHL, '3') FROM AD WHERE ANZAHL = 3",
         {"Null|2|Null"}},
        {"COALESCE of Null constants only", "SELECT COALESCE(NULL, NULL)", {}, kText,
         "At least one of the arguments to COALESCE must be an expression that is not the NULL constant."},
        {"... one typed Null is enough", "SELECT COALESCE(NULL, CAST(NULL AS int), 4)", {"4"}},
    });
}

TEST_F(ServerAnswers, DecimalsAreExactOrRefused) {
    expectAnswers({
        {"quotients are truncated to their scale; decimal(38,10) / decimal(38,10) has six places",
         "SELECT 2.0 / 3, CAST(1.67574 AS decimal(38,10)) / CAST(10000 AS decimal(38,10)), 1.67574 / 10000",
         {"0.666666|0.000167|0.000167574"}},
        {"a constant beyond int takes part as a decimal", "SELECT CAST(4294967296 AS bigint) * 4294967296", {}, kText,
         kDigits},
        {"each step has its own scale: 1.0/3 is 0.333333 before it is tripled", "SELECT 1.0 / 3 * 3", {"0.999999"}},
        {"products and sums are exact",
         "SELECT CASE WHEN 0.1 * 3 = 0.3 AND 1.1 * 1.1 = 1.21 AND 0.3 - 0.1 = 0.2 THEN 1 ELSE 0 END",
         {"1"}},
        {"money products round to four places, quotients truncate",
         "SELECT CAST(18.4172 AS money) * CAST(1.1562 AS money), CAST(1 AS money) / CAST(18.4172 AS money)",
         {"21.294|0.0542"}},
        {"trailing zeros are no digits", "SELECT 1.50000000000000000000 * 2", {"3"}},
        {"a quotient with twenty places is refused (the server gives all twenty)",
         "SELECT CAST(1 AS decimal(18,2)) / CAST(3 AS decimal(18,2))",
         {},
         kText,
         kDigits},
        {"... unless it ends sooner", "SELECT CAST(1 AS decimal(18,2)) / CAST(4 AS decimal(18,2))", {"0.25"}},
        {"a sum that needs seventeen digits", "SELECT CAST(1000000000000 AS money) + CAST(0.0001 AS money)", {}, kText,
         kDigits},
        {"a constant of sixteen digits", "SELECT 0.1234567890123456", {}, kText},
        {"an integer constant beyond 64 bits", "SELECT 99999999999999999999", {}, kText},
        {"CAST of text keeps every digit or refuses",
         "SELECT CAST('0.125' AS decimal(5,2)), CAST('-0.125' AS money)",
         {"0.13|-0.125"}},
        {"... sixteen digits of text", "SELECT CAST('12345678901234567.5' AS decimal(20,1))", {}, kText, kDigits},
        {"remainders of decimals keep the dividend's sign", "SELECT 10.5 % 3, -7.5 % 2", {"1.5|-1.5"}},
        {"a long chain of sums", "SELECT CASE WHEN 0.1+0.1+0.1+0.1+0.1+0.1+0.1+0.1+0.1+0.1 = 1 THEN 1 ELSE 0 END", {"1"}},
        {"division by zero of decimals", "SELECT 1.5 / (0.5 - 0.5)", {}, kText, "Divide by zero error encountered."},
    });
}

// A number that becomes text, explicitly or implicitly, is written by its server type: a decimal
// with its type's scale, money with two places, a float in style 0; too short a text gives "*" for
// an integer and the server's overflow error for every other number.
TEST_F(ServerAnswers, NumbersAsText) {
    open()->execute("CREATE TABLE NT (WERT decimal(8,2), BETRAG money, F float, N int)");
    open()->execute("INSERT INTO NT (WERT, BETRAG, F, N) VALUES (1.5, 4.5, 1234567, 3), (-0.25, 1234.5, 0.5, 4)");
    open()->execute("CREATE VIEW NTV AS SELECT WERT * 2 AS W2 FROM NT");
    open()->execute("CREATE TABLE NT2 (T varchar(4), U varchar(20))");
    constexpr const char* kNumericShort = "Arithmetic overflow error converting numeric to data type varchar.";
    expectAnswers({
        {"a product of decimal(5,2) is decimal(11,4) and keeps four places",
         "SELECT CAST(CAST(1.50 AS decimal(5,2)) * CAST(2 AS decimal(5,2)) AS varchar(20))",
         {"'3.0000'"}},
        {"decimal literals and CONVERT without a length keep their scale; zero before the point",
         "SELECT CAST(1.50 AS varchar(10)), CONVERT(varchar, CAST(-0.5 AS decimal(6,3))), CAST(2.0 * 3 AS char(5)), "
         "CAST(CAST(7 AS decimal(4,1)) / 2 AS nvarchar(20))",
         {"'1.50'|'-0.500'|'6.0  '|'3.500000'"}},
        {"money has two places in style 0, commas in style 1, four places in style 2 (126 as 2)",
         "SELECT CAST(CAST(4.5 AS money) AS varchar(10)), CONVERT(varchar(20), CAST(1234567.891 AS money), 1), "
         "CONVERT(varchar(20), CAST(1234567.891 AS money), 2), CONVERT(varchar(20), CAST(-1234.567 AS money), 0), "
         "CONVERT(varchar(20), CAST(-999.5 AS money), 1), CONVERT(varchar(20), CAST(2 AS money), 126)",
         {"'4.50'|'1,234,567.89'|'1234567.8910'|'-1234.57'|'-999.50'|'2.0000'"}},
        {"float style 0: six significant digits, exponent of three digits below 1e-4 and from 1e6",
         "SELECT CAST(123456789E0 AS varchar(20)), CAST(123456E0 AS varchar), CAST(1234567E0 AS varchar), "
         "CAST(0.5E0 AS varchar), CAST(0.0001E0 AS varchar), CAST(0.00001E0 AS varchar), CAST(-2.5E-20 AS varchar), "
         "CAST(1E100 AS varchar)",
         {"'1.23457e+008'|'123456'|'1.23457e+006'|'0.5'|'0.0001'|'1e-005'|'-2.5e-020'|'1e+100'"}},
        {"float styles 1 and 2: eight and sixteen digits, always with an exponent; real as float",
         "SELECT CONVERT(varchar(30), 1.5E0, 1), CONVERT(varchar(30), 1.5E0, 2), CAST(CAST(0.1 AS real) AS varchar)",
         {"'1.5000000e+000'|'1.500000000000000e+000'|'0.1'"}},
        {"an integer in too short a char or varchar is *", "SELECT CAST(123456 AS varchar(3)), CAST(-12 AS char(2))",
         {"'*'|'* '"}},
        {"char without a length is char(30)", "SELECT LEN(CAST(5 AS char) + '|'), CONVERT(nchar, 1.5) + '|'",
         {"31|'1.5                           |'"}},
        {"... and in too short an nvarchar an error", "SELECT CAST(123456 AS nvarchar(3))", {}, kText,
         "Arithmetic overflow error converting expression to data type nvarchar."},
        {"a decimal in too short a varchar", "SELECT CAST(12.5 AS varchar(3))", {}, kText, kNumericShort},
        {"... also where only its places do not fit", "SELECT CAST(CAST(1 AS decimal(5,2)) AS varchar(3))", {}, kText,
         kNumericShort},
        {"money in too short a varchar", "SELECT CAST(CAST(12.5 AS money) AS varchar(4))", {}, kText,
         "Arithmetic overflow error converting expression to data type varchar."},
        {"a float in too short a varchar", "SELECT CAST(123456E0 AS varchar(3))", {}, kText,
         "Arithmetic overflow error for type varchar, value = 123456.000000."},
        {"a style money or float does not have is style 0",
         "SELECT CONVERT(varchar(20), CAST(1 AS money), 5), CONVERT(varchar(20), 1234567E0, 7)",
         {"'1.00'|'1.23457e+006'"}},
        {"float style 3 (seventeen digits) is refused", "SELECT CONVERT(varchar(30), 0.1E0, 3)", {}, kText},
        {"CONCAT writes each number by its type",
         "SELECT CONCAT('x', CAST(1.5 AS decimal(5,2))), CONCAT(1.50, '|', 2, '|', CAST(3 AS money), '|', 2.5E7)",
         {"'x1.50'|'1.50|2|3.00|2.5e+007'"}},
        {"text functions read a number as its text",
         "SELECT LEN(CAST(1.50 AS decimal(5,2))), LEFT(CAST(12.345 AS decimal(6,3)), 4), RIGHT(CAST(4 AS money), 3), "
         "REPLACE(CAST(1.5 AS decimal(4,2)), '.', ','), LEN(1234567E0), SUBSTRING(123456, 2, 3), "
         "CHARINDEX('.', CAST(10 AS decimal(5,1)))",
         {"4|'12.3'|'.00'|'1,50'|12|'234'|3"}},
        {"columns as text: CONCAT, LIKE and text functions",
         "SELECT CONCAT(WERT, '/', BETRAG, '/', F, '/', N), LEN(WERT) FROM NT WHERE WERT LIKE '%.50'",
         {"'1.50/4.50/1.23457e+006/3'|4"}},
        {"... a negative decimal and money beyond a thousand (no commas in style 0)",
         "SELECT CONCAT(WERT, ';', BETRAG, ';', F) FROM NT WHERE N = 4",
         {"'-0.25;1234.50;0.5'"}},
        {"text + an explicit conversion joins", "SELECT 'a' + CAST(1.5 AS varchar(10)), 'Summe: ' + CONVERT(varchar(10), "
         "CAST(4.5 AS money))",
         {"'a1.5'|'Summe: 4.50'"}},
        {"text + a decimal converts the text to the decimal", "SELECT 'x' + CAST(1.5 AS decimal(5,2))", {}, kConvert,
         "Error converting data type varchar to numeric."},
        {"text that is no number to decimal, float and money",
         "SELECT CAST('' AS decimal(5,2))", {}, kConvert, "Error converting data type varchar to numeric."},
        {"... float", "SELECT CAST('abc' AS float)", {}, kConvert, "Error converting data type varchar to float."},
        {"... money", "SELECT CAST('abc' AS money)", {}, kConvert,
         "Cannot convert a char value to money. The char value has incorrect syntax."},
        {"an empty text is money 0", "SELECT CAST('' AS money)", {"0"}},
        {"a sub-query gives its column's type", "SELECT CONCAT('x', (SELECT MAX(WERT) FROM NT)), LEN((SELECT MIN(BETRAG) FROM NT))",
         {"'x1.50'|4"}},
        {"session values have their types", "SELECT CONCAT(@@DATEFIRST, '/', @@LANGUAGE)", {"'1/Deutsch'"}},
        {"window functions count in bigint", "SELECT CONCAT('Nr. ', ROW_NUMBER() OVER (ORDER BY N)) FROM NT ORDER BY N",
         {"'Nr. 1'", "'Nr. 2'"}},
        {"LIKE converts a computed number too", "SELECT COUNT(*) FROM NT WHERE WERT * 2 LIKE '3.00' AND N LIKE '3'", {"1"}},
        {"QUOTENAME of a number", "SELECT QUOTENAME(CAST(2 AS decimal(3,1)))", {"'[2.0]'"}},
        {"a number whose type the rewrite cannot tell is refused, naming the construct",
         "SELECT CONCAT('x', W2) FROM NTV", {}, kText},
        {"... in CAST as well", "SELECT CAST(W2 AS varchar(10)) FROM NTV", {}, kText},
    });
    // A number stored in a text column is converted to the column's type: AD.FIRMA is a varchar.
    expectAnswers({
        {"UPDATE .. SET writes a decimal with its scale, money with two places",
         "UPDATE AD SET FIRMA = CAST(1.5 AS decimal(6,3)) WHERE ANZAHL = 3 UPDATE AD SET FIRMA = CAST(2 AS money) "
         "WHERE ANZAHL = 7 SELECT FIRMA FROM AD WHERE ANZAHL IS NOT NULL ORDER BY FIRMA",
         {"'1.500'", "'2.00'"}},
        {"INSERT .. VALUES too", "INSERT INTO NT2 (T, U) VALUES (2.50, 1E7) SELECT T, U FROM NT2", {"'2.50'|'1e+007'"}},
        {"INSERT .. SELECT too, and {fn CONCAT}",
         "INSERT INTO NT2 (U, T) SELECT {fn CONCAT(BETRAG, '')}, WERT FROM NT WHERE N = 3 SELECT T, U FROM NT2 WHERE "
         "T = '1.50'",
         {"'1.50'|'4.50'"}},
        {"a decimal too long for the column fails", "INSERT INTO NT2 (T, U) VALUES (12.345, 'd')", {}, kText,
         "Arithmetic overflow error converting numeric to data type varchar."},
        {"an integer too long for the column is *", "INSERT INTO NT2 (T, U) VALUES (12345, 5) SELECT T FROM NT2 WHERE U = '5'", {"'*'"}},
    });
}

// A decimal or floating-point value stored in an integer column loses its fraction as CAST cuts
// it (towards zero); one beyond the column's type is an overflow, not a stored fraction.
TEST_F(ServerAnswers, NumbersStoredInIntegerColumnsAreCutAsCastCutsThem) {
    expectAnswers({
        {"UPDATE .. SET of a decimal and a float",
         "UPDATE AD SET ANZAHL = 2.5 WHERE ANZAHL = 3 UPDATE AD SET ANZAHL = CAST(-7.9 AS float) WHERE ANZAHL = 7 "
         "SELECT ANZAHL FROM AD WHERE ANZAHL IS NOT NULL ORDER BY ANZAHL",
         {"-7", "2"}},
        {"... and of a computed decimal", "UPDATE AD SET ANZAHL = ANZAHL / 2.0 SELECT ANZAHL FROM AD WHERE ANZAHL "
         "IS NOT NULL ORDER BY ANZAHL", {"-3", "1"}},
        {"INSERT .. VALUES",
         "INSERT INTO AD (DSN, NAME, ANZAHL) VALUES ('{00000000-0000-0000-0000-000000000009}', 'y', 7.9) "
         "SELECT ANZAHL FROM AD WHERE NAME = 'y'",
         {"7"}},
        {"INSERT .. SELECT of a real",
         "INSERT INTO AD (DSN, NAME, ANZAHL) SELECT '{00000000-0000-0000-0000-00000000000A}', 'z', CAST(2.5 AS real) "
         "SELECT ANZAHL FROM AD WHERE NAME = 'z'",
         {"2"}},
        {"a value beyond int", "UPDATE AD SET ANZAHL = 3000000000.5", {}, kConvert,
         "Arithmetic overflow error converting expression to data type int."},
    });
}

TEST_F(ServerAnswers, SumAndAverageOfDecimals) {
    open()->execute("CREATE TABLE ZAHLEN (WERT decimal(18,2), BETRAG money, N int)");
    open()->execute(
        "INSERT INTO ZAHLEN (WERT, BETRAG, N) VALUES (0.1, 0.1, 1), (0.1, 0.1, 1), (0.1, 0.1, 1), (0.1, 0.1, 1), "
        "(0.1, 0.1, 1), (0.1, 0.1, 1), (0.1, 0.1, 1), (0.1, 0.1, 1), (0.1, 0.1, 1), (0.1, 0.1, 1), (1, 1, 2), "
        "(2, 2, 2), (2, 2, 2)");
    expectAnswers({
        {"SUM adds exactly: ten times 0.1 is 1",
         "SELECT CASE WHEN SUM(WERT) = 1 AND SUM(BETRAG) = 1 THEN 1 ELSE 0 END FROM ZAHLEN WHERE N = 1",
         {"1"}},
        {"... also as a window", "SELECT DISTINCT SUM(WERT) OVER (PARTITION BY N) FROM ZAHLEN WHERE N = 1", {"1"}},
        {"AVG of decimal(18,2) has six places, truncated; AVG of money four",
         "SELECT AVG(WERT), AVG(BETRAG) FROM ZAHLEN WHERE N = 2",
         {"1.666666|1.6666"}},
        {"AVG of distinct values", "SELECT AVG(DISTINCT WERT) FROM ZAHLEN WHERE N = 2", {"1.5"}},
    });
    auto con = open();  // opened after the table was made, so that its schema knows the table
    auto cur = con->query("SELECT AVG(WERT), AVG(BETRAG), SUM(WERT), SUM(BETRAG), WERT * 2, BETRAG * 2 FROM ZAHLEN GROUP BY WERT, BETRAG");
    const std::vector<int> expected = {adotype::kNumeric, adotype::kCurrency, adotype::kNumeric,
                                       adotype::kCurrency, adotype::kNumeric, adotype::kCurrency};
    ASSERT_EQ(cur->columns().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(cur->columns()[i].adoType, expected[i]) << i;
    EXPECT_EQ(cur->columns()[0].scale, 6);
}

// AD after the fixture's insert: ANZAHL 3 (Müller), 7 (meier), Null (Zander), 3 (x).
TEST_F(ServerAnswers, TopWithTies) {
    open()->execute("INSERT INTO AD (DSN, NAME, ANZAHL) VALUES ('{00000000-0000-0000-0000-000000000004}', 'x', 3)");
    expectAnswers({
        {"the rows that tie with the last one come too", "SELECT TOP 2 WITH TIES ANZAHL FROM AD ORDER BY ANZAHL DESC",
         {"7", "3", "3"}},
        {"no tie, no extra row", "SELECT TOP 1 WITH TIES ANZAHL FROM AD ORDER BY ANZAHL DESC", {"7"}},
        {"Nulls tie with each other, first in ascending order",
         "SELECT TOP (1) WITH TIES NAME FROM AD ORDER BY ANZAHL",
         {"'Zander'"}},
        {"PERCENT WITH TIES: 40 percent of 4 rows is 2, and the tie",
         "SELECT TOP 40 PERCENT WITH TIES ANZAHL FROM AD ORDER BY ANZAHL DESC",
         {"7", "3", "3"}},
        {"in a derived table, with a WHERE clause",
         "SELECT COUNT(*) FROM (SELECT TOP 1 WITH TIES a.NAME FROM AD a WHERE a.ANZAHL < 5 ORDER BY a.ANZAHL) t",
         {"2"}},
        {"grouped", "SELECT TOP 1 WITH TIES ANZAHL, COUNT(*) FROM AD GROUP BY ANZAHL ORDER BY COUNT(*) DESC", {"3|2"}},
        {"WITH TIES needs an ORDER BY", "SELECT TOP 1 WITH TIES NAME FROM AD", {}, kText,
         "The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause."},
        {"ORDER BY a position is refused", "SELECT TOP 1 WITH TIES NAME, ANZAHL FROM AD ORDER BY 2", {}, kText},
        {"ORDER BY an alias is refused", "SELECT TOP 1 WITH TIES NAME AS ANZAHL FROM AD ORDER BY ANZAHL", {}, kText},
    });
}

// Values come back with the type the server's provider reports.
TEST_F(ServerAnswers, ComputedColumnsCarryTheServerType) {
    auto cur = con_->query(
        "SELECT GETDATE(), DATEADD(day, 1, ANGELEGT), MAX(ANGELEGT), CONVERT(datetime, '01.06.2025', 104), "
        "CAST(ANGELEGT AS date), CAST(1 AS bit), EOMONTH(ANGELEGT), CAST(2 AS money), 1.50, "
        "ISNULL(ANGELEGT, GETDATE()) AS d, CASE WHEN 1 = 1 THEN ANGELEGT END FROM AD GROUP BY ANGELEGT");
    const std::vector<int> expected = {adotype::kDBTimeStamp, adotype::kDBTimeStamp, adotype::kDBTimeStamp,
                                       adotype::kDBTimeStamp, adotype::kDBDate,      adotype::kBoolean,
                                       adotype::kDBDate,      adotype::kCurrency,    adotype::kNumeric,
                                       adotype::kDBTimeStamp, adotype::kDBTimeStamp};
    ASSERT_EQ(cur->columns().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(cur->columns()[i].adoType, expected[i]) << i;
}

// A field is named as the statement wrote its alias or column, letters beyond ASCII included (the
// engine sees such names upper-cased); a column of `*` by its declared name.
TEST_F(ServerAnswers, FieldsAreNamedAsWritten) {
    auto cur = con_->query(
        "SELECT FIRMA AS [Straße], NAME AS Größe, Währung, v.währung AS 'Maß', Öl = ANZAHL, NAME, "
        "NAME AS \"Ärger\" FROM AD a INNER JOIN Verträge v ON v.AD_DSN = a.DSN ORDER BY größe");
    std::vector<std::string> names;
    for (const ColumnInfo& c : cur->columns()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Straße", "Größe", "Währung", "Maß", "Öl", "NAME", "Ärger"}));
    auto star = con_->query("SELECT * FROM STD");
    ASSERT_EQ(star->columns().size(), 2u);
    EXPECT_EQ(star->columns()[1].name, "WÄHRUNG");
    auto grouped = con_->query("SELECT x.Größe FROM (SELECT NAME AS Größe FROM AD) x UNION SELECT 'y' AS Übrig");
    EXPECT_EQ(grouped->columns()[0].name, "Größe");
    expectAnswers({
        {"alias = expression names the item, also where the alias is a column's name",
         "SELECT NAME = FIRMA, 'x' = ANGELEGT, N = CASE WHEN ANZAHL > 1 THEN 1 ELSE 0 END FROM AD WHERE ANZAHL = 3",
         {"'Äpfel GmbH'|'2008-12-18 14:05:09'|1"}},
    });
}

// A sub-query used as a value must give at most one row (error 512); none gives Null.
TEST_F(ServerAnswers, SubqueriesUsedAsValues) {
    constexpr const char* k512 =
        "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= "
        "or when the subquery is used as an expression.";
    expectAnswers({
        {"in the select list", "SELECT (SELECT NAME FROM AD WHERE ANZAHL IS NOT NULL)", {}, kText, k512},
        {"in a comparison", "SELECT NAME FROM AD WHERE NAME = (SELECT NAME FROM AD)", {}, kText, k512},
        {"as a function's argument, correlated",
         "SELECT ISNULL((SELECT k.BETREFF FROM AKT k WHERE k.AD_DSN = a.DSN), '-') FROM AD a", {}, kText, k512},
        {"one row, and none, are values",
         "SELECT a.NAME, (SELECT k.BETREFF b FROM AKT k WHERE k.AD_DSN = a.DSN), (SELECT NAME FROM AD WHERE 1 = 0) "
         "FROM AD a WHERE a.ANZAHL = 3",
         {"'Müller'|'Anruf'|Null"}},
        {"an aggregate gives one row", "SELECT (SELECT COUNT(*) FROM AKT), (SELECT MAX(NAME) FROM AD)", {"3|'Zander'"}},
        {"IN and EXISTS take many rows",
         "SELECT COUNT(*) FROM AD WHERE DSN IN (SELECT AD_DSN FROM AKT) AND EXISTS (SELECT DSN FROM AKT)", {"2"}},
        {"a derived table takes many rows", "SELECT COUNT(*) FROM (SELECT NAME FROM AD) x", {"3"}},
    });
}

// Every form of a sub-query used as a value fails with 512 on a second row, wherever it stands.
TEST_F(ServerAnswers, ScalarSubqueriesOfEveryForm) {
    constexpr const char* k512 =
        "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= "
        "or when the subquery is used as an expression.";
    // AKT: Anruf for Müller, Brief and Besuch for meier.
    const std::vector<std::pair<const char*, std::string>> manyRows = {
        {"GROUP BY", "(SELECT COUNT(*) FROM AKT GROUP BY AD_DSN)"},
        {"GROUP BY with HAVING", "(SELECT AD_DSN FROM AKT GROUP BY AD_DSN HAVING COUNT(*) > 0)"},
        {"DISTINCT", "(SELECT DISTINCT AD_DSN FROM AKT)"},
        {"TOP 2", "(SELECT TOP 2 BETREFF FROM AKT ORDER BY BETREFF)"},
        {"TOP (n) PERCENT", "(SELECT TOP (100) PERCENT BETREFF FROM AKT)"},
        {"UNION", "(SELECT 'a' UNION SELECT 'b')"},
        {"UNION ALL of equal rows", "(SELECT 1 UNION ALL SELECT 1)"},
        {"a window", "(SELECT ROW_NUMBER() OVER (ORDER BY BETREFF) FROM AKT)"},
        {"a plain one in parentheses", "((SELECT BETREFF FROM AKT))"},
    };
    const std::vector<std::pair<const char*, std::string>> places = {
        {"in the select list", "SELECT #"},
        {"left of a comparison", "SELECT COUNT(*) FROM AD WHERE # = 1"},
        {"right of a comparison after AND", "SELECT COUNT(*) FROM AD WHERE 1 = 1 AND 0 < #"},
        {"in a CASE branch", "SELECT CASE WHEN ANZAHL > 1 THEN # END FROM AD"},
        {"as a function's argument", "SELECT LEN(#) FROM AD"},
        {"between", "SELECT COUNT(*) FROM AD WHERE ANZAHL BETWEEN 1 AND #"},
        {"in SET of UPDATE", "UPDATE AD SET NAME = # WHERE ANZAHL = 3"},
        {"in VALUES", "INSERT INTO DELLOG (TABELLE) VALUES (#)"},
        {"left of IS NULL", "SELECT COUNT(*) FROM AD WHERE # IS NULL"},
        {"an item of an IN list", "SELECT COUNT(*) FROM AD WHERE NAME IN ('x', #)"},
        {"the one item of an IN list in its own parentheses", "SELECT COUNT(*) FROM AD WHERE NAME IN (#)"},
    };
    std::vector<ServerCase> cases;
    std::vector<std::string> traces;
    traces.reserve(manyRows.size() * places.size());
    for (const auto& [form, sub] : manyRows)
        for (const auto& [place, sql] : places) {
            traces.push_back(std::string(form) + ", " + place);
            std::string q = sql;
            q.replace(q.find('#'), 1, sub);
            cases.push_back({traces.back().c_str(), q, {}, kText, k512});
        }
    expectAnswers(cases);
    expectAnswers({
        {"one group, one distinct value, TOP 1, a UNION that merges: values",
         "SELECT (SELECT COUNT(*) FROM AKT WHERE BETREFF LIKE 'B%' GROUP BY AD_DSN), "
         "(SELECT DISTINCT AD_DSN FROM AKT WHERE BETREFF LIKE 'B%') , (SELECT TOP 1 BETREFF FROM AKT ORDER BY BETREFF "
         "DESC), (SELECT 'a' UNION SELECT 'a'), (SELECT TOP 2 1 FROM AKT GROUP BY AD_DSN HAVING COUNT(*) = 2)",
         {"2|'{00000000-0000-0000-0000-000000000002}'|'Brief'|'a'|1"}},
        {"no row is Null, correlated forms too",
         "SELECT a.NAME, (SELECT DISTINCT k.AD_DSN FROM AKT k WHERE k.AD_DSN = a.DSN), "
         "(SELECT COUNT(*) FROM AKT k WHERE k.AD_DSN = a.DSN GROUP BY k.AD_DSN) FROM AD a ORDER BY a.NAME",
         {"'meier '|'{00000000-0000-0000-0000-000000000002}'|2", "'Müller'|'{00000000-0000-0000-0000-000000000001}'|1",
          "'Zander'|Null|Null"}},
        {"a correlated group of two rows fails",
         "SELECT (SELECT k.BETREFF FROM AKT k WHERE k.AD_DSN = a.DSN GROUP BY k.BETREFF) FROM AD a", {}, kText, k512},
        {"IN, EXISTS and derived tables still take many rows",
         "SELECT COUNT(*) FROM AD WHERE DSN IN (SELECT DISTINCT AD_DSN FROM AKT UNION SELECT AD_DSN FROM AKT) AND "
         "EXISTS (SELECT TOP 2 DSN FROM AKT) AND (SELECT COUNT(*) FROM (SELECT DISTINCT BETREFF FROM AKT) x) = 3",
         {"2"}},
    });
}

// x op ALL / ANY / SOME (sub-query): the comparison of each row, with the collation and
// conversions of op, in three-valued logic (T true, F false, U unknown).
TEST_F(ServerAnswers, QuantifiedComparisons) {
    auto tri = [](const std::string& p) {
        return "CASE WHEN " + p + " THEN 'T' WHEN NOT (" + p + ") THEN 'F' ELSE 'U' END";
    };
    auto all = [&](std::initializer_list<std::string> ps) {
        std::string sql = "SELECT ";
        for (const std::string& p : ps) sql += (sql.size() > 7 ? ", " : "") + tri(p);
        return sql;
    };
    // ANZAHL: 3 (Müller), 7 (meier), Null (Zander).
    expectAnswers({
        {"ALL: true without rows, false on a false row despite Nulls, unknown on a Null, else true",
         all({"1 > ALL (SELECT ANZAHL FROM AD WHERE 1 = 0)", "5 > ALL (SELECT ANZAHL FROM AD)",
              "8 > ALL (SELECT ANZAHL FROM AD)", "8 > ALL (SELECT ANZAHL FROM AD WHERE ANZAHL IS NOT NULL)",
              "NULL > ALL (SELECT ANZAHL FROM AD WHERE 1 = 0)", "NULL > ALL (SELECT 1)"}),
         {"'T'|'F'|'U'|'T'|'T'|'U'"}},
        {"ANY and SOME: false without rows, true on a true row despite Nulls, unknown on a Null, else false",
         all({"5 = ANY (SELECT ANZAHL FROM AD WHERE 1 = 0)", "7 = ANY (SELECT ANZAHL FROM AD)",
              "5 = SOME (SELECT ANZAHL FROM AD)", "5 = ANY (SELECT ANZAHL FROM AD WHERE ANZAHL IS NOT NULL)",
              "3 <> SOME (SELECT ANZAHL FROM AD WHERE ANZAHL IS NOT NULL)", "3 !> ALL (SELECT 3 UNION SELECT 4)"}),
         {"'F'|'T'|'U'|'F'|'T'|'T'"}},
        {"the collation of = : case and trailing blanks ignored, accents count, ß is ss",
         all({"'MÜLLER' = ANY (SELECT NAME FROM AD)", "'Muller' = ANY (SELECT NAME FROM AD WHERE ANZAHL > 0)",
              "'meier' = ALL (SELECT NAME FROM AD WHERE ANZAHL = 7)", "'Strasse' = SOME (SELECT 'Straße')"}),
         {"'T'|'F'|'T'|'T'"}},
        {"text against a date column is read day first, as by =",
         all({"'02.01.2009' = ANY (SELECT ANGELEGT FROM AD)", "'18.12.2008 14:05:09' <= ALL (SELECT ANGELEGT FROM AD "
                                                               "WHERE ANGELEGT IS NOT NULL)"}),
         {"'T'|'T'"}},
        {"in WHERE, correlated, and with the column named in every way",
         "SELECT a.NAME FROM AD a WHERE 'Brief' = ANY (SELECT k.BETREFF FROM AKT k WHERE k.AD_DSN = a.DSN) AND "
         "a.ANZAHL >= ALL (SELECT n = ANZAHL FROM AD WHERE ANZAHL > 0) AND a.ANZAHL > SOME (SELECT ANZAHL AS n FROM AD) "
         "AND NOT a.ANZAHL + 1 < ALL (SELECT TOP 1 ANZAHL x FROM AD ORDER BY ANZAHL DESC)",
         {"'meier '"}},
        {"a sub-query of two columns", "SELECT 1 WHERE 1 = ANY (SELECT ANZAHL, NAME FROM AD)", {}, kText,
         "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."},
        {"ALL of a list is no T-SQL", "SELECT 1 WHERE 1 = ALL (1, 2)", {}, kText},
        {"left operands that nest comparisons with ALL do not grow the text without end",
         [] {
             std::string sql = "SELECT 1 WHERE 1";
             for (int i = 0; i < 30; ++i) sql += " = ALL (SELECT 1)";
             return sql;
         }(),
         {}, kText, "Too many comparisons with ALL, ANY or SOME in one command."},
    });
}

// LIKE and PATINDEX under Latin1_General_CI_AS on varchar: the collation's order for ranges,
// trailing blanks of the text ignored (not those of the pattern, and not with an nvarchar operand),
// ß as ss; where ß meets a wildcard or set, refused.
TEST_F(ServerAnswers, LikeUnderTheCollation) {
    auto like = [](const char* text, const char* pattern) {
        return std::string("CASE WHEN ") + text + " LIKE " + pattern + " THEN 1 ELSE 0 END";
    };
    auto row = [&](std::initializer_list<std::pair<const char*, const char*>> pairs) {
        std::string sql = "SELECT ";
        for (const auto& [t, p] : pairs) sql += (sql.size() > 7 ? ", " : "") + like(t, p);
        return sql;
    };
    const std::string kUndecided =
        "The embedded database cannot tell how the server matches the ß in this LIKE pattern against a wildcard, a "
        "set, or a % between its two s; write ss or ß in the pattern where the text has it.";
    const std::string kUndecidedPatindex = "The embedded database cannot tell how the server matches the ß in this "
        "PATINDEX pattern against a wildcard, a set, or a % between its two s; write ss or ß in the pattern where the "
        "text has it.";
    expectAnswers({
        {"a range is the collation's order: ä and Ä sort between a and b, é after e",
         row({{"'ä'", "'[a-z]'"}, {"'Ä'", "'[a-c]'"}, {"'é'", "'[a-e]'"}, {"'é'", "'[a-f]'"}, {"'ö'", "'[^a-n]'"},
              {"'Ö'", "'[^o-z]'"}, {"'b'", "'[z-a]'"}}),
         {"1|1|0|1|1|0|0"}},
        {"a range's ends count without case, sets compare without case and with accents",
         row({{"'A'", "'[a-a]'"}, {"'Z'", "'[a-z]'"}, {"'A'", "'[b-z]'"}, {"'ü'", "'[U]'"}, {"'Ü'", "'[ü]'"},
              {"'x'", "'[^ä]'"}}),
         {"1|1|0|0|1|1"}},
        {"trailing blanks of the text are ignored, of the pattern not",
         row({{"'abc '", "'abc'"}, {"'abc'", "'abc '"}, {"'a '", "'a_'"}, {"'a  '", "'a%'"}, {"'a  '", "'%a'"},
              {"'a '", "'a '"}, {"' '", "''"}, {"'ab '", "'%b_'"}}),
         {"1|0|1|1|1|1|1|1"}},
        {"with an nvarchar operand trailing blanks count",
         row({{"'abc '", "N'abc'"}, {"N'abc '", "'abc'"}, {"'abc'", "N'abc'"}, {"'abc '", "N'%c'"}}),
         {"0|0|1|0"}},
        {"... and so with an nvarchar column (FIRMA), not with a varchar one (NAME 'meier ')",
         "UPDATE AD SET FIRMA = 'Birnen AG ' WHERE ANZAHL = 7 SELECT SUM(CASE WHEN NAME LIKE 'meier' THEN 1 ELSE 0 "
         "END), SUM(CASE WHEN FIRMA LIKE 'Birnen AG' THEN 1 ELSE 0 END), SUM(CASE WHEN FIRMA LIKE 'Birnen AG%' THEN 1 "
         "ELSE 0 END) FROM AD",
         {"1|0|1"}},
        {"ß is ss in the text and in the pattern, as for =",
         row({{"'Straße'", "'Strasse'"}, {"'Strasse'", "'Straße'"}, {"'Straße'", "'Stra%e'"},
              {"'STRASSE'", "'%straße%'"}, {"'Hauptstraße 5'", "'%strasse%'"}, {"'Maß'", "'%ss'"},
              {"'Maße'", "'Ma[s]e'"}, {"'Straße 5'", "'%[0-9]'"}, {"'Strasse'", "'Straße_'"}}),
         {"1|1|1|1|1|1|0|1|0"}},
        {"PATINDEX follows the same rules",
         "SELECT PATINDEX('%[a-c]%', 'xyä'), PATINDEX('%strasse%', 'Hauptstraße'), PATINDEX('%e%', 'Maße'), "
         "PATINDEX('%b', 'ab  ')",
         {"3|6|4|2"}},
        {"_ against ß is not known", "SELECT " + like("'Straße'", "'Stra_e'"), {}, kText, kUndecided.c_str()},
        {"a set against ß is not known", "SELECT " + like("'ß'", "'[a-z]'"), {}, kText, kUndecided.c_str()},
        {"a % between the two s of ß is not known", "SELECT " + like("'Straße'", "'Stras%'"), {}, kText,
         kUndecided.c_str()},
        {"... nor in PATINDEX", "SELECT PATINDEX('%s%', 'Maß')", {}, kText, kUndecidedPatindex.c_str()},
    });
}

// Functions the server has and the engine lacks.
TEST_F(ServerAnswers, BuildingAndPickingFunctions) {
    expectAnswers({
        {"QUOTENAME doubles the closing quote; an unknown quote gives Null",
         "SELECT QUOTENAME('a]b'), QUOTENAME('x', '\"'), QUOTENAME('x', '('), QUOTENAME('x', 'a')",
         {"'[a]]b]'|'\"x\"'|'(x)'|Null"}},
        {"ASCII of the first character in the code page",
         "SELECT ASCII('A'), ASCII('ä'), ASCII('€'), ASCII(''), ASCII(NULL)", {"65|228|128|Null|Null"}},
        {"CHAR in the code page, Null past 255", "SELECT CHAR(65), CHAR(228), CHAR(128), CHAR(256), CHAR(-1)",
         {"'A'|'ä'|'€'|Null|Null"}},
        {"CHOOSE: Null outside the list", "SELECT CHOOSE(2, 'a', 'b', 'c'), CHOOSE(4, 'a', 'b'), CHOOSE(0, 'a')",
         {"'b'|Null|Null"}},
        {"the FROMPARTS builders",
         "SELECT DATEFROMPARTS(2024, 2, 29), DATETIMEFROMPARTS(2024, 2, 29, 13, 5, 9, 2), "
         "SMALLDATETIMEFROMPARTS(2024, 2, 29, 13, 5), DATEFROMPARTS(2024, NULL, 1)",
         {"'2024-02-29 00:00:00'|'2024-02-29 13:05:09.003'|'2024-02-29 13:05:00'|Null"}},
        {"parts that make no date", "SELECT DATEFROMPARTS(2023, 2, 29)", {}, kConvert,
         "Cannot construct data type date, some of the arguments have values which are not valid."},
        {"... nor a datetime", "SELECT DATETIMEFROMPARTS(1600, 1, 1, 0, 0, 0, 0)", {}, kConvert},
    });
}

// text and ntext (NOTIZ, MEMO) compare only with IS NULL and LIKE on the server.
TEST_F(ServerAnswers, LargeTextColumnsAreNotCompared) {
    constexpr const char* kSorted =
        "The text, ntext, and image data types cannot be compared or sorted, except when using IS NULL or LIKE "
        "operator.";
    expectAnswers({
        {"=", "SELECT NAME FROM AD WHERE NOTIZ = 'x'", {}, kText,
         "The data types text and varchar are incompatible in the equal to operator."},
        {"... either side, ntext", "SELECT NAME FROM AD WHERE N'x' <> a.MEMO", {}, kText},
        {"IN", "SELECT NAME FROM AD WHERE NOTIZ IN ('a', 'b')", {}, kText},
        {"ORDER BY", "SELECT NAME FROM AD ORDER BY NAME, NOTIZ DESC", {}, kText, kSorted},
        {"GROUP BY", "SELECT COUNT(*) FROM AD GROUP BY MEMO", {}, kText, kSorted},
        {"DISTINCT", "SELECT DISTINCT NAME, NOTIZ FROM AD", {}, kText,
         "The text data type cannot be selected as DISTINCT because it is not comparable."},
        {"LEN", "SELECT LEN(NOTIZ) FROM AD", {}, kText, "Argument data type text is invalid for argument 1 of len function."},
        {"IS NULL, LIKE and DATALENGTH are fine",
         "SELECT COUNT(*) FROM AD WHERE NOTIZ IS NULL AND (MEMO LIKE '%x%' OR DATALENGTH(MEMO) IS NULL)", {"3"}},
        {"assignments are no comparisons (and read the old values)",
         "UPDATE AD SET NOTIZ = 'a', MEMO = NOTIZ WHERE NOTIZ IS NULL SELECT COUNT(*) FROM AD WHERE NOTIZ LIKE 'a' AND "
         "MEMO IS NULL",
         {"3"}},
    });
}

// UNION columns, CASE, IIF, COALESCE and CHOOSE take the type of highest precedence among their
// values (datetime > float > decimal > money > int > bit > uniqueidentifier > texts); the others
// are converted where they are returned. AD: ANZAHL 3 (Müller), 7 (meier), Null (Zander).
TEST_F(ServerAnswers, ResultTypeByPrecedence) {
    constexpr const char* k245 = "Conversion failed when converting the varchar value 'a' to data type int.";
    expectAnswers({
        {"a text and an int make an int column, sorted as numbers", "SELECT '10' UNION ALL SELECT 9 ORDER BY 1",
         {"9", "10"}},
        {"UNION compares as int: 1 and '1' are one row; INTERSECT too",
         "SELECT 1 UNION SELECT '1' UNION SELECT ' 1'", {"1"}},
        {"... INTERSECT", "SELECT 1 INTERSECT SELECT '01'", {"1"}},
        {"a sub-query as the first member's value, and a member in parentheses",
         "SELECT (SELECT '5') UNION SELECT 1 UNION (SELECT '7') ORDER BY 1", {"1", "5", "7"}},
        {"every member of a longer UNION is converted, the failing one with 245",
         "SELECT 2 UNION ALL SELECT '3' UNION ALL SELECT 'a'", {}, kConvert, k245},
        {"a column of a derived UNION is an int: a text compared with it is read as a number",
         "SELECT x FROM (SELECT '10' AS x UNION ALL SELECT 9) t WHERE x > '9'", {"10"}},
        {"a text member beside a datetime column is read as a date under dmy",
         "SELECT '01.02.2009' UNION SELECT ANGELEGT FROM AD WHERE ANZAHL = 3 ORDER BY 1",
         {"'2008-12-18 14:05:09'", "'2009-02-01 00:00:00'"}},
        {"... and fails as a date", "SELECT 'x' UNION SELECT ANGELEGT FROM AD", {}, kConvert, kBadDate},
        {"an int column and a decimal give a decimal; a float member makes every value a float",
         "SELECT ANZAHL FROM AD UNION SELECT CAST(1.5 AS decimal(5,2)) ORDER BY 1", {"Null", "1.5", "3", "7"}},
        {"CASE converts the branch it returns: a text branch not taken never fails, '5' is the int 5",
         "SELECT CASE WHEN 1=0 THEN 'a' ELSE 1 END, CASE WHEN 1=1 THEN '5' ELSE 1 END, "
         "CASE WHEN 1=1 THEN '5' ELSE 1 END + 1",
         {"1|5|6"}},
        {"CASE returning the text that is no int: 245", "SELECT CASE WHEN 1=1 THEN 'a' ELSE 1 END", {}, kConvert, k245},
        {"simple CASE, converting a column's type", "SELECT CASE ANZAHL WHEN 3 THEN 'a' ELSE ANZAHL END FROM AD", {},
         kConvert, k245},
        {"nested CASE: the inner one is an int, the outer a decimal",
         "SELECT CASE WHEN 1=1 THEN CASE WHEN 1=1 THEN '4' ELSE 1 END ELSE 2.5 END", {"4"}},
        {"COALESCE(NULL, '3', 2) is the int 3", "SELECT COALESCE(NULL, '3', 2)", {"3"}},
        {"IIF with a decimal is a decimal", "SELECT IIF(1=1, '2.5', 1.0), IIF(1=0, 'a', 2)", {"2.5|2"}},
        {"CHOOSE: the chosen value converted; out of the list Null; the index cut to an int",
         "SELECT CHOOSE(2, 'a', 1), CHOOSE(3, 'a', 1), CHOOSE(2.7, 'x', '4', 1), CHOOSE(NULL, 'a', 1)",
         {"1|Null|4|Null"}},
        {"CHOOSE of the text that is no int: 245", "SELECT CHOOSE(1, 'a', 1)", {}, kConvert, k245},
        {"CHOOSE evaluates only the value it chooses, as CASE does", "SELECT CHOOSE(1, 1, 1 / 0), CHOOSE(2, 1 / 0, 2)",
         {"1|2"}},
        {"an nvarchar value is named so", "SELECT CASE WHEN ANZAHL = 3 THEN FIRMA ELSE 0 END FROM AD", {}, kConvert,
         "Conversion failed when converting the nvarchar value 'Äpfel GmbH' to data type int."},
        {"a text with a float: 8114", "SELECT CASE WHEN 1=1 THEN 'a' ELSE WERT END FROM AD", {}, kConvert,
         "Error converting data type varchar to float."},
        {"a text with money: 235", "SELECT COALESCE('a', BETRAG) FROM AD", {}, kConvert,
         "Cannot convert a char value to money. The char value has incorrect syntax."},
        {"a text with a bit: 'true' is 1", "SELECT CAST(0 AS bit) UNION SELECT 'true' ORDER BY 1", {"0", "1"}},
        {"a key and a number do not convert: 206", "SELECT DSN FROM AD UNION SELECT 1", {}, kText,
         "Operand type clash: uniqueidentifier is incompatible with int"},
        {"texts among themselves keep their values",
         "SELECT CASE WHEN ANZAHL = 3 THEN NAME ELSE 'x' END, COALESCE(FIRMA, KUERZEL, 'y') FROM AD ORDER BY ANZAHL",
         {"'x'|'y'", "'Müller'|'Äpfel GmbH'", "'x'|'Birnen AG'"}},
        {"a window's value has its argument's type",
         "SELECT CASE WHEN ANZAHL > 3 THEN LAG(ANZAHL) OVER (ORDER BY ANZAHL) ELSE '0' END FROM AD ORDER BY ANZAHL",
         {"0", "0", "3"}},
        {"a parameter's type is not known beside another value: refused, even beside a text",
         "SELECT COALESCE(?, 'a')", {}, kText},
        {"... in a UNION", "SELECT 1 UNION SELECT ?", {}, kText},
    });
    // The reported type is the merged one, whatever the first member or first value.
    struct Expected {
        int adoType, precision = -1, scale = -1;
        int64_t size = -1;
    };
    auto check = [&](const std::string& sql, const std::vector<Expected>& expected) {
        SCOPED_TRACE(sql);
        auto cur = con_->query(sql);
        ASSERT_EQ(cur->columns().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const ColumnInfo& c = cur->columns()[i];
            EXPECT_EQ(c.adoType, expected[i].adoType) << i;
            if (expected[i].precision >= 0) {
                EXPECT_EQ(c.precision, expected[i].precision) << i;
            }
            if (expected[i].scale >= 0) {
                EXPECT_EQ(c.scale, expected[i].scale) << i;
            }
            if (expected[i].size >= 0) {
                EXPECT_EQ(c.definedSize, expected[i].size) << i;
            }
        }
    };
    check("SELECT ANZAHL, BETRAG, '1' FROM AD UNION SELECT CAST(1.5 AS decimal(5,2)), 2, 3",
          {{adotype::kNumeric, 12, 2}, {adotype::kCurrency}, {adotype::kInteger}});
    check("SELECT ANZAHL FROM AD UNION ALL SELECT WERT FROM AD", {{adotype::kDouble}});
    check("WITH c AS (SELECT ANZAHL FROM AD) SELECT ANZAHL FROM c UNION SELECT 1.5", {{adotype::kNumeric, 11, 1}});
    check("SELECT KUERZEL FROM AD UNION SELECT NAME FROM AD", {{adotype::kVarChar, -1, -1, 50}});
    check("SELECT CHOOSE(3, 'a', 1), IIF(1=1, '2.5', 1.0), COALESCE(NULL, ANZAHL, WERT), "
          "CASE WHEN 1=1 THEN 1 ELSE 2.5 END, CASE WHEN 1=0 THEN ANGELEGT ELSE '01.02.2009' END FROM AD",
          {{adotype::kInteger}, {adotype::kNumeric, 2, 1}, {adotype::kDouble}, {adotype::kNumeric, 11, 1},
           {adotype::kDBTimeStamp}});
}

// TOP belongs to the member it is written in; the ORDER BY after the last member sorts the whole.
// AD.ANZAHL: 3 (Müller), 7 (meier), Null (Zander).
TEST_F(ServerAnswers, TopOfEachMemberOfAUnion) {
    expectAnswers({
        {"TOP of the last member limits that member", "SELECT 1 UNION SELECT TOP 1 ANZAHL FROM AD WHERE ANZAHL > 5 ORDER BY 1",
         {"1", "7"}},
        {"TOP of both members", "SELECT TOP 1 NAME FROM AD UNION ALL SELECT TOP 1 NAME FROM AD ORDER BY NAME",
         {"'Müller'", "'Müller'"}},
        {"UNION ALL and EXCEPT members", "SELECT 0 UNION ALL SELECT TOP (2) ANZAHL FROM AD WHERE ANZAHL > 0 ORDER BY 1 DESC",
         {"7", "3", "0"}},
        {"... EXCEPT", "SELECT ANZAHL FROM AD WHERE ANZAHL > 0 EXCEPT SELECT TOP 1 ANZAHL FROM AD WHERE ANZAHL = 3",
         {"7"}},
        {"PERCENT in a later member is refused", "SELECT 1 UNION SELECT TOP 50 PERCENT ANZAHL FROM AD", {}, kText},
    });
}

// The server reports an expression without an alias unnamed, and its result type whatever the
// value of the first row.
TEST_F(ServerAnswers, UnnamedExpressionsAndTheirTypes) {
    auto cur = con_->query(
        "SELECT ANZAHL + 1, COUNT_BIG(*), CAST(1 AS bigint), -CAST(1 AS tinyint), CAST(2 AS tinyint), "
        "CAST(1 AS real), 1e0, ANZAHL AS [Größe] FROM AD GROUP BY ANZAHL");
    const std::vector<std::pair<std::string, int>> expected = {
        {"", adotype::kInteger},  {"", adotype::kBigInt},          {"", adotype::kBigInt},
        {"", adotype::kSmallInt}, {"", adotype::kUnsignedTinyInt}, {"", adotype::kSingle},
        {"", adotype::kDouble},   {"Größe", adotype::kInteger},
    };
    ASSERT_EQ(cur->columns().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cur->columns()[i].name, expected[i].first) << i;
        EXPECT_EQ(cur->columns()[i].adoType, expected[i].second) << i;
    }
}

// A text computed by a function or a CASE compares, groups, sorts and merges under the collation
// as a column does. AD.NAME: 'Müller', 'meier ', 'Zander'.
TEST_F(ServerAnswers, ComputedTextsUnderTheCollation) {
    expectAnswers({
        {"GROUP BY a function of a column: M and m are one group",
         "SELECT LEFT(NAME, 1) AS L, COUNT(*) FROM AD GROUP BY LEFT(NAME, 1) ORDER BY L", {"'M'|2", "'Z'|1"}},
        {"DISTINCT", "SELECT COUNT(*) FROM (SELECT DISTINCT UPPER(LEFT(NAME, 1)) AS x FROM AD) t", {"2"}},
        {"two computed texts compared", "SELECT COUNT(*) FROM AD WHERE LEFT(NAME, 1) = LOWER(LEFT(NAME, 1))", {"3"}},
        {"ORDER BY sorts without case: m before Z", "SELECT NAME FROM AD ORDER BY LOWER(LEFT(NAME, 2)) DESC",
         {"'Zander'", "'Müller'", "'meier '"}},
        {"a CASE of columns grouped", "SELECT COUNT(*) FROM (SELECT CASE WHEN 1 = 1 THEN UPPER(NAME) END AS x FROM AD "
         "UNION SELECT LOWER(NAME) FROM AD) t", {"3"}},
        {"texts joined by +, merged with their upper-case forms (one row has a Null KUERZEL)",
         "SELECT COUNT(*) FROM (SELECT DISTINCT x FROM (SELECT NAME + KUERZEL AS x FROM AD UNION ALL "
         "SELECT UPPER(NAME) + UPPER(KUERZEL) FROM AD) u) t", {"3"}},
        {"an explicit case-sensitive collation stays", "SELECT COUNT(*) FROM AD WHERE LEFT(NAME, 1) "
         "COLLATE Latin1_General_CS_AS = 'm'", {"1"}},
    });
}

TEST(ServerDateRead, FormsOfAGermanLogin) {
    using namespace sqlite;
    struct Case {
        const char* text;
        DateType type;
        int style;
        const char* stored;  // nullptr: refused
    };
    const Case cases[] = {
        {"18.12.2008", DateType::DateTime, 0, "2008-12-18 00:00:00"},
        {"18/12/2008 14:05", DateType::DateTime, 0, "2008-12-18 14:05:00"},
        {"12/18/2008", DateType::DateTime, 101, "2008-12-18 00:00:00"},
        {"2008-18-12", DateType::DateTime, 0, "2008-12-18 00:00:00"},  // datetime: year-day-month
        {"2008-12-18", DateType::Date, 0, "2008-12-18 00:00:00"},      // date: ISO
        {"2008-12-18", DateType::DateTime, 120, "2008-12-18 00:00:00"},
        {"081218", DateType::DateTime, 0, "2008-12-18 00:00:00"},
        {"18 Dezember 2008", DateType::DateTime, 0, "2008-12-18 00:00:00"},
        {"Mär 5 2024 2:05PM", DateType::DateTime, 100, "2024-03-05 14:05:00"},
        {"10:11:12:5", DateType::DateTime, 0, "1900-01-01 10:11:12.007"},  // ":5" is 5 ms
        {"2024-03-05T10:11:30", DateType::SmallDateTime, 0, "2024-03-05 10:12:00"},
        {"", DateType::DateTime, 0, "1900-01-01 00:00:00"},
        {"01.01.1700", DateType::DateTime, 0, nullptr},
        {"12:61", DateType::DateTime, 0, nullptr},
        {"1.2.3.4", DateType::DateTime, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DateResult r = readDate(c.text, c.type, c.style);
        if (!c.stored) {
            EXPECT_NE(r.status, DateRead::Ok);
            continue;
        }
        ASSERT_EQ(r.status, DateRead::Ok);
        EXPECT_EQ(storedDateText(r.value), c.stored);
    }
}

// A query of groups (GROUP BY, HAVING, or an aggregate of its own level) gives one row per group:
// a column that is neither grouped nor inside an aggregate is refused (8120, 8121, 8127) instead of
// being taken from an arbitrary row. AD: ANZAHL 3 (Müller), 7 (meier), Null (Zander); AKT holds one
// row of Müller's among its three.
TEST_F(ServerAnswers, UngroupedColumns) {
    auto msg = [](const char* column, const char* clause) {
        return std::string("Column '") + column + "' is invalid in the " + clause +
               " because it is not contained in either an aggregate function or the GROUP BY clause.";
    };
    const std::string nameInList = msg("AD.NAME", "select list"), anzahlInList = msg("AD.ANZAHL", "select list");
    const std::string having = msg("AD.ANZAHL", "HAVING clause"), order = msg("AD.ANZAHL", "ORDER BY clause");
    const std::string aliased = msg("a.NAME", "select list"), inner = msg("AKT.AD_DSN", "select list");
    expectAnswers({
        {"8120: an aggregate makes one group", "SELECT NAME, COUNT(*) FROM AD", {}, kText, nameInList.c_str()},
        {"8120: an expression of an ungrouped column", "SELECT ANZAHL / 2, SUM(ANZAHL) FROM AD", {}, kText,
         anzahlInList.c_str()},
        {"8121: HAVING", "SELECT NAME FROM AD GROUP BY NAME HAVING ANZAHL > 1", {}, kText, having.c_str()},
        {"8127: ORDER BY", "SELECT NAME FROM AD GROUP BY NAME ORDER BY ANZAHL", {}, kText, order.c_str()},
        {"8120 names the alias of the table", "SELECT a.NAME FROM AD a GROUP BY a.ANZAHL", {}, kText, aliased.c_str()},
        {"8120: 3 * ANZAHL / 2 is (3 * ANZAHL) / 2, no GROUP BY expression in it",
         "SELECT 3 * ANZAHL / 2 FROM AD GROUP BY ANZAHL / 2", {}, kText, anzahlInList.c_str()},
        {"8120: a window's argument is no aggregate's", "SELECT NAME, SUM(ANZAHL) OVER () FROM AD GROUP BY NAME", {},
         kText, anzahlInList.c_str()},
        {"8120: an aggregate in ORDER BY makes one group", "SELECT NAME FROM AD ORDER BY COUNT(*)", {}, kText,
         nameInList.c_str()},
        {"8120 inside a sub-query of its own",
         "SELECT COUNT(*) FROM AD WHERE DSN IN (SELECT AD_DSN FROM AKT GROUP BY BETREFF)", {}, kText, inner.c_str()},
        {"8120 in a join: grouped by the other table's column",
         "SELECT a.NAME, COUNT(*) FROM AD a JOIN AKT k ON k.AD_DSN = a.DSN GROUP BY k.AD_DSN", {}, kText,
         aliased.c_str()},
        {"SELECT * of a query of groups (refused: the columns are not named)", "SELECT * FROM AD GROUP BY NAME", {},
         kText},
        {"a GROUP BY expression, its alias in ORDER BY",
         "SELECT ANZAHL / 2 + 1 AS h, COUNT(*) FROM AD GROUP BY ANZAHL / 2 ORDER BY h", {"Null|1", "2|1", "4|1"}},
        {"the same column with and without its table's name, ORDER BY a position",
         "SELECT a.ANZAHL, MAX(NAME) FROM AD a GROUP BY ANZAHL ORDER BY 1 DESC",
         {"7|'meier '", "3|'Müller'", "Null|'Zander'"}},
        {"a grouped date part, CAST and CONVERT of a grouped column",
         "SELECT DATEPART(year, ANGELEGT), CAST(ANZAHL AS varchar(10)), CONVERT(int, ANZAHL) FROM AD "
         "GROUP BY DATEPART(year, ANGELEGT), ANZAHL ORDER BY DATEPART(year, ANGELEGT)",
         {"Null|Null|Null", "2008|'3'|3", "2009|'7'|7"}},
        {"a derived table's grouped column inside CASE",
         "SELECT CASE WHEN x.n > 5 THEN 'hoch' ELSE 'tief' END, COUNT(*) FROM (SELECT ANZAHL AS n FROM AD WHERE "
         "ANZAHL IS NOT NULL) x GROUP BY x.n ORDER BY x.n",
         {"'tief'|1", "'hoch'|1"}},
        {"aggregates in HAVING and the select list", "SELECT NAME, MAX(ANZAHL) FROM AD GROUP BY NAME HAVING MIN(ANZAHL) > 5",
         {"'meier '|7"}},
        {"HAVING without GROUP BY: one group", "SELECT COUNT(*) FROM AD HAVING COUNT(*) > 1", {"3"}},
        {"constants beside an aggregate", "SELECT 'x', 1 + 1, COUNT(*) FROM AD", {"'x'|2|3"}},
        {"an outer reference in a grouped sub-query",
         "SELECT (SELECT a.NAME + ':' + CAST(COUNT(*) AS varchar(5)) FROM AKT k WHERE k.AD_DSN = a.DSN) FROM AD a "
         "WHERE a.ANZAHL = 3",
         {"'Müller:1'"}},
        {"... and in its HAVING",
         "SELECT a.NAME FROM AD a WHERE EXISTS (SELECT k.AD_DSN FROM AKT k GROUP BY k.AD_DSN HAVING k.AD_DSN = a.DSN) ORDER BY a.ANZAHL",
         {"'Müller'", "'meier '"}},
        {"an aggregate of a sub-query groups the sub-query only",
         "SELECT NAME, (SELECT COUNT(*) FROM AKT) FROM AD WHERE ANZAHL = 3", {"'Müller'|3"}},
        {"a window function without GROUP BY", "SELECT NAME, COUNT(*) OVER () FROM AD WHERE ANZAHL = 3",
         {"'Müller'|1"}},
        {"DISTINCT without aggregates", "SELECT DISTINCT ANZAHL FROM AD WHERE ANZAHL > 5", {"7"}},
    });
}


// A table value constructor's column takes the type of highest precedence over all its rows, as a
// UNION column does; the other rows' values are converted to it. AD.ANZAHL: 3, 7, Null.
TEST_F(ServerAnswers, TableValueConstructorsTypeTheirColumnsByPrecedence) {
    constexpr const char* k245 = "Conversion failed when converting the varchar value 'a' to data type int.";
    expectAnswers({
        {"a text among ints makes an int column: MAX is the int 12",
         "SELECT MAX(x) FROM (VALUES (1), ('12'), (3)) v(x)", {"12"}},
        {"... MIN, SUM, AVG and COUNT of it", "SELECT MIN(x), SUM(x), AVG(x), COUNT(x) FROM (VALUES (1), ('12'), (3)) v(x)",
         {"1|16|5|3"}},
        {"AVG of an int column is an int, cut towards zero",
         "SELECT AVG(x) FROM (VALUES (1), (2), (4)) v(x) UNION ALL SELECT AVG(y) FROM (VALUES (-1), (-2)) w(y)",
         {"2", "-1"}},
        {"sorted as numbers", "SELECT x FROM (VALUES ('10'), (9)) v(x) ORDER BY x", {"9", "10"}},
        {"a text compared with the column is read as a number",
         "SELECT x FROM (VALUES ('10'), (9)) v(x) WHERE x > '9'", {"10"}},
        {"a text that is no int fails with 245", "SELECT x FROM (VALUES (1), ('a')) v(x)", {}, kConvert, k245},
        {"Null rows take no part; a column of Nulls only is an int",
         "SELECT COUNT(x), SUM(x), MIN(x) FROM (VALUES (NULL), (2), (NULL)) v(x) UNION ALL "
         "SELECT COUNT(y), SUM(y), MIN(y) FROM (VALUES (NULL), (NULL)) w(y)",
         {"1|2|2", "0|Null|Null"}},
        {"an int and a decimal give a decimal: AVG with six places, SUM with the scale",
         "SELECT AVG(x), SUM(x) FROM (VALUES (1.5), (2), (4)) v(x)", {"2.5|7.5"}},
        {"a float among them makes a float column", "SELECT AVG(x) FROM (VALUES (1.5), (2e0), (4)) v(x)", {"2.5"}},
        {"a text beside a datetime is read as a date under dmy",
         "SELECT x FROM (VALUES ('01.02.2009'), (CAST('01.03.2009' AS datetime))) v(x) ORDER BY x",
         {"'2009-02-01 00:00:00'", "'2009-03-01 00:00:00'"}},
        {"... and fails as a date", "SELECT x FROM (VALUES ('x'), (CAST('01.03.2009' AS datetime))) v(x)", {},
         kConvert, kBadDate},
        {"texts among themselves keep their values", "SELECT MAX(x) FROM (VALUES ('a'), ('bcd'), ('ab')) v(x)",
         {"'bcd'"}},
        {"a key and a number do not convert: 206", "SELECT x FROM (VALUES (NEWID()), (1)) v(x)", {}, kText,
         "Operand type clash: uniqueidentifier is incompatible with int"},
        {"each column on its own", "SELECT MAX(x), MAX(y) FROM (VALUES (1, 'b'), ('12', 'a')) v(x, y)", {"12|'b'"}},
        {"a constructor in a sub-query of IN",
         "SELECT ANZAHL FROM AD WHERE ANZAHL IN (SELECT y FROM (VALUES (7), ('3'), ('30')) w(y)) ORDER BY ANZAHL",
         {"3", "7"}},
        {"a constructor in a sub-query used as a value", "SELECT (SELECT MAX(x) FROM (VALUES (1), ('12'), (3)) v(x))",
         {"12"}},
        {"a parameter beside typed values: refused", "SELECT x FROM (VALUES (?), (1)) v(x)", {}, kText},
        {"rows of different lengths: 10709", "SELECT x FROM (VALUES (1, 2), (3)) v(x, y)", {}, kText,
         "The number of columns for each row in a table value constructor must be the same."},
        {"more values than names: 8158", "SELECT x FROM (VALUES (1, 2), (3, 4)) v(x)", {}, kText,
         "'v' has more columns than were specified in the column list."},
        {"fewer values than names: 8159", "SELECT x FROM (VALUES (1), (3)) v(x, y)", {}, kText,
         "'v' has fewer columns than were specified in the column list."},
        {"INSERT ... VALUES converts each value to its column",
         "INSERT INTO AD (DSN, NAME, ANZAHL) VALUES ('{00000000-0000-0000-0000-000000000004}', 'x', '5'), "
         "('{00000000-0000-0000-0000-000000000005}', 'y', 6) "
         "SELECT NAME, ANZAHL + 1 FROM AD WHERE ANZAHL > 4 ORDER BY ANZAHL",
         {"'x'|6", "'y'|7", "'meier '|8"}},
    });
    // The column is reported with its merged type.
    const std::vector<std::pair<std::string, int>> reported = {
        {"SELECT x FROM (VALUES (1), ('12')) v(x)", adotype::kInteger},
        {"SELECT x FROM (VALUES (1.5), (2)) v(x)", adotype::kNumeric},
        {"SELECT x FROM (VALUES (NULL), (NULL)) v(x)", adotype::kInteger},
        {"SELECT x FROM (VALUES ('01.02.2009'), (CAST('01.03.2009' AS datetime))) v(x)", adotype::kDBTimeStamp},
    };
    for (const auto& [sql, type] : reported) {
        auto cur = con_->query(sql);
        ASSERT_EQ(cur->columns().size(), 1u) << sql;
        EXPECT_EQ(cur->columns()[0].adoType, type) << sql;
    }
}

// TRY_CAST and TRY_CONVERT give Null wherever the value does not convert, an overflow of the target
// type included; CAST and CONVERT fail there. What does not depend on the value (the target type, a
// conversion the server never allows) fails in both. AD.ANZAHL: 3, 7, Null.
TEST_F(ServerAnswers, TryConversionsGiveNullForEveryFailureOfTheValue) {
    expectAnswers({
        {"an integer out of tinyint, a text out of decimal(4,2)",
         "SELECT TRY_CAST(300 AS tinyint), TRY_CONVERT(decimal(4,2), '123.45')", {"Null|Null"}},
        {"every integer type at and past its ends",
         "SELECT TRY_CAST(-1 AS tinyint), TRY_CAST(255 AS tinyint), TRY_CAST(40000 AS smallint), "
         "TRY_CAST(-32768 AS smallint), TRY_CONVERT(int, 3000000000), TRY_CAST('70000' AS smallint)",
         {"Null|255|Null|-32768|Null|Null"}},
        {"bigint: a float beyond it, digits beyond 64 bits",
         "SELECT TRY_CAST(1e19 AS bigint), TRY_CONVERT(bigint, '9223372036854775808'), "
         "TRY_CONVERT(bigint, '9223372036854775807')",
         {"Null|Null|9223372036854775807"}},
        {"... CAST fails there, never gives the nearest end", "SELECT CAST(1e19 AS bigint)", {}, kConvert,
         "Arithmetic overflow error converting expression to data type bigint."},
        {"... as text", "SELECT CAST('9223372036854775808' AS bigint)", {}, kConvert},
        {"decimal and numeric: rounded into the precision, or Null",
         "SELECT TRY_CAST(123.456 AS decimal(4,1)), TRY_CAST(1234.5 AS numeric(4,1)), "
         "TRY_CONVERT(numeric(3,0), 999.5), TRY_CONVERT(numeric(3,0), 999.4)",
         {"123.5|Null|Null|999"}},
        {"... CONVERT fails", "SELECT CONVERT(decimal(4,2), '123.45')", {}, kText,
         "Arithmetic overflow error converting varchar to data type numeric."},
        {"money ends at 922,337,203,685,477.5807",
         "SELECT TRY_CAST(1e15 AS money), TRY_CAST('1234567890123456789' AS money), "
         "TRY_CAST(922337203685477 AS money), TRY_CAST(950000000000000 AS money)",
         {"Null|Null|922337203685477|Null"}},
        {"... CAST fails past it", "SELECT CAST(950000000000000 AS money)", {}, kText},
        {"smallmoney ends at 214,748.3647",
         "SELECT TRY_CAST(214748.3647 AS smallmoney), TRY_CAST(300000 AS smallmoney), TRY_CAST('-214748.3649' AS smallmoney)",
         {"214748.3647|Null|Null"}},
        {"... CAST fails past it", "SELECT CAST(300000 AS smallmoney)", {}, kText,
         "Arithmetic overflow error converting numeric to data type smallmoney."},
        {"float and real: beyond their range, or no number",
         "SELECT TRY_CAST('1e400' AS float), TRY_CAST(1e300 AS real), TRY_CAST('x' AS float), TRY_CAST(1e300 AS float)",
         {"Null|Null|Null|1e+300"}},
        {"... CAST fails", "SELECT CAST('1e400' AS float)", {}, kConvert, "Error converting data type varchar to float."},
        {"... to real", "SELECT CAST(1e300 AS real)", {}, kConvert,
         "Arithmetic overflow error converting expression to data type real."},
        {"dates: no such day, out of the type's range",
         "SELECT TRY_CAST('32.12.2009' AS date), TRY_CONVERT(datetime, '01.01.1700', 104), "
         "TRY_CAST('06.06.2079 23:59:59' AS smalldatetime), TRY_CAST(CAST('01.01.2100' AS datetime) AS smalldatetime), "
         "TRY_CAST(100000 AS smalldatetime), TRY_CAST(CAST('06.06.2079 23:59:29' AS datetime) AS smalldatetime)",
         {"Null|Null|Null|Null|Null|'2079-06-06 23:59:00'"}},
        {"... a datetime past smalldatetime fails in CAST: 242",
         "SELECT CAST(CAST('06.06.2079 23:59:31' AS datetime) AS smalldatetime)", {}, kConvert,
         "The conversion of a datetime data type to a smalldatetime data type resulted in an out-of-range value."},
        {"... so does a number of days", "SELECT CAST(100000 AS smalldatetime)", {}, kConvert,
         "Arithmetic overflow error converting expression to data type smalldatetime."},
        {"varchar(n): a text is cut, an int too long is *; nvarchar, decimals, money and floats too long are Null",
         "SELECT TRY_CAST('abcdef' AS varchar(3)), TRY_CAST(12345 AS varchar(3)), TRY_CAST(12345 AS nvarchar(3)), "
         "TRY_CAST(123.45 AS varchar(3)), TRY_CAST(CAST(12.5 AS money) AS varchar(3)), TRY_CAST(1e10 AS varchar(3))",
         {"'abc'|'*'|Null|Null|Null|Null"}},
        {"... CAST fails there", "SELECT CAST(123.45 AS varchar(3))", {}, kText,
         "Arithmetic overflow error converting numeric to data type varchar."},
        {"a key is never cut: Null in TRY_CAST, 8170 in CAST",
         "SELECT TRY_CAST(DSN AS varchar(10)), TRY_CAST(DSN AS varchar(36)) FROM AD WHERE ANZAHL = 3",
         {"Null|'00000000-0000-0000-0000-000000000001'"}},
        {"... CAST", "SELECT CAST(DSN AS char(35)) FROM AD", {}, kConvert,
         "Insufficient result space to convert uniqueidentifier value to char."},
        {"row by row over a column", "SELECT TRY_CAST(ANZAHL * 10 AS tinyint), TRY_CAST(ANZAHL * 100 AS tinyint) "
                                     "FROM AD ORDER BY ANZAHL",
         {"Null|Null", "30|Null", "70|Null"}},
        {"a datetime is a number of days: beyond tinyint it is Null",
         "SELECT TRY_CAST(CAST('01.01.2009' AS datetime) AS int), TRY_CAST(CAST('01.01.2009' AS datetime) AS tinyint)",
         {"39812|Null"}},
        {"a conversion the server never makes fails in TRY_CAST too", "SELECT TRY_CAST(1 AS date)", {}, kText,
         "Explicit conversion from data type int to date is not allowed."},
        {"... a date is no number", "SELECT TRY_CAST(CAST('01.01.2009' AS date) AS int)", {}, kText,
         "Explicit conversion from data type date to int is not allowed."},
        {"... nor a time", "SELECT CAST(CAST('10:00' AS time) AS float)", {}, kText,
         "Explicit conversion from data type time to float is not allowed."},
        {"... so does a type too long", "SELECT TRY_CAST(1 AS varchar(9000))", {}, kText},
        {"PARSE and TRY_PARSE are refused by name", "SELECT TRY_PARSE('1' AS int)", {}, kText,
         "TRY_PARSE is not supported by the embedded database."},
        {"... PARSE", "SELECT PARSE('1' AS int)", {}, kText, "PARSE is not supported by the embedded database."},
    });
}

// The recursive part of a common table expression must give each column the anchor's type, its
// length, precision and scale included (error 240); where the rewrite cannot tell a type exactly,
// the statement is refused instead of run unchecked. AD.NAME of ANZAHL 3: 'Müller'.
TEST_F(ServerAnswers, RecursivePartsMatchTheAnchorsTypes) {
    constexpr const char* k240s =
        "Types don't match between the anchor and the recursive part in column \"s\" of recursive query \"n\".";
    constexpr const char* k240r =
        "Types don't match between the anchor and the recursive part in column \"n\" of recursive query \"r\".";
    expectAnswers({
        {"varchar(1) against a text grown to varchar(2)",
         "WITH n(s) AS (SELECT 'a' UNION ALL SELECT s + 'a' FROM n WHERE LEN(s) < 3) SELECT MAX(s) FROM n", {},
         kText, k240s},
        {"... the same length in both parts",
         "WITH n(s) AS (SELECT CAST('a' AS varchar(10)) UNION ALL SELECT CAST(s + 'a' AS varchar(10)) FROM n "
         "WHERE LEN(s) < 3) SELECT MAX(s) FROM n",
         {"'aaa'"}},
        {"... CAST to varchar without a length is varchar(30)",
         "WITH n(s) AS (SELECT CAST('a' AS varchar) UNION ALL SELECT CAST(s + 'a' AS varchar(30)) FROM n "
         "WHERE LEN(s) < 3) SELECT MAX(s) FROM n",
         {"'aaa'"}},
        {"... constants of one length", "WITH n(s) AS (SELECT 'a' UNION ALL SELECT 'b' FROM n WHERE s = 'a') SELECT MAX(s) FROM n",
         {"'b'"}},
        {"... of another length", "WITH n(s) AS (SELECT 'a' UNION ALL SELECT 'bb' FROM n WHERE s = 'a') SELECT MAX(s) FROM n",
         {}, kText, k240s},
        {"... nvarchar against varchar",
         "WITH n(s) AS (SELECT N'a' UNION ALL SELECT 'b' FROM n WHERE s = 'a') SELECT MAX(s) FROM n", {}, kText, k240s},
        {"a table's column and what keeps its type",
         "WITH r(n, s) AS (SELECT 1, NAME FROM AD WHERE ANZAHL = 3 UNION ALL SELECT n + 1, UPPER(s) FROM r WHERE n < 3) "
         "SELECT n, s FROM r WHERE n = 3",
         {"3|'MÜLLER'"}},
        {"int counts on", "WITH r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 5) SELECT COUNT(*), SUM(n) FROM r",
         {"5|15"}},
        {"... a bigint anchor too",
         "WITH r(n) AS (SELECT CAST(1 AS bigint) UNION ALL SELECT n + 1 FROM r WHERE n < 5) SELECT SUM(n) FROM r",
         {"15"}},
        {"a tinyint anchor plus 1 is an int", "WITH r(n) AS (SELECT CAST(1 AS tinyint) UNION ALL SELECT n + 1 FROM r "
                                              "WHERE n < 5) SELECT COUNT(*) FROM r",
         {}, kText, k240r},
        {"a decimal anchor plus 1 has one digit more", "WITH r(n) AS (SELECT 1.5 UNION ALL SELECT n + 1 FROM r "
                                                       "WHERE n < 5) SELECT COUNT(*) FROM r",
         {}, kText, k240r},
        {"... decimal and numeric of one precision and scale are one type",
         "WITH r(n) AS (SELECT CAST(1.5 AS decimal(5,1)) UNION ALL SELECT CAST(n + 1 AS numeric(5,1)) FROM r "
         "WHERE n < 5) SELECT COUNT(*) FROM r",
         {"5"}},
        {"the Null constant is an int", "WITH r(n) AS (SELECT NULL UNION ALL SELECT 1 FROM r WHERE n IS NULL) "
                                        "SELECT COUNT(*), MAX(n) FROM r",
         {"2|1"}},
        {"keys and dates",
         "WITH r AS (SELECT DSN, ANGELEGT AS d, 0 AS lvl FROM AD WHERE ANZAHL = 3 UNION ALL "
         "SELECT a.DSN, DATEADD(day, 1, r.d), r.lvl + 1 FROM AD a JOIN r ON a.DSN = r.DSN WHERE r.lvl < 2) "
         "SELECT COUNT(*), MAX(d) FROM r",
         {"3|'2008-12-20 14:05:09'"}},
        {"252: the recursive part joined with UNION",
         "WITH r(n) AS (SELECT 1 UNION SELECT n + 1 FROM r WHERE n < 5) SELECT COUNT(*) FROM r", {}, kText,
         "Recursive common table expression 'r' does not contain a top-level UNION ALL operator."},
        {"... two anchors and two recursive parts, each joined with UNION ALL",
         "WITH r(n) AS (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT n + 10 FROM r WHERE n < 10 UNION ALL "
         "SELECT n + 20 FROM r WHERE n < 10) SELECT COUNT(*), SUM(n) FROM r",
         {"6|69"}},
        {"a type the rewrite cannot tell exactly is refused, naming the column",
         "WITH n(s) AS (SELECT NAME FROM AD WHERE ANZAHL = 3 UNION ALL SELECT LEFT(s, 3) FROM n WHERE LEN(s) > 3) "
         "SELECT COUNT(*) FROM n",
         {}, kText,
         "The type of column \"s\" of recursive query \"n\" cannot be checked by the embedded database (the server "
         "refuses a recursive part whose types differ from the anchor's); convert the column with CAST in both parts."},
    });
}

}  // namespace
}  // namespace kx::db::test
