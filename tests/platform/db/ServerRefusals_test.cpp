// What the server refuses is refused here too, with the server's text: forms the engine underneath
// would answer (a remainder of floats, a window without the order its function needs, a constant
// to sort by ...), and forms the engine refuses in words of its own that would name nothing.
// AD: Müller ANZAHL 3, WERT 0.25; meier ANZAHL 7; Zander all Null.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DbFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/sqlite/EngineMessages.h"

namespace kx::db::test {
namespace {

using ServerRefusals = DbFixture;

constexpr int32_t kText = hresult::kCommandText;

TEST_F(ServerRefusals, OperandsTheServerRefuses) {
    expectAnswers({
        {"402: a float remainder", "SELECT 5.5E0 % 2", {}, kText,
         "The data types float and int are incompatible in the modulo operator."},
        {"... the float on the right", "SELECT 7 % CAST(2 AS float)", {}, kText,
         "The data types int and float are incompatible in the modulo operator."},
        {"... a real", "SELECT CAST(7 AS real) % 2", {}, kText,
         "The data types real and int are incompatible in the modulo operator."},
        {"... a float column", "SELECT ANZAHL % WERT FROM AD", {}, kText,
         "The data types int and float are incompatible in the modulo operator."},
        {"... a float column of a table value constructor", "SELECT x % 2 FROM (VALUES (1.5E0), (2E0)) v(x)", {},
         kText, "The data types float and int are incompatible in the modulo operator."},
        {"... of a common table expression", "WITH c AS (SELECT CAST(7 AS float) AS f) SELECT 10 % f FROM c", {},
         kText, "The data types int and float are incompatible in the modulo operator."},
        {"... in a WHERE clause", "SELECT NAME FROM AD WHERE WERT % 2 = 0", {}, kText,
         "The data types float and int are incompatible in the modulo operator."},
        {"a decimal remainder is answered", "SELECT 7.5 % 2, -7 % 3", {"1.5|-1"}},
        {"... a money one too", "SELECT CAST(7.5 AS money) % 2", {"1.5"}},
        {"4151: NULLIF of the Null constant", "SELECT NULLIF(NULL, 5)", {}, kText,
         "The type of the first argument to NULLIF cannot be the NULL constant because the type of the first "
         "argument has to be known."},
        {"... against Null too", "SELECT NULLIF(NULL, NULL)", {}, kText,
         "The type of the first argument to NULLIF cannot be the NULL constant because the type of the first "
         "argument has to be known."},
        {"... in parentheses", "SELECT NULLIF((NULL), 5)", {}, kText,
         "The type of the first argument to NULLIF cannot be the NULL constant because the type of the first "
         "argument has to be known."},
        {"a typed Null is allowed", "SELECT NULLIF(CAST(NULL AS int), 5), NULLIF(5, NULL), NULLIF(ANZAHL, 3) FROM AD "
                                    "WHERE ANZAHL = 3",
         {"Null|5|Null"}},
    });
}

TEST_F(ServerRefusals, TopCounts) {
    expectAnswers({
        {"a percent beyond 100", "SELECT TOP 101 PERCENT NAME FROM AD", {}, kText,
         "Percent values must be between 0 and 100."},
        {"... in parentheses", "SELECT TOP (150) PERCENT x FROM (VALUES (1), (2)) v(x)", {}, kText,
         "Percent values must be between 0 and 100."},
        {"... with places", "SELECT TOP 100.5 PERCENT NAME FROM AD", {}, kText,
         "Percent values must be between 0 and 100."},
        {"... below 0", "SELECT TOP (-1) PERCENT NAME FROM AD", {}, kText,
         "Percent values must be between 0 and 100."},
        {"... in a derived table", "SELECT COUNT(*) FROM (SELECT TOP 200 PERCENT NAME FROM AD ORDER BY NAME) t", {},
         kText, "Percent values must be between 0 and 100."},
        {"100 percent is every row", "SELECT COUNT(*) FROM (SELECT TOP 100 PERCENT NAME FROM AD) t", {"3"}},
        {"0 percent is none", "SELECT COUNT(*) FROM (SELECT TOP 0 PERCENT NAME FROM AD) t", {"0"}},
        {"1014: a negative count", "SELECT TOP (-1) NAME FROM AD", {}, kText,
         "A TOP N or FETCH rows count value may not be negative."},
        {"... in a common table expression", "WITH c AS (SELECT TOP (-2) x FROM (VALUES (1)) v(x)) SELECT x FROM c",
         {}, kText, "A TOP N or FETCH rows count value may not be negative."},
        {"... FETCH of a negative count", "SELECT NAME FROM AD ORDER BY NAME OFFSET 0 ROWS FETCH NEXT (-1) ROWS ONLY",
         {}, kText, "The number of rows provided for a FETCH clause must be greater then zero."},
    });
}

// A count given as a parameter is checked when the statement runs, as the server checks it.
TEST_F(ServerRefusals, CountsOfParameters) {
    struct Case {
        const char* sql;
        Value value;
        std::vector<std::string> rows;
        const char* message;  // nullptr where the rows come
    };
    const std::vector<Case> cases = {
        {"SELECT TOP (?) NAME FROM AD ORDER BY NAME", Value(-1), {}, "A TOP N or FETCH rows count value may not be negative."},
        {"SELECT TOP (?) NAME FROM AD ORDER BY NAME", Value(1), {"'meier '"}, nullptr},
        {"SELECT TOP (?) PERCENT NAME FROM AD ORDER BY NAME", Value(101), {}, "Percent values must be between 0 and 100."},
        {"SELECT TOP (?) PERCENT NAME FROM AD ORDER BY NAME", Value(50), {"'meier '", "'Müller'"}, nullptr},
        {"SELECT TOP (? + 1) WITH TIES NAME FROM AD ORDER BY NAME", Value(-3), {},
         "A TOP N or FETCH rows count value may not be negative."},
        {"SELECT NAME FROM AD ORDER BY NAME OFFSET ? ROWS", Value(-1), {},
         "The offset specified in a OFFSET clause may not be negative."},
        {"SELECT NAME FROM AD ORDER BY NAME OFFSET 0 ROWS FETCH NEXT ? ROWS ONLY", Value(0), {},
         "The number of rows provided for a FETCH clause must be greater then zero."},
        {"SELECT NAME FROM AD ORDER BY NAME OFFSET 1 ROWS FETCH NEXT ? ROWS ONLY", Value(1), {"'Müller'"}, nullptr},
        {"SELECT LAG(NAME, ?) OVER (ORDER BY NAME) FROM AD", Value(-1), {},
         "Offset parameter for Lag and Lead functions cannot be a negative value."},
        {"SELECT NAME FROM AD ORDER BY ?", Value(1), {},
         "The SELECT item identified by the ORDER BY number 1 contains a variable as part of the expression "
         "identifying a column position. Variables are only allowed when ordering by an expression referencing a "
         "column name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto con = open();
        try {
            auto cur = con->prepare(c.sql)->query(std::vector<Value>{c.value});
            std::vector<std::string> got;
            while (cur->next()) got.push_back(toDisplayText(cur->value(0)));
            EXPECT_EQ(c.message, nullptr) << "ran";
            EXPECT_EQ(got, c.rows);
        } catch (const DbError& e) {
            ASSERT_NE(c.message, nullptr) << e.description();
            EXPECT_EQ(e.number(), kText);
            EXPECT_EQ(e.description(), c.message);
        }
    }
}

TEST_F(ServerRefusals, WindowsTheServerRefuses) {
    constexpr const char* kNoDistinct = "Use of DISTINCT is not allowed with the OVER clause.";
    constexpr const char* kRange = "RANGE is only supported with UNBOUNDED and CURRENT ROW window frame delimiters.";
    constexpr const char* kNegativeOffset = "Offset parameter for Lag and Lead functions cannot be a negative value.";
    constexpr const char* kNtile = "The function 'NTILE' takes only a positive int or bigint expression as its input.";
    expectAnswers({
        {"4112: ROW_NUMBER needs an ORDER BY", "SELECT ROW_NUMBER() OVER () FROM AD", {}, kText,
         "The function 'ROW_NUMBER' must have an OVER clause with ORDER BY."},
        {"... with PARTITION BY alone", "SELECT RANK() OVER (PARTITION BY NAME) FROM AD", {}, kText,
         "The function 'RANK' must have an OVER clause with ORDER BY."},
        {"... DENSE_RANK", "SELECT x, DENSE_RANK() OVER () FROM (VALUES (1)) v(x)", {}, kText,
         "The function 'DENSE_RANK' must have an OVER clause with ORDER BY."},
        {"... NTILE", "SELECT NTILE(2) OVER () FROM AD", {}, kText,
         "The function 'NTILE' must have an OVER clause with ORDER BY."},
        {"... LAG", "SELECT LAG(NAME) OVER () FROM AD", {}, kText,
         "The function 'LAG' must have an OVER clause with ORDER BY."},
        {"... LEAD, lower case", "SELECT lead(NAME, 1) over (partition by NAME) FROM AD", {}, kText,
         "The function 'LEAD' must have an OVER clause with ORDER BY."},
        {"... FIRST_VALUE", "SELECT FIRST_VALUE(NAME) OVER () FROM AD", {}, kText,
         "The function 'FIRST_VALUE' must have an OVER clause with ORDER BY."},
        {"... in a derived table", "SELECT COUNT(*) FROM (SELECT ROW_NUMBER() OVER () AS n FROM AD) t", {}, kText,
         "The function 'ROW_NUMBER' must have an OVER clause with ORDER BY."},
        {"an aggregate needs none", "SELECT COUNT(*) OVER (), SUM(ANZAHL) OVER (PARTITION BY AKTIV) FROM AD "
                                    "WHERE ANZAHL = 3",
         {"1|3"}},
        {"10752: ROW_NUMBER takes no frame",
         "SELECT ROW_NUMBER() OVER (ORDER BY NAME ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM AD", {},
         kText, "The function 'ROW_NUMBER' may not have a window frame."},
        {"... LAG neither", "SELECT LAG(NAME) OVER (ORDER BY NAME ROWS UNBOUNDED PRECEDING) FROM AD", {}, kText,
         "The function 'LAG' may not have a window frame."},
        {"a frame needs an ORDER BY", "SELECT SUM(ANZAHL) OVER (ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM AD",
         {}, kText, "Window frame with ROWS or RANGE must have an ORDER BY clause."},
        {"4194: RANGE with an offset", "SELECT SUM(ANZAHL) OVER (ORDER BY ANZAHL RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM AD",
         {}, kText, kRange},
        {"... FOLLOWING", "SELECT SUM(x) OVER (ORDER BY x RANGE BETWEEN CURRENT ROW AND 2 FOLLOWING) FROM (VALUES (1)) v(x)",
         {}, kText, kRange},
        {"... a frame start alone", "SELECT SUM(ANZAHL) OVER (ORDER BY ANZAHL RANGE 1 PRECEDING) FROM AD", {}, kText,
         kRange},
        {"RANGE with UNBOUNDED and CURRENT ROW is answered",
         "SELECT SUM(ANZAHL) OVER (ORDER BY ANZAHL RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM AD "
         "WHERE ANZAHL IS NOT NULL",
         {"3", "10"}},
        {"... ROWS with an offset too",
         "SELECT SUM(x) OVER (ORDER BY x ROWS BETWEEN 1 PRECEDING AND 1 FOLLOWING) FROM (VALUES (1), (2), (4)) v(x)",
         {"3", "7", "6"}},
        {"8730: LAG with a negative offset", "SELECT LAG(NAME, -1) OVER (ORDER BY NAME) FROM AD", {}, kText,
         kNegativeOffset},
        {"... LEAD", "SELECT LEAD(x, -2, 0) OVER (ORDER BY x) FROM (VALUES (1), (2)) v(x)", {}, kText, kNegativeOffset},
        {"... in parentheses", "SELECT LEAD(x, (-1)) OVER (ORDER BY x) FROM (VALUES (1), (2)) v(x)", {}, kText,
         kNegativeOffset},
        {"... a column's negative offset, when the row is read",
         "SELECT LAG(x, y) OVER (ORDER BY x) FROM (VALUES (1, -1), (2, -1)) v(x, y)", {}, kText, kNegativeOffset},
        {"... LEAD's", "SELECT LEAD(x, y, 9) OVER (ORDER BY x) FROM (VALUES (1, 0), (2, -1)) v(x, y)", {}, kText,
         kNegativeOffset},
        {"a column's offset is answered",
         "SELECT LEAD(x, y, 9) OVER (ORDER BY x) FROM (VALUES (1, 1), (2, 1)) v(x, y)", {"2", "9"}},
        {"an offset of 0 is the row itself", "SELECT LAG(x, 0) OVER (ORDER BY x) FROM (VALUES (1), (2)) v(x)",
         {"1", "2"}},
        {"NTILE of 0", "SELECT NTILE(0) OVER (ORDER BY NAME) FROM AD", {}, kText, kNtile},
        {"... of a negative count", "SELECT NTILE(-3) OVER (ORDER BY x) FROM (VALUES (1)) v(x)", {}, kText, kNtile},
        {"... of a column that is 0", "SELECT NTILE(x) OVER (ORDER BY x) FROM (VALUES (0)) v(x)", {}, kText, kNtile},
        {"10759: COUNT(DISTINCT) over a window", "SELECT COUNT(DISTINCT NAME) OVER () FROM AD", {}, kText,
         kNoDistinct},
        {"... SUM(DISTINCT) with a partition",
         "SELECT SUM(DISTINCT x) OVER (PARTITION BY x) FROM (VALUES (1), (1)) v(x)", {}, kText, kNoDistinct},
        {"... in a common table expression",
         "WITH c AS (SELECT AVG(DISTINCT ANZAHL) OVER () AS a FROM AD) SELECT a FROM c", {}, kText, kNoDistinct},
        {"COUNT(DISTINCT) without a window is answered", "SELECT COUNT(DISTINCT x) FROM (VALUES (1), (1), (2)) v(x)",
         {"2"}},
        {"4113: a function that is no window function", "SELECT UPPER(NAME) OVER () FROM AD", {}, kText,
         "The function 'UPPER' is not a valid windowing function, and cannot be used with the OVER clause."},
        {"... LEFT", "SELECT LEFT(NAME, 1) OVER (ORDER BY NAME) FROM AD", {}, kText,
         "The function 'LEFT' is not a valid windowing function, and cannot be used with the OVER clause."},
        {"5309: a constant to order a window by", "SELECT ROW_NUMBER() OVER (ORDER BY 'x') FROM AD", {}, kText,
         "Windowed functions, aggregates and NEXT VALUE FOR functions do not support constants as ORDER BY clause "
         "expressions."},
        {"5308: a position to order a window by", "SELECT ROW_NUMBER() OVER (ORDER BY 1) FROM AD", {}, kText,
         "Windowed functions, aggregates and NEXT VALUE FOR functions do not support integer indices as ORDER BY "
         "clause expressions."},
        {"a sub-query is no constant", "SELECT ROW_NUMBER() OVER (ORDER BY (SELECT NULL)) FROM AD WHERE ANZAHL = 3",
         {"1"}},
    });
}

TEST_F(ServerRefusals, DerivedTablesAndOrders) {
    expectAnswers({
        {"102: a derived table without a name", "SELECT x FROM (SELECT 1 AS x)", {}, kText,
         "Incorrect syntax near ')'."},
        {"... before WHERE", "SELECT x FROM (SELECT 1 AS x) WHERE x = 1", {}, kText,
         "Incorrect syntax near the keyword 'WHERE'."},
        {"... of a union", "SELECT * FROM (SELECT NAME FROM AD UNION SELECT 'x')", {}, kText,
         "Incorrect syntax near ')'."},
        {"8155: a derived table's column without a name", "SELECT * FROM (SELECT 1) t", {}, kText,
         "No column name was specified for column 1 of 't'."},
        {"... the second", "SELECT t.a FROM (SELECT NAME AS a, COUNT(*) FROM AD GROUP BY NAME) AS t", {}, kText,
         "No column name was specified for column 2 of 't'."},
        {"... of a common table expression", "WITH c AS (SELECT ANZAHL + 1 FROM AD) SELECT * FROM c", {}, kText,
         "No column name was specified for column 1 of 'c'."},
        {"... a union's names are the first member's",
         "SELECT * FROM (SELECT 1 UNION ALL SELECT 2 AS a) t", {}, kText,
         "No column name was specified for column 1 of 't'."},
        {"8156: a column named twice", "SELECT * FROM (SELECT 1 AS a, 2 AS a) t", {}, kText,
         "The column 'a' was specified multiple times for 't'."},
        {"... by two tables' columns", "SELECT COUNT(*) FROM (SELECT a.DSN, b.DSN FROM AD a JOIN AKT b ON b.AD_DSN = a.DSN) t",
         {}, kText, "The column 'DSN' was specified multiple times for 't'."},
        {"named columns, a column list, a star pass",
         "SELECT t.x, t.NAME, c.y, u.z FROM (SELECT 1 AS x, NAME FROM AD WHERE ANZAHL = 3) t, "
         "(SELECT * FROM (VALUES (2)) v(y)) c, (SELECT 3 AS z UNION SELECT 4) u WHERE u.z = 3",
         {"1|'Müller'|2|3"}},
        {"... a column named with its table and schema",
         "SELECT t.NAME FROM (SELECT dbo.AD.NAME FROM dbo.AD WHERE ANZAHL = 3) t", {"'Müller'"}},
        {"... tables joined in parentheses", "SELECT a.x, b.NAME FROM ((SELECT 1 AS x) a JOIN AD b ON b.ANZAHL = 3)",
         {"1|'Müller'"}},
        {"... a union in parentheses", "SELECT COUNT(*) FROM ((SELECT 1 AS x) UNION (SELECT 2)) u", {"2"}},
        {"... a common table expression with a column list", "WITH c(n) AS (SELECT 1 + 1) SELECT n FROM c", {"2"}},
        {"... an EXISTS sub-query needs no names", "SELECT COUNT(*) FROM AD WHERE EXISTS (SELECT 1, 1)", {"3"}},
        {"207: a union ordered by a later member's name", "SELECT 2 AS n UNION ALL SELECT 1 AS m ORDER BY m", {},
         kText, "Invalid column name 'm'."},
        {"... a later member's column", "SELECT NAME AS n FROM AD UNION SELECT BETREFF FROM AKT ORDER BY BETREFF", {},
         kText, "Invalid column name 'BETREFF'."},
        {"... the first member's name sorts", "SELECT 2 AS n UNION ALL SELECT 1 AS m ORDER BY n", {"1", "2"}},
        {"... so does its column's", "SELECT x FROM (VALUES (2)) v(x) UNION SELECT 1 ORDER BY x DESC", {"2", "1"}},
        {"408: a constant in ORDER BY", "SELECT NAME FROM AD ORDER BY 'x'", {}, kText,
         "A constant expression was encountered in the ORDER BY list, position 1."},
        {"... the second item", "SELECT x FROM (VALUES (1)) v(x) ORDER BY x, N'y'", {}, kText,
         "A constant expression was encountered in the ORDER BY list, position 2."},
        {"... Null", "SELECT NAME FROM AD ORDER BY NULL", {}, kText,
         "A constant expression was encountered in the ORDER BY list, position 1."},
        {"... of a union", "SELECT 1 AS a UNION SELECT 2 ORDER BY 'a'", {}, kText,
         "A constant expression was encountered in the ORDER BY list, position 1."},
        {"... in a derived table", "SELECT COUNT(*) FROM (SELECT TOP 1 NAME FROM AD ORDER BY 'x' DESC) t", {}, kText,
         "A constant expression was encountered in the ORDER BY list, position 1."},
        {"a position is no constant", "SELECT NAME FROM AD WHERE ANZAHL > 0 ORDER BY 1 DESC", {"'Müller'", "'meier '"}},
    });
}

TEST_F(ServerRefusals, AliasesInHaving) {
    expectAnswers({
        {"207: an alias in HAVING", "SELECT NAME AS s FROM AD t GROUP BY NAME HAVING s > 'a'", {}, kText,
         "Invalid column name 's'."},
        {"... of an aggregate", "SELECT t.NAME, COUNT(*) AS n FROM AD t GROUP BY t.NAME HAVING n > 1", {}, kText,
         "Invalid column name 'n'."},
        {"... over a table value constructor", "SELECT SUM(x) AS s FROM (VALUES (1), (2)) t(x) HAVING s > 1", {},
         kText, "Invalid column name 's'."},
        {"... of a derived table", "SELECT k AS s FROM (SELECT NAME AS k FROM AD) t GROUP BY k HAVING s > 'a'", {},
         kText, "Invalid column name 's'."},
        {"the column itself is allowed", "SELECT NAME AS s FROM AD t GROUP BY NAME HAVING NAME > 'n' ORDER BY s",
         {"'Zander'"}},
    });
}

// The engine's texts for what the rewrite does not catch before it (a count known only when the
// rows are read, for one) are answered with the server's, or name the construct.
TEST(ServerRefusalTexts, EngineTextsOfRefusedForms) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"argument of ntile must be a positive integer",
         "The function 'NTILE' takes only a positive int or bigint expression as its input."},
        {"DISTINCT is not supported for window functions", "Use of DISTINCT is not allowed with the OVER clause."},
        {"RANGE with offset PRECEDING/FOLLOWING requires one ORDER BY expression",
         "RANGE is only supported with UNBOUNDED and CURRENT ROW window frame delimiters."},
        {"upper() may not be used as a window function",
         "The function 'upper' is not a valid windowing function, and cannot be used with the OVER clause."},
        {"aggregate functions are not allowed in the GROUP BY clause",
         "Cannot use an aggregate or a subquery in an expression used for the group by list of a GROUP BY clause."},
        {"expected 2 columns for 'c' but got 1", "'c' has fewer columns than were specified in the column list."},
        {"expected 1 columns for 'c' but got 3", "'c' has more columns than were specified in the column list."},
        {"DISTINCT aggregates must have exactly one argument", "Incorrect syntax near ','."},
    };
    for (const auto& [engine, caller] : cases) EXPECT_EQ(sqlite::callerMessage(engine), caller) << engine;
    // Texts that have no server counterpart name their construct.
    for (const auto& [engine, named] : std::vector<std::pair<std::string, std::string>>{
             {"unsupported frame clause", "window frame"},
             {"frame starting offset must be a non-negative integer", "window frame"},
             {"cannot use window functions in recursive queries", "recursive"},
             {"HAVING clause on a non-aggregate query", "HAVING"},
             {"row value misused", "list of values"},
             {"interrupted", "cancelled"},
             {"KX_CONVERT() may not be used as a window function", "OVER"},
         }) {
        const std::string m = sqlite::callerMessage(engine);
        EXPECT_NE(m.find(named), std::string::npos) << engine << ": " << m;
        EXPECT_EQ(m.find("KX_"), std::string::npos) << m;
        EXPECT_EQ(m.find("embedded database does not support."), std::string::npos) << engine << ": " << m;
    }
}

}  // namespace
}  // namespace kx::db::test
