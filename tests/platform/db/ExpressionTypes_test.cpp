// A computed value has the server type of its expression, and that type decides as a column's
// would: a text a function, +, CASE, a conversion or a sub-query gives is read as the number it is
// compared with (type precedence), and fails as the server fails where it is no such number; SUM
// and AVG refuse it. Each case names the server behaviour it shows.
// ORTE.LAND_PLZ: 'D-80337', 'D-10115', 'A-1010', 'CH-8003'. AD: ANZAHL 3 (Müller), 7 (meier), Null.
#include <gtest/gtest.h>

#include <string>

#include "DbFixture.h"
#include "platform/db/DbError.h"

namespace kx::db::test {
namespace {

// Gives each test the DbFixture database plus a table ORTE of four places, whose postcode texts
// are what the computed values below are cut from. For example, SUBSTRING(LAND_PLZ, 3, 5) gives
// '80337', '10115', '1010' and '-8003' (position 3 of 'CH-8003' is the dash), and RIGHT(LAND_PLZ,
// 1) gives '7', '5', '0' and '3'.
class ExpressionTypes : public DbFixture {
  protected:
    // The base setup runs first because the statements below go through con_, which this class
    // takes from DbFixture and does not set itself.
    void SetUp() override {
        DbFixture::SetUp();
        // LAND_PLZ is varchar and ORT is nvarchar, so the expected conversion messages name
        // "varchar value" for the postcode cases and "nvarchar value 'Mü'" for LEFT(ORT, 2).
        con_->execute("CREATE TABLE ORTE (LAND_PLZ varchar(10), ORT nvarchar(40))");
        // The row order matters to the CASE test, whose four answers follow the insert order, and
        // to the counts: "> 80000" matches only 80337, while "80000 >=" matches 10115, 1010 and
        // -8003, giving 3.
        con_->execute(
            "INSERT INTO ORTE VALUES ('D-80337', N'München'), ('D-10115', N'Berlin'), ('A-1010', N'Wien'), "
            "('CH-8003', N'Zürich')");
    }
};

// Expected when a text cannot be read as the number, decimal or date it is compared with.
constexpr int32_t kConvert = hresult::kCantConvert;
// Here kText means a refused command (hresult::kCommandText), not a text type: it covers SUM or
// AVG of a non-number, an IN list mixing texts and numbers, and two named collations.
constexpr int32_t kText = hresult::kCommandText;

// Turns a condition into a column of 1 or 0, so several conditions can be checked in one SELECT.
// For example, holds("UPPER('7') <> 7") answers 0, because '7' is read as the int 7.
std::string holds(const std::string& condition) {
    return "CASE WHEN " + condition + " THEN 1 ELSE 0 END";
}

// Each entry gives what it shows, the SQL, the expected rows (columns joined by "|", texts in
// single quotes), and, for a failure, the error number and optionally the exact message. Worked
// case for IN and BETWEEN: 80337 and 1010 are in the list, 'CH-8003' gives RIGHT 4 = 8003 inside
// 8000..8010, and 'D-10115' gives 115, so the count is 3. For NOT BETWEEN 0 AND 20000 only 80337
// and -8003 fall outside, giving 2. ANZAHL 3 and 7 are among 7, 5, 0 and 3, giving 2.
TEST_F(ExpressionTypes, TextExpressionsComparedWithNumbersAreReadAsNumbers) {
    // An error case expects no rows. A single failing value fails the whole statement, as
    // LEFT('D-80331', 1) = 1 shows with 'D'. A mixed IN list is refused as command text instead of
    // being converted.
    expectAnswers({
        {"SUBSTRING gives a text the int converts: 80337 alone is above 80000",
         "SELECT COUNT(*) FROM ORTE WHERE SUBSTRING(LAND_PLZ, 3, 5) > 80000",
         {"1"}},
        {"... and the number on the left, <= and <>",
         "SELECT COUNT(*) FROM ORTE WHERE 80000 >= SUBSTRING(LAND_PLZ, 3, 5)",
         {"3"}},
        {"a text of a function equals the number it spells",
         "SELECT " + holds("SUBSTRING('D-80331', 3, 5) = 80331") + ", " + holds("RTRIM(LTRIM(' 12 ')) = 12") +
             ", " + holds("UPPER('7') <> 7") + ", " + holds("REPLACE('1.000', '.', '') = 1000"),
         {"1|1|0|1"}},
        {"texts joined with + or CONCAT",
         "SELECT " + holds("'1' + '2' = 12") + ", " + holds("CONCAT(1, 2) = 12"),
         {"1|1"}},
        {"a decimal or float on the other side gives its type",
         "SELECT " + holds("SUBSTRING('D-80331', 3, 5) = 80331.0") + ", " + holds("LTRIM(' 1e3') = 1000e0"),
         {"1|1"}},
        {"CAST to varchar and back",
         "SELECT NAME FROM AD WHERE CAST(ANZAHL AS varchar(10)) = 3",
         {"'Müller'"}},
        {"a CASE and ISNULL whose result is text",
         "SELECT NAME FROM AD WHERE ISNULL(CAST(ANZAHL AS varchar(5)), '0') = 0 "
         "OR CASE WHEN ANZAHL > 5 THEN '1' ELSE '2' END = 1 ORDER BY NAME",
         {"'meier '", "'Zander'"}},
        {"a number column compared with a computed text",
         "SELECT NAME FROM AD WHERE ANZAHL + 4 = "
         "(SELECT CAST(ANZAHL AS varchar(3)) FROM AD WHERE ANZAHL = 7)",
         {"'Müller'"}},
        {"a sub-query's text column",
         "SELECT " + holds("(SELECT MAX(RIGHT(LAND_PLZ, 1)) FROM ORTE) = 7"),
         {"1"}},
        {"a derived table's text column",
         "SELECT COUNT(*) FROM (SELECT SUBSTRING(LAND_PLZ, 3, 5) AS P FROM ORTE) d WHERE d.P < 20000",
         {"3"}},
        {"a common table expression's text column",
         "WITH c AS (SELECT RIGHT(LAND_PLZ, 4) AS P FROM ORTE) SELECT COUNT(*) FROM c WHERE P > 5000",
         {"1"}},
        {"IN and BETWEEN",
         "SELECT COUNT(*) FROM ORTE WHERE SUBSTRING(LAND_PLZ, 3, 5) IN (80337, 1010) OR "
         "RIGHT(LAND_PLZ, 4) BETWEEN 8000 AND 8010",
         {"3"}},
        {"NOT BETWEEN; a number column IN a sub-query's computed texts",
         "SELECT (SELECT COUNT(*) FROM ORTE WHERE SUBSTRING(LAND_PLZ, 3, 5) NOT BETWEEN 0 AND 20000), "
         "(SELECT COUNT(*) FROM AD WHERE ANZAHL IN (SELECT RIGHT(LAND_PLZ, 1) FROM ORTE))",
         {"2|2"}},
        {"a bit and a date compared with a computed text read it as their types",
         "SELECT a.NAME, b.NAME FROM AD a, AD b WHERE a.AKTIV = LEFT('1x', 1) AND b.ANGELEGT > "
         "LEFT('01.01.2009 x', 10)",
         {"'Müller'|'meier '"}},
        {"a text column compared with a number expression",
         "SELECT NAME FROM AD WHERE NAME = ANZAHL + 1",
         {},
         kConvert},
        {"CASE x WHEN with number values",
         "SELECT CASE RIGHT(LAND_PLZ, 1) WHEN 7 THEN 'sieben' WHEN 5 THEN 'fünf' ELSE 'anders' END FROM ORTE",
         {"'sieben'", "'fünf'", "'anders'", "'anders'"}},
        {"JOIN ... ON a number column with a computed text",
         "SELECT a.NAME, o.LAND_PLZ FROM ORTE o JOIN AD a ON a.ANZAHL + 0 = RIGHT(o.LAND_PLZ, 1) "
         "ORDER BY a.NAME",
         {"'meier '|'D-80337'", "'Müller'|'CH-8003'"}},
        {"a text that is no int is the server's conversion error",
         "SELECT 1 WHERE LEFT('D-80331', 1) = 1",
         {},
         kConvert,
         "Conversion failed when converting the varchar value 'D' to data type int."},
        {"... whose fraction an int cannot hold too",
         "SELECT " + holds("'1.5' + '' = 1"),
         {},
         kConvert,
         "Conversion failed when converting the varchar value '1.5' to data type int."},
        {"... of Unicode text",
         "SELECT " + holds("LEFT(ORT, 2) = 1") + " FROM ORTE",
         {},
         kConvert,
         "Conversion failed when converting the nvarchar value 'Mü' to data type int."},
        {"... in a JOIN's ON, where a column meets the text",
         "SELECT COUNT(*) FROM ORTE o JOIN AD a ON a.ANZAHL = LEFT(o.LAND_PLZ, 1)",
         {},
         kConvert},
        {"... in a CASE WHEN", "SELECT CASE WHEN UPPER(LAND_PLZ) < 5 THEN 1 END FROM ORTE", {}, kConvert},
        {"... and for a decimal",
         "SELECT " + holds("LEFT('x1', 2) = 1.5"),
         {},
         kConvert,
         "Error converting data type varchar to numeric."},
        {"... and for a date",
         "SELECT NAME FROM AD WHERE ANGELEGT > LEFT('gestern', 7)",
         {},
         kConvert,
         "Conversion failed when converting date and/or time from character string."},
        {"a computed text compared by IN with numbers and texts at once: refused, naming the construct",
         "SELECT COUNT(*) FROM ORTE WHERE LEFT(LAND_PLZ, 1) IN ('D', 1)",
         {},
         kText},
        {"two texts still compare as texts under the collation",
         "SELECT " + holds("LEFT('abc', 2) = 'AB'") + ", " + holds("SUBSTRING('10', 1, 2) < '9'"),
         {"1|1"}},
    });
}

// SUM and AVG are refused for every non-numeric operand: a column, a computed or constant text, a
// window, or a derived table's column. The message names the operand's server type (varchar,
// nvarchar, char, text, datetime, uniqueidentifier, binary) and the operator in lower case. The
// last entry shows that MIN, MAX and COUNT over the same text still answer.
TEST_F(ExpressionTypes, SumAndAverageOfWhatIsNoNumberAreRefused) {
    // MIN is 'meier ' and MAX is 'Zander': under the default collation case is ignored, so 'm'
    // sorts before 'Z'. The trailing blank of 'meier ' is kept in the answer. COUNT(NAME) is 3, so
    // no NAME is NULL.
    expectAnswers({
        {"SUM of a varchar column",
         "SELECT SUM(NAME) FROM AD",
         {},
         kText,
         "Operand data type varchar is invalid for sum operator."},
        {"AVG of an nvarchar column",
         "SELECT AVG(FIRMA) FROM AD",
         {},
         kText,
         "Operand data type nvarchar is invalid for avg operator."},
        {"a char column, DISTINCT",
         "SELECT SUM(DISTINCT KUERZEL) FROM AD",
         {},
         kText,
         "Operand data type char is invalid for sum operator."},
        {"a text column",
         "SELECT AVG(NOTIZ) FROM AD",
         {},
         kText,
         "Operand data type text is invalid for avg operator."},
        {"a computed text",
         "SELECT SUM(CAST(ANZAHL AS varchar(5))) FROM AD",
         {},
         kText,
         "Operand data type varchar is invalid for sum operator."},
        {"a text constant",
         "SELECT SUM('1') FROM AD",
         {},
         kText,
         "Operand data type varchar is invalid for sum operator."},
        {"a window",
         "SELECT AVG(UPPER(NAME)) OVER () FROM AD",
         {},
         kText,
         "Operand data type varchar is invalid for avg operator."},
        {"a derived table's text column",
         "SELECT SUM(P) FROM (SELECT LEFT(LAND_PLZ, 1) AS P FROM ORTE) d",
         {},
         kText,
         "Operand data type varchar is invalid for sum operator."},
        {"a date, a key and bytes do not add up either",
         "SELECT SUM(ANGELEGT) FROM AD",
         {},
         kText,
         "Operand data type datetime is invalid for sum operator."},
        {"... a key",
         "SELECT AVG(DSN) FROM AD",
         {},
         kText,
         "Operand data type uniqueidentifier is invalid for avg operator."},
        {"... bytes",
         "SELECT SUM(ROH) FROM AD",
         {},
         kText,
         "Operand data type binary is invalid for sum operator."},
        {"MIN, MAX and COUNT of a text are answered",
         "SELECT MIN(NAME), MAX(NAME), COUNT(NAME) FROM AD",
         {"'meier '|'Zander'|3"}},
    });
}

// A COLLATE named on either argument decides how the function matches. Without one, the default
// ignores case but not accents: CHARINDEX('B', 'abcABC') is 2, and CHARINDEX('E', 'Café') is 0.
// Under CS_AS the first answer becomes 5. With start 3, the lower-case 'b' at 2 is passed and the
// upper-case one does not match, giving 0.
TEST_F(ExpressionTypes, TextFunctionsCompareUnderTheCollationOfTheirInput) {
    // REPLACE follows the same rule: by default it replaces both 'b' and 'B' ('axcAxC'), and under
    // CS_AS only the lower-case one. Naming two different collations on the two arguments is
    // refused as a conflict (kText), not resolved.
    expectAnswers({
        {"CHARINDEX under CS_AS named on the text or on what is sought",
         "SELECT CHARINDEX('B', 'abcABC' COLLATE Latin1_General_CS_AS), CHARINDEX('B' COLLATE "
         "Latin1_General_CS_AS, "
         "'abcABC'), CHARINDEX('b', 'abcABC' COLLATE Latin1_General_CS_AS, 3), CHARINDEX('B', 'abcABC')",
         {"5|5|0|2"}},
        {"CHARINDEX under CI_AI and BIN",
         "SELECT CHARINDEX('E', 'Café' COLLATE Latin1_General_CI_AI), CHARINDEX('E', 'Café'), "
         "CHARINDEX('b', 'aBc' COLLATE Latin1_General_BIN), CHARINDEX('b', 'aBc')",
         {"4|0|0|2"}},
        {"REPLACE replaces what the collation finds equal",
         "SELECT REPLACE('abcABC' COLLATE Latin1_General_CS_AS, 'b', 'x'), REPLACE('Café' COLLATE "
         "Latin1_General_CI_AI, 'E', 'i'), REPLACE('abcABC', 'b', 'x')",
         {"'axcABC'|'Cafi'|'axcAxC'"}},
        {"PATINDEX",
         "SELECT PATINDEX('%B%', 'abcABC' COLLATE Latin1_General_CS_AS), PATINDEX('%B%', 'abcABC')",
         {"5|2"}},
        {"a column's text under a named collation",
         "SELECT CHARINDEX('m', NAME COLLATE Latin1_General_CS_AS) FROM AD ORDER BY NAME",
         {"1", "0", "0"}},
        {"two collations named are a conflict",
         "SELECT CHARINDEX('b' COLLATE Latin1_General_CS_AS, 'abc' COLLATE Latin1_General_CI_AI)",
         {},
         kText},
    });
}

}  // namespace
}  // namespace kx::db::test
