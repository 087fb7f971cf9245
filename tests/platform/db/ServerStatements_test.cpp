// Statements as the server runs them: UPDATE and DELETE with a FROM clause of joins, forms of a
// statement the server refuses (answered here otherwise by the engine), and the server's texts for
// faults the engine names in words of its own.
// AD: Müller (1) ANZAHL 3, meier (2) ANZAHL 7, Zander (3). AKT: B1 of Müller 'Anruf', B2 of meier
// (AD_B_DSN Müller) 'Brief', B3 of meier 'Besuch'. AKTDET: C1 of B3. VERTRÄGE: A1 of Müller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/db/DbError.h"

namespace kx::db::test {
namespace {

constexpr int32_t kText = hresult::kCommandText;

// A write, the rows it counts (@@ROWCOUNT right after it), and a query that shows what it left.
struct WriteCase {
    const char* server;
    std::string write;
    int64_t count;
    std::string check;
    std::vector<std::string> rows;
};

class ServerStatements : public DbFixture {
  protected:
    // Each case on a database of its own, made anew from the test schema.
    void expectWrites(const std::vector<WriteCase>& cases, const std::string& prefix) const {
        int n = 0;
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(c.server);
            const std::string catalog = prefix + std::to_string(n++);
            createCatalog(catalog, kTestSchema);
            auto con = open(catalog);
            try {
                con->execute(c.write);
                EXPECT_EQ(rows(*con, "SELECT @@ROWCOUNT"), std::vector<std::string>{std::to_string(c.count)})
                    << c.write;
                EXPECT_EQ(rows(*con, c.check), c.rows) << c.write;
            } catch (const DbError& e) {
                ADD_FAILURE() << c.write << " failed: " << e.description();
            }
        }
    }
};

TEST_F(ServerStatements, JoinedUpdates) {
    const std::string akt = "SELECT BETREFF FROM AKT ORDER BY DSN";
    expectWrites(
                 {
                     {"the target by its alias", "UPDATE k SET BETREFF = a.NAME FROM AKT k JOIN AD a ON a.DSN = k.AD_DSN",
                      3, akt, {"'Müller'", "'meier '", "'meier '"}},
                     {"the target by its name, unaliased in the join",
                      "UPDATE AKT SET BETREFF = a.NAME FROM AKT JOIN AD a ON a.DSN = AKT.AD_DSN WHERE a.ANZAHL > 5", 2,
                      akt, {"'Anruf'", "'meier '", "'meier '"}},
                     {"the target by its name, aliased once in the join",
                      "UPDATE AKT SET BETREFF = 'x' FROM AKT k INNER JOIN AD a ON a.DSN = k.AD_DSN WHERE a.NAME = 'Müller'",
                      1, akt, {"'x'", "'Brief'", "'Besuch'"}},
                     {"the target outside the FROM clause joins it",
                      "UPDATE AKT SET BETREFF = a.FIRMA FROM AD a WHERE a.DSN = AKT.AD_B_DSN", 1, akt,
                      {"'Anruf'", "'Äpfel GmbH'", "'Besuch'"}},
                     {"a LEFT JOIN changes rows without a partner too",
                      "UPDATE k SET BETREFF = ISNULL(a.NAME, '-') FROM AKT k LEFT JOIN AD a ON a.DSN = k.AD_B_DSN", 3,
                      akt, {"'-'", "'Müller'", "'-'"}},
                     {"several columns, the target's own on the right",
                      "UPDATE k SET BETREFF = k.BETREFF + '/' + a.NAME, AD_B_DSN = a.DSN FROM AKT AS k INNER JOIN AD AS "
                      "a ON a.DSN = k.AD_DSN WHERE k.BETREFF LIKE 'B%'",
                      2, "SELECT BETREFF, AD_B_DSN FROM AKT ORDER BY DSN",
                      {"'Anruf'|Null", "'Brief/meier '|'{00000000-0000-0000-0000-000000000002}'",
                       "'Besuch/meier '|'{00000000-0000-0000-0000-000000000002}'"}},
                     {"a row met by several joined rows is changed once",
                      "UPDATE a SET ANZAHL = ANZAHL + 1 FROM AD a JOIN AKT k ON k.AD_DSN = a.DSN", 2,
                      "SELECT ANZAHL FROM AD ORDER BY DSN", {"4", "8", "Null"}},
                     {"... with the value of one of them",
                      "UPDATE a SET NAME = k.BETREFF FROM AD a JOIN AKT k ON k.AD_DSN = a.DSN WHERE a.ANZAHL = 7", 1,
                      "SELECT COUNT(*) FROM AD WHERE NAME IN ('Brief', 'Besuch')", {"1"}},
                     {"joined to a derived table of groups",
                      "UPDATE k SET BETREFF = CAST(n.c AS varchar(10)) FROM AKT k JOIN (SELECT AD_DSN, COUNT(*) AS c "
                      "FROM AKT GROUP BY AD_DSN) n ON n.AD_DSN = k.AD_DSN",
                      3, akt, {"'1'", "'2'", "'2'"}},
                     {"a literal is read for the target's column",
                      "UPDATE a SET ANGELEGT = '03.04.2010' FROM AD a JOIN VERTRÄGE v ON v.AD_DSN = a.DSN", 1,
                      "SELECT ANGELEGT FROM AD WHERE ANZAHL = 3", {"'2010-04-03 00:00:00'"}},
                     {"a self join with aliases",
                      "UPDATE b SET BETREFF = a.BETREFF FROM AKT a JOIN AKT b ON a.AD_DSN = b.AD_DSN AND a.DSN < b.DSN",
                      1, akt, {"'Anruf'", "'Brief'", "'Brief'"}},
                     {"tables named with their owner, a comma join, no row met",
                      "UPDATE dbo.AKT SET BETREFF = 'y' FROM dbo.AKT, AD a WHERE a.DSN = AKT.AD_DSN AND a.NAME = 'Zander'",
                      0, akt, {"'Anruf'", "'Brief'", "'Besuch'"}},
                 },
                 "upd");
}

TEST_F(ServerStatements, JoinedDeletes) {
    expectWrites(
                 {
                     {"the target by its alias",
                      "DELETE k FROM AKTDET k JOIN AKT a ON a.DSN = k.AKT_DSN WHERE a.BETREFF = 'Besuch'", 1,
                      "SELECT COUNT(*) FROM AKTDET", {"0"}},
                     {"DELETE FROM the target's name",
                      "DELETE FROM AKT FROM AKT JOIN AD a ON a.DSN = AKT.AD_DSN WHERE a.ANZAHL = 7", 2,
                      "SELECT BETREFF FROM AKT", {"'Anruf'"}},
                     {"the name of a table aliased once",
                      "DELETE AKT FROM AKT k INNER JOIN AD a ON a.DSN = k.AD_DSN WHERE a.NAME = 'Müller'", 1,
                      "SELECT BETREFF FROM AKT ORDER BY DSN", {"'Brief'", "'Besuch'"}},
                     {"the rows a LEFT JOIN finds no partner for",
                      "DELETE FROM k FROM AKT k LEFT JOIN AKTDET d ON d.AKT_DSN = k.DSN WHERE d.DSN IS NULL", 2,
                      "SELECT BETREFF FROM AKT", {"'Besuch'"}},
                     {"the target outside the FROM clause joins it",
                      "DELETE AKT FROM AD a WHERE a.DSN = AKT.AD_DSN AND a.NAME = 'Müller'", 1,
                      "SELECT COUNT(*) FROM AKT", {"2"}},
                     {"a row met by several joined rows is deleted once",
                      "DELETE a FROM AD a JOIN AKT k ON k.AD_DSN = a.DSN", 2, "SELECT NAME FROM AD", {"'Zander'"}},
                 },
                 "del");
}

TEST_F(ServerStatements, JoinedWritesTheServerRefuses) {
    expectAnswers({
        {"8154: the target's table twice in the join",
         "UPDATE AKT SET BETREFF = 'x' FROM AKT a JOIN AKT b ON a.DSN = b.DSN", {}, kText,
         "The table 'AKT' is ambiguous."},
        {"... DELETE alike", "DELETE AKT FROM AKT a, AKT b WHERE a.DSN = b.DSN", {}, kText,
         "The table 'AKT' is ambiguous."},
        {"208: an alias the FROM clause does not give", "UPDATE x SET BETREFF = 'x' FROM AKT k", {}, hresult::kUnknownTable,
         "Invalid object name 'x'."},
        {"a derived table joined, no row met", "DELETE k FROM AKT k JOIN (SELECT DSN FROM AD) d ON d.DSN = k.AD_DSN "
                                               "WHERE 1 = 0 SELECT COUNT(*) FROM AKT",
         {"3"}},
        {"refused: a derived table as the target", "UPDATE d SET NAME = 'x' FROM (SELECT NAME FROM AD) d", {}, kText,
         "UPDATE of a derived table, a common table expression or a table of another database through a FROM clause "
         "is not supported by the embedded database."},
        {"refused: after a common table expression",
         "WITH c AS (SELECT DSN FROM AD) DELETE k FROM AKT k JOIN c ON c.DSN = k.AD_DSN", {}, kText,
         "DELETE with a FROM clause after a common table expression is not supported by the embedded database."},
        {"refused: TOP with a FROM clause", "DELETE TOP (1) k FROM AKT k JOIN AD a ON a.DSN = k.AD_DSN", {}, kText,
         "DELETE TOP with a FROM clause is not supported by the embedded database."},
    });
}

TEST_F(ServerStatements, FormsTheServerRefuses) {
    open()->execute("CREATE VIEW V_NAMES AS SELECT TOP 2 NAME FROM AD ORDER BY NAME");
    constexpr const char* kOrderBy =
        "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common table "
        "expressions, unless TOP, OFFSET or FOR XML is also specified.";
    expectAnswers({
        {"1033: ORDER BY in a derived table", "SELECT COUNT(*) FROM (SELECT NAME FROM AD ORDER BY NAME) t", {}, kText,
         kOrderBy},
        {"... in a common table expression", "WITH c AS (SELECT NAME FROM AD ORDER BY NAME) SELECT COUNT(*) FROM c", {},
         kText, kOrderBy},
        {"... in a sub-query", "SELECT NAME FROM AD WHERE DSN IN (SELECT AD_DSN FROM AKT ORDER BY BETREFF)", {}, kText,
         kOrderBy},
        {"... in a view", "CREATE VIEW V_X AS SELECT NAME FROM AD ORDER BY NAME", {}, kText, kOrderBy},
        {"with TOP it stands", "SELECT COUNT(*) FROM (SELECT TOP 2 NAME FROM AD ORDER BY NAME) t", {"2"}},
        {"... with OFFSET", "SELECT COUNT(*) FROM (SELECT NAME FROM AD ORDER BY NAME OFFSET 1 ROWS) t", {"2"}},
        {"... a view with TOP", "SELECT COUNT(*) FROM V_NAMES", {"2"}},
        {"... a window's ORDER BY", "SELECT COUNT(*) FROM (SELECT ROW_NUMBER() OVER (ORDER BY NAME) AS r FROM AD) t",
         {"3"}},
        {"4145: a bit column as the condition", "SELECT COUNT(*) FROM AD WHERE AKTIV", {}, kText,
         "An expression of non-boolean type specified in a context where a condition is expected, near 'AKTIV'."},
        {"... beside OR", "SELECT COUNT(*) FROM AD WHERE AKTIV = 1 OR AKTIV", {}, kText, nullptr},
        {"... NOT of a column", "SELECT COUNT(*) FROM AD WHERE NOT AKTIV", {}, kText, nullptr},
        {"... in ON", "SELECT COUNT(*) FROM AD a JOIN AKT k ON a.AKTIV", {}, kText, nullptr},
        {"... in HAVING", "SELECT COUNT(*) FROM AD GROUP BY AKTIV HAVING COUNT(*)", {}, kText, nullptr},
        {"... a number", "SELECT COUNT(*) FROM AD WHERE 1", {}, kText, nullptr},
        {"... of UPDATE", "UPDATE AD SET ANZAHL = 1 WHERE AKTIV", {}, kText, nullptr},
        {"... of IF", "IF 1 SELECT 2", {}, kText, nullptr},
        {"... beside AND in CASE WHEN", "SELECT CASE WHEN ANZAHL > 1 AND AKTIV THEN 1 END FROM AD", {}, kText, nullptr},
        {"... in parentheses", "SELECT COUNT(*) FROM AD WHERE (ANZAHL > 1 OR (AKTIV))", {}, kText, nullptr},
        {"conditions stand", "SELECT COUNT(*) FROM AD WHERE AKTIV = 1 OR (ANZAHL > 5 AND NOT AKTIV = 1)", {"2"}},
        {"... BETWEEN beside AND", "SELECT COUNT(*) FROM AD WHERE ANZAHL BETWEEN 1 AND 5 AND AKTIV = 1", {"1"}},
        {"... IF EXISTS", "IF EXISTS (SELECT 1 FROM AD WHERE ANZAHL = 7) SELECT 1 ELSE SELECT 2", {"1"}},
        {"... EXISTS", "SELECT COUNT(*) FROM AD WHERE EXISTS (SELECT 1 FROM AKT WHERE AKT.AD_DSN = AD.DSN)", {"2"}},
        {"207: TRUE is no literal", "SELECT COUNT(*) FROM AD WHERE AKTIV = TRUE", {}, kText,
         "Invalid column name 'TRUE'."},
        {"... nor FALSE", "SELECT FALSE", {}, kText, "Invalid column name 'FALSE'."},
        {"... a name after AS is a name", "SELECT 1 AS true", {"1"}},
        {"the texts 'true' and 'false' convert to bit", "SELECT COUNT(*) FROM AD WHERE AKTIV = 'true'", {"1"}},
        {"|| is no operator", "SELECT 'a' || 'b'", {}, kText, "Incorrect syntax near '|'."},
        {"... between columns", "SELECT NAME || FIRMA FROM AD", {}, kText, "Incorrect syntax near '|'."},
    });
}

TEST_F(ServerStatements, ErrorsInTheServersWords) {
    expectAnswers({
        {"147: an aggregate in WHERE", "SELECT NAME FROM AD WHERE COUNT(*) > 1", {}, kText,
         "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause or a "
         "select list, and the column being aggregated is an outer reference."},
        {"... of a column", "SELECT NAME FROM AD WHERE MAX(ANZAHL) = ANZAHL", {}, kText,
         "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause or a "
         "select list, and the column being aggregated is an outer reference."},
        {"... of UPDATE", "UPDATE AD SET ANZAHL = 1 WHERE SUM(ANZAHL) > 1", {}, kText,
         "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause or a "
         "select list, and the column being aggregated is an outer reference."},
        {"... in a sub-query of WHERE it stands",
         "SELECT NAME FROM AD WHERE ANZAHL = (SELECT MAX(ANZAHL) FROM AD)", {"'meier '"}},
        {"4108: a window function in WHERE", "SELECT NAME FROM AD WHERE ROW_NUMBER() OVER (ORDER BY NAME) = 1", {},
         kText, "Windowed functions can only appear in the SELECT or ORDER BY clauses."},
        {"... an aggregate with OVER", "SELECT NAME FROM AD WHERE COUNT(*) OVER () > 1", {}, kText,
         "Windowed functions can only appear in the SELECT or ORDER BY clauses."},
        {"... in GROUP BY", "SELECT COUNT(*) FROM AD GROUP BY RANK() OVER (ORDER BY NAME)", {}, kText,
         "Windowed functions can only appear in the SELECT or ORDER BY clauses."},
        {"1013: a self join without aliases", "SELECT COUNT(*) FROM AD JOIN AD ON AD.DSN = AD.DSN", {}, kText,
         "The objects \"AD\" and \"AD\" in the FROM clause have the same exposed names. Use correlation names to "
         "distinguish them."},
        {"... a comma join", "SELECT COUNT(*) FROM AD, AD", {}, kText,
         "The objects \"AD\" and \"AD\" in the FROM clause have the same exposed names. Use correlation names to "
         "distinguish them."},
        {"... an alias given twice", "SELECT COUNT(*) FROM AD x JOIN AKT x ON 1 = 1", {}, kText,
         "The correlation name 'x' is specified multiple times in a FROM clause."},
        {"... one alias is enough", "SELECT COUNT(*) FROM AD JOIN AD b ON b.DSN = AD.DSN", {"3"}},
        {"... a sub-query is a FROM clause of its own",
         "SELECT COUNT(*) FROM AD WHERE EXISTS (SELECT 1 FROM AD WHERE ANZAHL = 3)", {"3"}},
        {"156: ORDER BY before UNION", "SELECT 1 ORDER BY 1 UNION SELECT 2", {}, kText,
         "Incorrect syntax near the keyword 'UNION'."},
        {"... before EXCEPT", "SELECT NAME FROM AD ORDER BY NAME EXCEPT SELECT NAME FROM AD", {}, kText,
         "Incorrect syntax near the keyword 'EXCEPT'."},
        {"... of a member in parentheses it stands",
         "SELECT COUNT(*) FROM (SELECT TOP 1 NAME FROM AD ORDER BY NAME) a", {"1"}},
    });
}

}  // namespace
}  // namespace kx::db::test
