// Answers that rest on rules a query states itself: a collation named with COLLATE, the single
// precision of real, and the precedence of INTERSECT over UNION and EXCEPT. Each case names the
// server behaviour it shows. AD: NAME 'Müller', 'meier ' (a trailing blank), 'Zander'.
#include <gtest/gtest.h>

#include <string>

#include "DbFixture.h"
#include "platform/db/DbError.h"

namespace kx::db::test {
namespace {

using NamedCollations = DbFixture;
using SinglePrecision = DbFixture;
using SetOperatorPrecedence = DbFixture;

constexpr int32_t kText = hresult::kCommandText;

std::string holds(const std::string& condition) {
    return "CASE WHEN " + condition + " THEN 1 ELSE 0 END";
}

TEST_F(NamedCollations, ComparisonsDecideAsTheNamedCollation) {
    expectAnswers({
        {"CS_AS: case counts, on either side of the comparison",
         "SELECT " + holds("'abc' = 'ABC' COLLATE Latin1_General_CS_AS") + ", " +
             holds("'abc' COLLATE Latin1_General_CS_AS = 'ABC'") + ", " +
             holds("'abc' <> 'ABC' COLLATE Latin1_General_CS_AS") + ", " +
             holds("'abc' = 'abc' COLLATE Latin1_General_CS_AS"),
         {"0|0|1|1"}},
        {"CI_AI: neither case nor accents count",
         "SELECT " + holds("'Müller' = 'Muller' COLLATE Latin1_General_CI_AI") + ", " +
             holds("'é' = 'E' COLLATE Latin1_General_CI_AI") + ", " + holds("'Müller' = 'Muller'"),
         {"1|1|0"}},
        {"CS_AI: case counts, accents do not",
         "SELECT " + holds("'é' = 'e' COLLATE Latin1_General_CS_AI") + ", " +
             holds("'é' = 'E' COLLATE Latin1_General_CS_AI"),
         {"1|0"}},
        {"trailing blanks never count; ß is ss but under a binary collation",
         "SELECT " + holds("'abc ' = 'abc' COLLATE Latin1_General_CS_AS") + ", " +
             holds("'abc ' = 'abc' COLLATE Latin1_General_BIN2") + ", " +
             holds("'Straße' = 'Strasse' COLLATE Latin1_General_CS_AS") + ", " +
             holds("'Straße' = 'Strasse' COLLATE Latin1_General_BIN"),
         {"1|1|1|0"}},
        {"binary collations order by the code: B before a; linguistic ones a before B",
         "SELECT " + holds("'a' < 'B' COLLATE Latin1_General_BIN") + ", " +
             holds("'a' < 'B' COLLATE Latin1_General_CS_AS") + ", " + holds("'a' < 'B'"),
         {"0|1|1"}},
        {"the database's collation by name, and version 100 of the family",
         "SELECT " + holds("'abc' = 'ABC' COLLATE DATABASE_DEFAULT") + ", " +
             holds("'abc' = 'ABC' COLLATE Latin1_General_CI_AS") + ", " +
             holds("'Müller' = 'muller' COLLATE Latin1_General_100_CI_AI"),
         {"1|1|1"}},
        {"a column against a literal, either way round",
         "SELECT (SELECT COUNT(*) FROM AD WHERE NAME = 'MÜLLER' COLLATE Latin1_General_CS_AS), "
         "(SELECT COUNT(*) FROM AD WHERE 'MÜLLER' = NAME COLLATE Latin1_General_CS_AS), "
         "(SELECT COUNT(*) FROM AD WHERE NAME COLLATE Latin1_General_CI_AI = 'muller'), "
         "(SELECT COUNT(*) FROM AD WHERE NAME = 'meier' COLLATE Latin1_General_BIN)",
         {"0|0|1|1"}},
        {"a computed text and a sum of texts take the named collation",
         "SELECT (SELECT COUNT(*) FROM AD WHERE UPPER(NAME) = 'müller' COLLATE Latin1_General_CS_AS), "
         "(SELECT COUNT(*) FROM AD WHERE NAME + 'x' = 'MÜLLERX' COLLATE Latin1_General_CS_AS), "
         "(SELECT COUNT(*) FROM AD WHERE NAME + 'x' = 'Müllerx' COLLATE Latin1_General_CS_AS)",
         {"0|0|1"}},
        {"IN compares under the collation of its left operand",
         "SELECT COUNT(*) FROM AD WHERE NAME COLLATE Latin1_General_CS_AS IN ('MÜLLER', 'meier')", {"1"}},
        {"the same collation named on both sides", "SELECT " + holds("'a' COLLATE Latin1_General_CS_AS = 'A' "
                                                                     "COLLATE latin1_general_cs_as"),
         {"0"}},
        {"two different collations named: the conflict is an error (468)",
         "SELECT " + holds("'a' COLLATE Latin1_General_CS_AS = 'A' COLLATE Latin1_General_CI_AS"), {}, kText},
        {"... named by the operation: !> is less than or equal to, !< greater than or equal to",
         "SELECT " + holds("'a' COLLATE Latin1_General_CS_AS !> 'A' COLLATE Latin1_General_CI_AS"), {}, kText,
         "Cannot resolve the collation conflict between \"Latin1_General_CS_AS\" and \"Latin1_General_CI_AS\" in "
         "the less than or equal to operation."},
        {"... and !<", "SELECT " + holds("'a' COLLATE Latin1_General_CS_AS !< 'A' COLLATE Latin1_General_CI_AS"), {},
         kText,
         "Cannot resolve the collation conflict between \"Latin1_General_CS_AS\" and \"Latin1_General_CI_AS\" in "
         "the greater than or equal to operation."},
    });
}

// The = of UPDATE .. SET and of a select-list item "alias = expression" assigns: a collation named
// on its right is the value's, and decides no comparison.
TEST_F(NamedCollations, AnAssignmentComparesNothing) {
    expectAnswers({
        {"UPDATE .. SET a column to a text with a named collation",
         "UPDATE AD SET NAME = 'x' COLLATE Latin1_General_CS_AS, FIRMA = N'y' COLLATE Latin1_General_CS_AS "
         "WHERE ANZAHL = 3 SELECT NAME, FIRMA FROM AD WHERE ANZAHL = 3",
         {"'x'|'y'"}},
        {"alias = a column with a named collation",
         "SELECT n = NAME COLLATE Latin1_General_CS_AS, k = 'a' COLLATE Latin1_General_BIN FROM AD WHERE ANZAHL = 7",
         {"'meier '|'a'"}},
    });
}

// A collation named in a WHEN condition decides that condition only: the CASE's value takes the
// collation of its THEN and ELSE values.
TEST_F(NamedCollations, AConditionsCollationStaysInTheCondition) {
    expectAnswers({
        {"the comparison around the CASE compares under the column's collation",
         "SELECT (SELECT COUNT(*) FROM AD WHERE NAME = CASE WHEN KUERZEL = 'MÜ' COLLATE Latin1_General_CS_AS "
         "THEN 'MÜLLER' ELSE 'x' END), "
         "(SELECT COUNT(*) FROM AD WHERE NAME = CASE KUERZEL WHEN 'MÜ' COLLATE Latin1_General_CS_AS THEN 'MÜLLER' "
         "ELSE 'x' END), "
         "(SELECT COUNT(*) FROM AD WHERE NAME = CASE WHEN CASE WHEN 1 = 1 THEN 'a' COLLATE Latin1_General_CS_AS "
         "END = 'a' THEN 'MÜLLER' ELSE 'x' END)",
         {"1|1|1"}},
        {"a collation named on a THEN or ELSE value is the CASE's",
         "SELECT (SELECT COUNT(*) FROM AD WHERE NAME = CASE WHEN KUERZEL = 'MÜ' THEN 'MÜLLER' "
         "COLLATE Latin1_General_CS_AS ELSE 'x' END), "
         "(SELECT COUNT(*) FROM AD WHERE NAME = CASE WHEN KUERZEL = 'x' THEN 'x' ELSE 'MÜLLER' "
         "COLLATE Latin1_General_CS_AS END)",
         {"0|0"}},
    });
}

// BETWEEN and IN compare their left operand with each bound and item: a collation named on one of
// those decides as it would in = and <.
TEST_F(NamedCollations, BetweenBoundsAndInItemsNameTheCollation) {
    expectAnswers({
        {"a bound of BETWEEN, the first or the second",
         "SELECT " + holds("'abc' BETWEEN 'ABC' COLLATE Latin1_General_CS_AS AND 'ABD'") + ", " +
             holds("'B' BETWEEN 'a' AND 'b' COLLATE Latin1_General_CS_AS") + ", " +
             holds("'B' NOT BETWEEN 'a' AND 'b' COLLATE Latin1_General_CS_AS") + ", " + holds("'B' BETWEEN 'a' AND 'b'"),
         {"0|0|1|1"}},
        {"an item of IN, NOT IN, and a column before IN",
         "SELECT " + holds("'abc' IN ('ABC' COLLATE Latin1_General_CS_AS)") + ", " +
             holds("'abc' IN ('x', 'ABC' COLLATE Latin1_General_CS_AS)") + ", " +
             holds("'abc' NOT IN ('ABC' COLLATE Latin1_General_CS_AS)") + ", " +
             "(SELECT COUNT(*) FROM AD WHERE NAME IN ('MÜLLER' COLLATE Latin1_General_CS_AS, 'x'))",
         {"0|0|1|0"}},
        {"CI_AI on a bound", "SELECT " + holds("'Müller' BETWEEN 'mua' AND 'muller' COLLATE Latin1_General_CI_AI"),
         {"1"}},
        {"the left operand names another collation than a bound (468)",
         "SELECT " + holds("'a' COLLATE Latin1_General_CS_AS BETWEEN 'A' COLLATE Latin1_General_CI_AS AND 'b'"), {},
         kText},
        {"bounds or items naming different collations are refused, naming the construct",
         "SELECT " + holds("'a' IN ('A' COLLATE Latin1_General_CS_AS, 'A' COLLATE Latin1_General_CI_AS)"), {}, kText,
         "Different collations named in the items of one IN list or the bounds of one BETWEEN are not supported by "
         "the embedded database."},
    });
}

// A collation named on a select-list item of a derived table or common table expression is the
// collation of that column in the query around it on the server; the engine does not carry it over,
// so wherever that query reads the column it is refused, naming the construct. Where the collation
// is decided inside (DISTINCT below, in SortingGroupingAndDistinct) it answers.
TEST_F(NamedCollations, DerivedColumnsWithANamedCollationAreRefusedWhereRead) {
    const char* derived =
        "COLLATE on a select-list item of a derived table or common table expression whose column the query "
        "around it reads is not supported by the embedded database.";
    expectAnswers({
        {"a derived table compared with a literal, either side",
         "SELECT COUNT(*) FROM (SELECT 'abc' COLLATE Latin1_General_CS_AS AS x) t WHERE x = 'ABC'", {}, kText,
         derived},
        {"qualified, on the right", "SELECT COUNT(*) FROM (SELECT 'abc' COLLATE Latin1_General_CS_AS AS x) t WHERE 'ABC' = t.x",
         {}, kText, derived},
        {"a common table expression, and a column of a table",
         "WITH c AS (SELECT NAME COLLATE Latin1_General_CS_AS AS n FROM AD) SELECT COUNT(*) FROM c WHERE n = 'MÜLLER'",
         {}, kText, derived},
        {"IN on such a column",
         "SELECT COUNT(*) FROM (SELECT 'abc' COLLATE Latin1_General_CS_AS AS x) t WHERE x IN ('ABC')", {}, kText,
         derived},
        {"ORDER BY and *",
         "SELECT * FROM (SELECT 'abc' COLLATE Latin1_General_CS_AS AS x) t ORDER BY 1", {}, kText, derived},
        {"a common table expression with a column list",
         "WITH c(n) AS (SELECT 'abc' COLLATE Latin1_General_CS_AS) SELECT COUNT(*) FROM c WHERE n = 'ABC'", {},
         kText, derived},
        {"a view", "CREATE VIEW VC AS SELECT NAME COLLATE Latin1_General_CS_AS AS n FROM AD", {}, kText,
         "COLLATE on a select-list item of a view is not supported by the embedded database."},
        {"a collation decided inside the item, or not read around it, answers",
         "SELECT (SELECT COUNT(*) FROM (SELECT CASE WHEN 'a' = 'A' COLLATE Latin1_General_CS_AS THEN 1 ELSE 0 END "
         "AS x) t WHERE x = 0), (SELECT COUNT(*) FROM (SELECT 'abc' COLLATE Latin1_General_CS_AS AS x, 1 AS y) t "
         "WHERE y = 1)",
         {"1|1"}},
    });
}

TEST_F(NamedCollations, SortingGroupingAndDistinct) {
    expectAnswers({
        {"ORDER BY CS_AS: lower case first, letter by letter",
         "SELECT x FROM (VALUES ('b'), ('A'), ('a'), ('B')) v(x) ORDER BY x COLLATE Latin1_General_CS_AS",
         {"'a'", "'A'", "'b'", "'B'"}},
        {"ORDER BY a binary collation: upper case first, then the code page's order (€ is 0x80, é 0xE9)",
         "SELECT x FROM (VALUES ('b'), ('A'), ('é'), ('€'), ('a')) v(x) ORDER BY x COLLATE Latin1_General_BIN",
         {"'A'", "'a'", "'b'", "'€'", "'é'"}},
        {"ORDER BY CI_AI: Ä is A",
         "SELECT x FROM (VALUES ('Ac'), ('aa'), ('Äb')) v(x) ORDER BY x COLLATE Latin1_General_CI_AI",
         {"'aa'", "'Äb'", "'Ac'"}},
        {"ORDER BY a column", "SELECT NAME FROM AD ORDER BY NAME COLLATE Latin1_General_BIN",
         {"'Müller'", "'Zander'", "'meier '"}},
        {"GROUP BY: CS_AS keeps a, A and á apart, CI_AI makes one group, the database's two",
         "SELECT (SELECT COUNT(*) FROM (SELECT COUNT(*) AS n FROM (VALUES ('a'), ('A'), ('á')) v(x) "
         "GROUP BY x COLLATE Latin1_General_CS_AS) t), "
         "(SELECT COUNT(*) FROM (SELECT COUNT(*) AS n FROM (VALUES ('a'), ('A'), ('á')) v(x) "
         "GROUP BY x COLLATE Latin1_General_CI_AI) t), "
         "(SELECT COUNT(*) FROM (SELECT COUNT(*) AS n FROM (VALUES ('a'), ('A'), ('á')) v(x) GROUP BY x) t)",
         {"3|1|2"}},
        {"DISTINCT under the named collation",
         "SELECT (SELECT COUNT(*) FROM (SELECT DISTINCT x COLLATE Latin1_General_CI_AI AS y FROM "
         "(VALUES ('e'), ('é'), ('E')) v(x)) t), "
         "(SELECT COUNT(*) FROM (SELECT DISTINCT x COLLATE Latin1_General_CS_AS AS y FROM "
         "(VALUES ('e'), ('é'), ('E')) v(x)) t)",
         {"1|3"}},
    });
}

TEST_F(NamedCollations, LikeMatchesUnderTheNamedCollation) {
    expectAnswers({
        {"case and accents as the collation says",
         "SELECT " + holds("'ABC' LIKE 'abc' COLLATE Latin1_General_CS_AS") + ", " +
             holds("'Müller' LIKE 'mull%' COLLATE Latin1_General_CI_AI") + ", " +
             holds("'Müller' LIKE 'Mül%' COLLATE Latin1_General_CS_AI") + ", " +
             holds("'Müller' LIKE 'mul%' COLLATE Latin1_General_CS_AI") + ", " +
             holds("'Müller' LIKE 'MÜLLER' COLLATE Latin1_General_CI_AS"),
         {"0|1|1|0|1"}},
        {"ranges in the collation's order; trailing blanks of the text; ß",
         "SELECT " + holds("'é' LIKE '[a-e]' COLLATE Latin1_General_CI_AI") + ", " + holds("'é' LIKE '[a-e]'") +
             ", " + holds("'abc ' LIKE 'abc' COLLATE Latin1_General_BIN") + ", " +
             holds("'Straße' LIKE 'Strasse' COLLATE Latin1_General_CS_AS") + ", " +
             holds("'Straße' LIKE 'Strasse' COLLATE Latin1_General_BIN") + ", " +
             holds("'a' LIKE '[A-Z]' COLLATE Latin1_General_BIN"),
         {"1|0|1|1|0|0"}},
        {"a pattern joined with + takes the collation named at its end as a whole",
         "SELECT (SELECT COUNT(*) FROM AD WHERE NAME LIKE 'm' + '%' COLLATE Latin1_General_CS_AS), "
         "(SELECT COUNT(*) FROM AD WHERE NAME LIKE RTRIM(KUERZEL) + '%' COLLATE Latin1_General_CS_AS), "
         "(SELECT COUNT(*) FROM AD WHERE NAME LIKE 'm' + '%')",
         {"1|0|2"}},
        {"the collation of the text before LIKE, and NOT LIKE",
         "SELECT (SELECT COUNT(*) FROM AD WHERE NAME COLLATE Latin1_General_CS_AS LIKE 'm%'), "
         "(SELECT COUNT(*) FROM AD WHERE NAME NOT LIKE 'M%' COLLATE Latin1_General_CS_AS), "
         "(SELECT COUNT(*) FROM AD WHERE NAME LIKE 'm%')",
         {"1|2|2"}},
    });
}

TEST_F(NamedCollations, CollationsTheDatabaseCannotHonourAreRefusedByName) {
    expectAnswers({
        {"an SQL collation orders varchar by rules of its own (ß is not ss there)",
         "SELECT " + holds("'Straße' = 'Strasse' COLLATE SQL_Latin1_General_CP1_CI_AS"), {}, kText,
         "The collation 'SQL_Latin1_General_CP1_CI_AS' is not supported by the embedded database."},
        {"options the database cannot keep", "SELECT NAME FROM AD ORDER BY NAME COLLATE Latin1_General_CI_AS_KS_WS", {}, kText,
         "The collation 'Latin1_General_CI_AS_KS_WS' is not supported by the embedded database."},
        {"another family", "SELECT " + holds("'ä' = 'ae' COLLATE German_PhoneBook_CI_AS"), {}, kText,
         "The collation 'German_PhoneBook_CI_AS' is not supported by the embedded database."},
        {"no collation at all (448)", "SELECT " + holds("'a' = 'a' COLLATE Klingon"), {}, kText,
         "Invalid collation 'Klingon'."},
        {"the engine's own names are no server collations", "SELECT " + holds("'a' = 'A' COLLATE NOCASE"), {}, kText,
         "Invalid collation 'NOCASE'."},
    });
}

// real is float(24): a value of that type keeps single precision, however it got the type. (A float
// shows 15 significant digits here: 0.1 as a real is 0.100000001490116.)
TEST_F(SinglePrecision, RealRoundsToSinglePrecision) {
    expectAnswers({
        {"CAST to real, float(24) and float(1); float(25) is float",
         "SELECT CAST(CAST(0.1 AS real) AS float), CAST(CAST(0.1 AS float(24)) AS float), "
         "CAST(CONVERT(float(1), 0.1) AS float), CAST(CAST(0.1 AS float(25)) AS float)",
         {"0.100000001490116|0.100000001490116|0.100000001490116|0.1"}},
        {"an integer beyond 24 bits loses its last digit", "SELECT CAST(CAST(16777217 AS real) AS bigint)",
         {"16777216"}},
        {"real op real, real op int, real op decimal are real; real op float is float",
         "SELECT CAST(CAST(0.1 AS real) + CAST(0.2 AS real) AS float), CAST(CAST(0.1 AS real) * 3 AS float), "
         "CAST(CAST(0.1 AS real) + 0.2 AS float), CAST(0.1 AS real) + 0.2E0",
         {"0.300000011920929|0.300000011920929|0.300000011920929|0.300000001490116"}},
        {"a quotient of reals", "SELECT CAST(CAST(1 AS real) / 3 AS float)", {"0.333333343267441"}},
        {"text of a real: six significant digits, as float's style 0",
         "SELECT CAST(CAST(0.1 AS real) AS varchar(30)), CAST(CAST(1234567.0 AS real) AS varchar)",
         {"'0.1'|'1.23457e+006'"}},
        {"ROUND of a real is a real, rounded to single precision; ABS and unary minus stay real",
         "SELECT CAST(ROUND(CAST(0.123456 AS real), 2) AS float), CAST(ABS(CAST(0.1 AS real)) + 0.2 AS float), "
         "CAST(-CAST(0.1 AS real) - 0.2 AS float), CAST(ROUND(CAST(0.1 AS real), 1) * 3 AS float)",
         {"0.119999997317791|0.300000011920929|-0.300000011920929|0.300000011920929"}},
        {"a UNION column of real and decimal is real",
         "SELECT CAST(x AS float) FROM (SELECT CAST(0.5 AS real) AS x UNION ALL SELECT 0.1) t ORDER BY 1",
         {"0.100000001490116", "0.5"}},
    });
}

TEST_F(SinglePrecision, RealColumnsKeepSinglePrecision) {
    open()->execute("CREATE TABLE MESSWERT (X real, Y float(10), Z float)");
    expectAnswers({
        {"INSERT ... VALUES stores a real",
         "DELETE FROM MESSWERT INSERT INTO MESSWERT (X, Y, Z) VALUES (0.1, 0.1, 0.1) SELECT CAST(X AS float), CAST(Y AS float), Z FROM "
         "MESSWERT",
         {"0.100000001490116|0.100000001490116|0.1"}},
        {"UPDATE ... SET and INSERT ... SELECT too",
         "DELETE FROM MESSWERT INSERT INTO MESSWERT (X) SELECT 0.2 UPDATE MESSWERT SET Y = X * 3 SELECT CAST(X AS float), CAST(Y AS float) "
         "FROM MESSWERT",
         {"0.200000002980232|0.600000023841858"}},
        {"a real column compared with a float: the real's value; with a decimal or an int: both as real",
         "DELETE FROM MESSWERT INSERT INTO MESSWERT (X) VALUES (0.1) SELECT (SELECT COUNT(*) FROM MESSWERT WHERE X = "
         "0.1E0), (SELECT COUNT(*) FROM MESSWERT WHERE X = 0.1), (SELECT COUNT(*) FROM MESSWERT WHERE 0.1 = X), "
         "(SELECT COUNT(*) FROM MESSWERT WHERE X IN (0.1, 2)), (SELECT COUNT(*) FROM MESSWERT WHERE X < 0.1)",
         {"0|1|1|1|0"}},
        {"INSERT ... VALUES without a column list stores a real too",
         "DELETE FROM MESSWERT INSERT INTO MESSWERT VALUES (0.1, 0.1, 0.1) INSERT INTO MESSWERT VALUES (0.2, 0.2, 0.2) "
         "SELECT CAST(X AS float), CAST(Y AS float), Z FROM MESSWERT ORDER BY Z",
         {"0.100000001490116|0.100000001490116|0.1", "0.200000002980232|0.200000002980232|0.2"}},
        {"BETWEEN a real and decimals or integers compares as real",
         "DELETE FROM MESSWERT INSERT INTO MESSWERT (X) VALUES (0.1) SELECT (SELECT COUNT(*) FROM MESSWERT WHERE X "
         "BETWEEN 0 AND 0.1), (SELECT COUNT(*) FROM MESSWERT WHERE X NOT BETWEEN 0.1 AND 1), "
         "(SELECT COUNT(*) FROM MESSWERT WHERE 0.1 BETWEEN X AND X)",
         {"1|0|1"}},
        {"UPDATE .. SET an integer column to a real assigns it",
         "UPDATE AD SET ANZAHL = CAST(2 AS real) WHERE ANZAHL = 3 SELECT ANZAHL FROM AD WHERE NAME = 'Müller'", {"2"}},
        {"alias = a real", "SELECT ANZAHL = CAST(0.5 AS real) FROM AD WHERE ANZAHL = 7", {"0.5"}},
        {"a decimal between a real and a decimal bound is refused, naming the construct",
         "SELECT COUNT(*) FROM MESSWERT WHERE 0.1 BETWEEN X AND 1", {}, kText,
         "BETWEEN with an integer or decimal operand, one real bound and one integer or decimal bound is not "
         "supported by the embedded database."},
        {"... and an integer between a real and a float bound (the server compares it as float with the float)",
         "SELECT CASE WHEN 16777217 BETWEEN CAST(0 AS real) AND 16777216.5E0 THEN 1 ELSE 0 END", {}, kText,
         "BETWEEN with an integer or decimal operand, one real bound and one integer or decimal bound is not "
         "supported by the embedded database."},
        {"an integer IN a list of real items compares as real",
         "SELECT CASE WHEN 16777217 IN (CAST(16777216 AS real), CAST(1 AS real)) THEN 1 ELSE 0 END, "
         "CASE WHEN 16777217 NOT IN (NULL, CAST(16777216 AS real)) THEN 1 ELSE 0 END",
         {"1|0"}},
        {"... and one with real and other items is refused, naming the construct",
         "SELECT CASE WHEN 16777217 IN (CAST(16777216 AS real), 16777217) THEN 1 ELSE 0 END", {}, kText,
         "IN with an integer or decimal operand and a list of real and other items is not supported by the "
         "embedded database."},
        {"an integer between real bounds, or a real bound and Null, compares as real",
         "SELECT CASE WHEN 16777217 BETWEEN CAST(0 AS real) AND CAST(16777216 AS real) THEN 1 ELSE 0 END, "
         "CASE WHEN 16777219 NOT BETWEEN CAST(16777220 AS real) AND NULL THEN 1 ELSE 0 END",
         {"1|0"}},
    });
}

TEST_F(SetOperatorPrecedence, IntersectBindsTighterThanUnionAndExcept) {
    expectAnswers({
        {"1 UNION (2 INTERSECT 3)", "SELECT 1 AS x UNION SELECT 2 INTERSECT SELECT 3", {"1"}},
        {"1 EXCEPT (1 INTERSECT 2)", "SELECT 1 AS x EXCEPT SELECT 1 INTERSECT SELECT 2", {"1"}},
        {"UNION ALL around an INTERSECT in the middle",
         "SELECT 3 AS x UNION ALL SELECT 2 INTERSECT SELECT 2 UNION ALL SELECT 3 ORDER BY 1", {"2", "3", "3"}},
        {"a run of INTERSECTs, and ORDER BY a name of the first member",
         "SELECT 5 AS n UNION SELECT 2 INTERSECT SELECT 2 INTERSECT SELECT 2 ORDER BY n DESC", {"5", "2"}},
        {"INTERSECT first reads left to right anyway", "SELECT 1 AS x INTERSECT SELECT 1 UNION SELECT 2 ORDER BY 1",
         {"1", "2"}},
        {"UNION and EXCEPT left to right", "SELECT 1 AS x UNION SELECT 2 EXCEPT SELECT 1", {"2"}},
        {"parentheses decide", "(SELECT 1 AS x UNION SELECT 2) INTERSECT SELECT 2", {"2"}},
        {"members in parentheses", "SELECT 1 AS x UNION (SELECT 2) INTERSECT (SELECT 3)", {"1"}},
        {"in a derived table", "SELECT COUNT(*) FROM (SELECT 1 AS x UNION SELECT 2 INTERSECT SELECT 3) t", {"1"}},
        {"members that read tables",
         "SELECT NAME FROM AD WHERE ANZAHL = 3 UNION SELECT NAME FROM AD WHERE ANZAHL = 7 INTERSECT SELECT NAME FROM "
         "AD WHERE ANZAHL IS NULL",
         {"'Müller'"}},
        {"a later member's TOP", "SELECT 1 AS x UNION SELECT TOP 1 2 INTERSECT SELECT 3", {"1"}},
    });
}

}  // namespace
}  // namespace kx::db::test
