// Queries on a workbook in the workbook provider's SQL: its literals, operators and functions,
// joins and unions of sheets, and the forms that are refused rather than answered differently.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DataFixture.h"
#include "XlsBuilder.h"
#include "connector/data/cDAL.h"
#include "platform/ado/AdoConstants.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateFunctions.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/os/TempFolder.h"
#include "platform/text/Format.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using namespace xls;

const double kJan15 = dateSerial(2024, 1, 15);
const double kFeb1 = dateSerial(2024, 2, 1) + timeSerial(10, 30, 0);
const double kDec31 = dateSerial(2023, 12, 31);

class WorkbookSqlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kx-wbsql-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        os::setTempFolder((dir_ / "tmp").string());
        auto s = [](const char* t) { return Cell{std::string(t)}; };
        const std::vector<Sheet> sheets = {
            {"Objekte",
             {{s("Kennung"), s("Ort"), s("Aktiv"), s("Datum"), s("Preis"),
               s("Gr\xF6\xDF"
                 "e"),
               s("Notiz")},
              {s("A1"), s("Hamburg"), {true}, {kJan15, true}, {100.5}, {80.0}, s("x")},
              {s("B2"), s("K\xF6ln"), {false}, {kFeb1, true}, {250.0}, {120.0}, {}},
              {s("C3"), s("hamburg"), {true}, {kDec31, true}, {75.0}, {60.0}, s("y")}}},
            {"Orte", {{s("Ort"), s("Land")}, {s("Hamburg"), s("HH")}, {s("K\xF6ln"), s("NW")}}},
        };
        file_ = (dir_ / "objekte.xls").string();
        std::ofstream(file_, std::ios::binary) << compoundFile(biffWorkbook(sheets));
    }
    void TearDown() override {
        os::setTempFolder({});
        std::filesystem::remove_all(dir_);
    }
    // The first field of every row.
    std::vector<Variant> firstColumn(const std::string& sql) {
        auto rs = dal->GetXLSRecordset(file_, sql);
        std::vector<Variant> out;
        for (; !rs->EndOfFile(); rs->MoveNext()) out.push_back(rs->Fields()->Item(Variant(0))->Value());
        return out;
    }

    std::filesystem::path dir_;
    std::string file_;
    Ptr<cDAL> dal = make<cDAL>();
};

Variant d(double serial) {
    return Variant::date(serial);
}

// Each query with the provider's answer: the first field of each row, in order.
TEST_F(WorkbookSqlTest, AnswersTheProvidersSql) {
    struct Case {
        const char* sql;
        std::vector<Variant> rows;
    };
    const Case cases[] = {
        // Literals: texts in either quotes, True as -1, dates month first, Yes/On.
        {"SELECT Kennung & '-' & Ort FROM [Objekte$] ORDER BY Kennung",
         {Variant("A1-Hamburg"), Variant("B2-Köln"), Variant("C3-hamburg")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Aktiv = -1 ORDER BY Kennung", {Variant("A1"), Variant("C3")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Aktiv = Yes AND NOT Aktiv = Off ORDER BY 1",
         {Variant("A1"), Variant("C3")}},
        {"SELECT Kennung FROM [Objekte$] WHERE NOT Aktiv", {Variant("B2")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort = \"Hamburg\" ORDER BY Kennung",
         {Variant("A1"), Variant("C3")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort = 'HAMBURG ' ", {}},
        {"SELECT Kennung FROM [Objekte$] WHERE Datum = #1/15/2024#", {Variant("A1")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Datum > #12/31/2023 11:00 PM# ORDER BY Datum DESC",
         {Variant("B2"), Variant("A1")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Datum Between #2024-01-01# And #2/1/2024# ORDER BY Datum",
         {Variant("A1")}},
        {"SELECT Aktiv = True FROM [Objekte$] ORDER BY Kennung",
         {Variant(true), Variant(false), Variant(true)}},
        // Operators.
        {"SELECT Preis Mod 7 FROM [Objekte$] ORDER BY Kennung",
         {Variant(int32_t{2}), Variant(int32_t{5}), Variant(int32_t{5})}},
        {"SELECT Preis \\ 7 FROM [Objekte$] ORDER BY Kennung",
         {Variant(int32_t{14}), Variant(int32_t{35}), Variant(int32_t{10})}},
        {"SELECT -2 ^ 2 + 2 ^ -1 FROM [Orte$] WHERE Land = 'HH'", {Variant(-3.5)}},
        {"SELECT Notiz & '!' FROM [Objekte$] ORDER BY Kennung", {Variant("x!"), Variant("!"), Variant("y!")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Notiz Is Null", {Variant("B2")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Notiz Is Not Null AND Kennung Not In ('A1', \"B2\")",
         {Variant("C3")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort Like 'h%' ORDER BY 1", {Variant("A1"), Variant("C3")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort Like '_öln' OR Ort Like 'Ham*'", {Variant("B2")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort Like '[!h]%'", {Variant("B2")}},
        {"SELECT Datum + 1 FROM [Objekte$] WHERE Kennung = 'C3'", {d(dateSerial(2024, 1, 1))}},
        {"SELECT #3/1/2024# - Datum FROM [Objekte$] WHERE Kennung = 'A1'", {Variant(46.0)}},
        // Functions.
        {"SELECT Mid(Ort, 2, 3) FROM [Objekte$] ORDER BY Kennung",
         {Variant("amb"), Variant("öln"), Variant("amb")}},
        {"SELECT InStr(Ort, 'burg') + Len(Kennung) FROM [Objekte$] ORDER BY Kennung",
         {Variant(int32_t{6}), Variant(int32_t{2}), Variant(int32_t{6})}},
        {"SELECT UCase$(Left(Ort, 3)) & LCase(Right(Ort, 2)) FROM [Objekte$] WHERE Kennung = 'B2'",
         {Variant("KÖLln")}},
        {"SELECT Trim('  a ') & '|' & LTrim(' b') & RTrim('c ') FROM [Orte$] WHERE Land = 'HH'",
         {Variant("a|bc")}},
        {"SELECT Format(Datum, 'yyyy-mm-dd') FROM [Objekte$] ORDER BY Datum",
         {Variant("2023-12-31"), Variant("2024-01-15"), Variant("2024-02-01")}},
        {"SELECT Format(Preis, '0.00') FROM [Objekte$] WHERE Kennung = 'A1'",
         {Variant(text::formatNumber(100.5, "0.00"))}},
        {"SELECT CStr(Preis) FROM [Objekte$] WHERE Kennung = 'A1'", {Variant(CStr(Variant(100.5)))}},
        {"SELECT CLng(Preis) FROM [Objekte$] ORDER BY Kennung",
         {Variant(int32_t{100}), Variant(int32_t{250}), Variant(int32_t{75})}},
        {"SELECT CDbl('2') * CInt(2.5) FROM [Orte$] WHERE Land = 'HH'", {Variant(4.0)}},
        {"SELECT Val('12abc') + Int(-2.5) + Fix(-2.5) + Abs(-1) + Sgn(-7) FROM [Orte$] WHERE Land = 'HH'",
         {Variant(7.0)}},
        {"SELECT CDate('15.01.2024') FROM [Orte$] WHERE Land = 'HH'", {d(kJan15)}},
        {"SELECT CBool(Preis > 100) FROM [Objekte$] ORDER BY Kennung",
         {Variant(true), Variant(true), Variant(false)}},
        {"SELECT IIf(Aktiv, 'ja', 'nein') FROM [Objekte$] ORDER BY Kennung",
         {Variant("ja"), Variant("nein"), Variant("ja")}},
        {"SELECT Switch(Preis < 100, 'billig', Preis < 200, 'mittel', True, 'teuer') FROM [Objekte$] ORDER "
         "BY Kennung",
         {Variant("mittel"), Variant("teuer"), Variant("billig")}},
        {"SELECT DateSerial(Year(Datum), Month(Datum) + 1, 0) FROM [Objekte$] ORDER BY Kennung",
         {d(dateSerial(2024, 1, 31)), d(dateSerial(2024, 2, 29)), d(dateSerial(2023, 12, 31))}},
        {"SELECT DateAdd('m', 1, Datum) FROM [Objekte$] ORDER BY Kennung",
         {d(dateSerial(2024, 2, 15)), d(kFeb1 + 29), d(dateSerial(2024, 1, 31))}},
        {"SELECT DateDiff('d', Datum, #3/1/2024#) FROM [Objekte$] ORDER BY Kennung",
         {Variant(int32_t{46}), Variant(int32_t{29}), Variant(int32_t{61})}},
        {"SELECT DatePart('q', Datum) * 100 + Weekday(Datum) FROM [Objekte$] ORDER BY Kennung",
         {Variant(int32_t{102}), Variant(int32_t{105}), Variant(int32_t{401})}},
        {"SELECT Hour(Datum) & ':' & Minute(Datum) & ':' & Second(Datum) FROM [Objekte$] WHERE Kennung = "
         "'B2'",
         {Variant("10:30:0")}},
        // Joins, unions, TOP, DISTINCT, groups.
        {"SELECT r.Land FROM [Objekte$] AS o INNER JOIN [Orte$] AS r ON o.Ort = r.Ort ORDER BY o.Kennung",
         {Variant("HH"), Variant("NW"), Variant("HH")}},
        {"SELECT o.Kennung FROM [Objekte$] o LEFT JOIN [Orte$A1:A2] r ON o.Ort = r.Ort WHERE r.Ort Is Null",
         {Variant("B2")}},
        {"SELECT Ort FROM [Orte$] UNION SELECT Ort FROM [Objekte$] WHERE Kennung <> 'C3' ORDER BY Ort",
         {Variant("Hamburg"), Variant("Köln")}},
        {"SELECT Land FROM [Orte$] UNION ALL SELECT Kennung FROM [Objekte$] WHERE Aktiv ORDER BY 1",
         {Variant("A1"), Variant("C3"), Variant("HH"), Variant("NW")}},
        {"SELECT TOP 1 Aktiv FROM [Objekte$] ORDER BY Aktiv", {Variant(true), Variant(true)}},
        {"SELECT TOP 2 Kennung FROM [Objekte$] ORDER BY Preis DESC", {Variant("B2"), Variant("A1")}},
        {"SELECT Kennung FROM [Objekte$] WHERE Kennung In (SELECT TOP 1 Kennung FROM [Objekte$] ORDER BY Aktiv) ORDER BY 1",
         {Variant("A1"), Variant("C3")}},
        {"SELECT DISTINCT Aktiv FROM [Objekte$] ORDER BY Aktiv", {Variant(true), Variant(false)}},
        {"SELECT Sum(Preis) FROM [Objekte$] GROUP BY Aktiv HAVING Count(*) > 1", {Variant(175.5)}},
        {"SELECT Year(Datum), Count(*) FROM [Objekte$] GROUP BY Year(Datum) ORDER BY 1",
         {Variant(int32_t{2023}), Variant(int32_t{2024})}},
        {"SELECT Aktiv, Count(*) FROM [Objekte$] GROUP BY Aktiv HAVING Aktiv Or Max(Preis) > 200 ORDER BY "
         "Aktiv",
         {Variant(true), Variant(false)}},
        {"SELECT First(Kennung) & Last(Kennung) & Max(Ort) & Min(Datum) FROM [Objekte$]",
         {Variant("A1C3Köln" + CStr(Variant::date(kDec31)))}},
        {"SELECT Kennung FROM [Objekte$] WHERE Preis > (SELECT Avg(Preis) FROM [Objekte$])", {Variant("B2")}},
        {"SELECT Kennung FROM [Objekte$] o WHERE Exists (SELECT * FROM [Orte$] r WHERE r.Ort = o.Ort AND "
         "r.Land = 'NW')",
         {Variant("B2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            EXPECT_EQ(firstColumn(c.sql), c.rows);
        } catch (const AutomationError& e) {
            ADD_FAILURE() << e.description();
        }
    }
}

TEST_F(WorkbookSqlTest, FieldNamesAndTypesAsTheProviderReportsThem) {
    auto rs =
        dal->GetXLSRecordset(file_,
                             "SELECT Datum, [größe], Preis AS [Maße], Aktiv, Kennung & Ort, CLng(Preis), "
                             "DateAdd('d', 1, Datum), Len(Ort) AS [Länge] FROM [Objekte$]");
    struct Field {
        std::string name;
        int type;
    };
    const std::vector<Field> expected = {
        {"Datum", ado::adDate},    {"Größe", ado::adDouble},      {"Maße", ado::adDouble},
        {"Aktiv", ado::adBoolean}, {"Expr1004", ado::adVarWChar}, {"Expr1005", ado::adInteger},
        {"Expr1006", ado::adDate}, {"Länge", ado::adInteger},
    };
    ASSERT_EQ(rs->Fields()->Count(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        auto f = rs->Fields()->Item(Variant(static_cast<int32_t>(i)));
        EXPECT_EQ(f->Name(), expected[i].name) << i;
        EXPECT_EQ(f->Type(), expected[i].type) << expected[i].name;
    }
    EXPECT_EQ(rs->Fields()->Item(Variant("Aktiv"))->Value(), Variant(true));
    EXPECT_EQ(rs->Fields()->Item(Variant("Datum"))->Value(), d(kJan15));

    // A column that two tables of a join have is named with its table.
    rs = dal->GetXLSRecordset(
        file_, "SELECT * FROM [Orte$] AS r INNER JOIN [Objekte$A1:B4] ON r.Ort = [Objekte$A1:B4].Ort");
    std::vector<std::string> names;
    for (int32_t i = 0; i < rs->Fields()->Count(); ++i)
        names.push_back(rs->Fields()->Item(Variant(i))->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"r.Ort", "Land", "Kennung", "Objekte$A1:B4.Ort"}));
    EXPECT_EQ(rs->RecordCount(), 3);
    rs = dal->GetXLSRecordset(
        file_, "SELECT o.Ort, r.Ort, o.Kennung FROM [Objekte$] o INNER JOIN [Orte$] r ON o.Ort = r.Ort");
    names.clear();
    for (int32_t i = 0; i < rs->Fields()->Count(); ++i)
        names.push_back(rs->Fields()->Item(Variant(i))->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"o.Ort", "r.Ort", "Kennung"}));
}

// What the provider would answer differently from what the engine can, or not at all, is refused
// with an error that names it.
TEST_F(WorkbookSqlTest, RefusesWhatItCannotAnswerAsTheProvider) {
    struct Case {
        const char* sql;
        uint32_t number;
        const char* says;
    };
    const Case cases[] = {
        {"SELECT Nz(Notiz, '') FROM [Objekte$]", 0x80040E14u, "Undefined function 'Nz'"},
        {"SELECT Round(Preis, 1) FROM [Objekte$]", 0x80040E14u, "Undefined function 'Round'"},
        {"SELECT Replace(Ort, 'a', 'b') FROM [Objekte$]", 0x80040E14u, "Undefined function 'Replace'"},
        {"SELECT * FROM sqlite_master", 0x80040E37u, "sqlite_master"},
        {"SELECT * FROM [Objekte$] o JOIN [Orte$] r ON o.Ort = r.Ort", 0x80040E14u, "JOIN"},
        {"SELECT DISTINCTROW Ort FROM [Objekte$]", 0x80040E14u, "DISTINCTROW"},
        {"SELECT TOP 50 PERCENT Ort FROM [Objekte$]", 0x80040E14u, "PERCENT"},
        {"SELECT StDev(Preis) FROM [Objekte$]", 0x80040E14u, "StDev"},
        {"SELECT Kennung FROM [Objekte$] WHERE Aktiv Eqv True", 0x80040E14u, "Eqv"},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort = 5", 0x80040E07u, "Data type mismatch"},
        {"SELECT Kennung FROM [Objekte$] WHERE Datum = '15.01.2024'", 0x80040E07u, "Data type mismatch"},
        {"SELECT Unbekannt FROM [Objekte$]", 0x80040E10u, "Unbekannt"},
        {"SELECT Preis / 0 FROM [Objekte$]", 0x80004005u, "Division by zero"},
        {"SELECT Kennung FROM [Objekte$] WHERE Datum = #13/45/2024#", 0x80040E14u, "#13/45/2024#"},
        {"SELECT Ort FROM [Objekte$] o x", 0x80040E14u, "after end"},
        {"SELECT Ort FROM [Objekte$], [Orte$]", 0x80004005u, "more than one table"},
        // The engine would take any row's value for a column that is neither grouped nor aggregated.
        {"SELECT Ort, Count(*) FROM [Objekte$]", 0x80040E14u, "as part of an aggregate function"},
        {"SELECT Aktiv, Ort FROM [Objekte$] GROUP BY Aktiv", 0x80040E14u, "'Ort'"},
        {"SELECT Aktiv FROM [Objekte$] GROUP BY Aktiv HAVING Preis > 1", 0x80040E14u, "'Preis'"},
        {"SELECT * FROM [andere.xls].[Objekte$]", 0x80040E14u, "another file"},
        {"SELECT Ort FROM [Objekte$] WHERE Ort = 'offen", 0x80040E14u, "not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            firstColumn(c.sql);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(static_cast<uint32_t>(e.number()), c.number) << e.description();
            EXPECT_NE(e.description().find(c.says), std::string::npos) << e.description();
        }
    }
}

// Nesting of every kind answers to a depth real queries reach, and past the limit the query is
// refused with a clear error, however deep it goes.
TEST_F(WorkbookSqlTest, NestingIsAnsweredToItsLimitAndRefusedBeyond) {
    auto times = [](const std::string& s, int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += s;
        return t;
    };
    auto subqueries = [&](int n) {
        return "SELECT " + times("(SELECT ", n) + "Preis" + times(" FROM [Objekte$] WHERE Kennung = 'A1')", n) +
               " FROM [Objekte$] WHERE Kennung = 'A1'";
    };
    const std::vector<Variant> price{Variant(100.5)}, active{Variant("A1"), Variant("C3")};
    const std::pair<std::string, std::vector<Variant>> answered[] = {
        {"SELECT " + times("(", 30) + "Preis" + times(")", 30) + " FROM [Objekte$] WHERE Kennung = 'A1'", price},
        {"SELECT " + times("- ", 30) + "Preis FROM [Objekte$] WHERE Kennung = 'A1'", price},
        {"SELECT " + times("Abs(", 12) + "Preis" + times(")", 12) + " FROM [Objekte$] WHERE Kennung = 'A1'", price},
        {"SELECT Kennung FROM [Objekte$] WHERE " + times("NOT ", 30) + "Aktiv", active},
        {"SELECT Kennung FROM " + times("(", 30) + "[Objekte$]" + times(")", 30) + " WHERE Aktiv", active},
        {subqueries(5), price},
    };
    for (const auto& [sql, rows] : answered) EXPECT_EQ(firstColumn(sql), rows) << sql.substr(0, 60);
    const std::string refused[] = {
        "SELECT " + times("(", 101) + "Preis" + times(")", 101) + " FROM [Objekte$]",
        "SELECT " + times("(", 100000) + "Preis" + times(")", 100000) + " FROM [Objekte$]",
        "SELECT " + times("- ", 100000) + "Preis FROM [Objekte$]",
        "SELECT " + times("+", 100000) + "Preis FROM [Objekte$]",
        "SELECT " + times("IIf(Aktiv, ", 5000) + "1" + times(", 0)", 5000) + " FROM [Objekte$]",
        "SELECT Kennung FROM [Objekte$] WHERE " + times("NOT ", 100000) + "Aktiv",
        "SELECT Kennung FROM [Objekte$] WHERE Preis IN " + times("(SELECT Preis FROM [Objekte$] WHERE Preis IN ", 200) +
            "(1)" + times(")", 200),
        "SELECT Kennung FROM " + times("(", 100000) + "[Objekte$]" + times(")", 100000),
        subqueries(200),
    };
    for (const std::string& sql : refused) {
        try {
            firstColumn(sql);
            ADD_FAILURE() << "no error: " << sql.substr(0, 60);
        } catch (const AutomationError& e) {
            EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80040E14u) << e.description();
            EXPECT_NE(e.description().find("nest more than 100 levels deep"), std::string::npos) << e.description();
        }
    }
}

// The forms the provider refuses, by class, each with the provider's number and text: they are
// refused here too, so that a query that works here works against the provider.
TEST_F(WorkbookSqlTest, RefusedAsTheProviderRefusesThem) {
    constexpr uint32_t kSyntax = 0x80040E14u, kFailed = 0x80004005u;
    constexpr const char* kOneRecord = "At most one record can be returned by this subquery.";
    constexpr const char* kOneField = "Revise the SELECT statement of the subquery to request only one field.";
    struct Case {
        const char* sql;
        uint32_t number;
        const char* says;
    };
    const Case cases[] = {
        // A name with a $ (a sheet's) outside brackets.
        {"SELECT * FROM Objekte$", kSyntax, "Syntax error in FROM clause"},
        {"SELECT r.Land FROM [Objekte$] o INNER JOIN Orte$ r ON o.Ort = r.Ort", kSyntax, "Syntax error in FROM clause"},
        {"SELECT Kennung FROM [Orte$] r, (SELECT Kennung FROM Objekte$) AS o", kSyntax, "Syntax error in FROM clause"},
        {"SELECT Objekte$.Ort FROM [Objekte$]", kSyntax,
         "Syntax error (missing operator) in query expression 'Objekte$.Ort'."},
        {"SELECT Ort FROM [Objekte$] WHERE [Objekte$].Ort = 'x' OR Objekte$.Ort = 'y'", kSyntax,
         "(missing operator) in query expression '[Objekte$].Ort = 'x' OR Objekte$.Ort = 'y''."},
        // More than one join without parentheses around the first.
        {"SELECT o.Kennung FROM [Objekte$] o INNER JOIN [Orte$] r ON o.Ort = r.Ort INNER JOIN [Orte$A1:B2] h ON "
         "h.Ort = r.Ort WHERE o.Aktiv",
         kSyntax,
         "Syntax error (missing operator) in query expression 'o.Ort = r.Ort INNER JOIN [Orte$A1:B2] h ON h.Ort = "
         "r.Ort'."},
        {"SELECT o.Kennung FROM [Objekte$] o LEFT JOIN [Orte$] r ON o.Ort = r.Ort LEFT OUTER JOIN [Orte$] r2 ON "
         "r2.Land = r.Land RIGHT JOIN [Orte$A1:A2] r3 ON r3.Ort = o.Ort",
         kSyntax, "(missing operator) in query expression 'o.Ort = r.Ort LEFT OUTER JOIN"},
        {"SELECT o.Kennung FROM ([Objekte$] o INNER JOIN [Orte$] r ON o.Ort = r.Ort INNER JOIN [Orte$] r2 ON "
         "r2.Ort = r.Ort) LEFT JOIN [Orte$A1:A2] r3 ON r3.Ort = o.Ort",
         kSyntax, "query expression 'o.Ort = r.Ort INNER JOIN [Orte$] r2 ON r2.Ort = r.Ort'"},
        // A sub-query used as a value: one field, and at most one record, wherever it stands.
        {"SELECT Kennung FROM [Objekte$] WHERE Ort = (SELECT Ort FROM [Orte$])", kFailed, kOneRecord},
        {"SELECT (SELECT Land FROM [Orte$]) FROM [Objekte$]", kFailed, kOneRecord},
        {"SELECT UCase((SELECT Ort FROM [Orte$])) FROM [Objekte$]", kFailed, kOneRecord},
        {"SELECT Kennung FROM [Objekte$] o WHERE (SELECT Land FROM [Orte$] r WHERE r.Ort = o.Ort OR r.Land = 'NW') "
         "= 'NW'",
         kFailed, kOneRecord},
        {"SELECT Kennung FROM [Objekte$] WHERE Kennung = (SELECT TOP 1 Kennung FROM [Objekte$] ORDER BY Aktiv)",
         kFailed, kOneRecord},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort = (SELECT DISTINCT Ort FROM [Orte$] WHERE Land <> 'x')", kFailed,
         kOneRecord},
        {"SELECT Kennung FROM [Objekte$] WHERE Preis > (SELECT Max(Preis) FROM [Objekte$] GROUP BY Aktiv)", kFailed,
         kOneRecord},
        {"SELECT (SELECT Land FROM [Orte$] WHERE Land = 'HH' UNION ALL SELECT 'x' FROM [Orte$] WHERE Land = 'HH') "
         "FROM [Orte$]",
         kFailed, kOneRecord},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort = (SELECT * FROM [Orte$])", kSyntax, kOneField},
        {"SELECT (SELECT Ort, Land FROM [Orte$] WHERE Land = 'HH') FROM [Objekte$]", kSyntax, kOneField},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort In (SELECT Ort, Land FROM [Orte$])", kSyntax, kOneField},
        // A column of a query of groups that is neither grouped nor inside an aggregate, wherever
        // it stands: ORDER BY, a sub-query, an ORDER BY whose aggregate makes the query one of groups.
        {"SELECT Ort FROM [Objekte$] GROUP BY Ort ORDER BY Kennung", kSyntax,
         "You tried to execute a query that does not include the specified expression 'Kennung' as part of an "
         "aggregate function."},
        {"SELECT Ort, Count(*) FROM [Objekte$] GROUP BY Ort ORDER BY Count(*), Preis DESC", kSyntax,
         "expression 'Preis' as part"},
        {"SELECT Year(Datum) FROM [Objekte$] GROUP BY Year(Datum) ORDER BY Month(Datum)", kSyntax,
         "expression 'Datum' as part"},
        {"SELECT Ort FROM [Objekte$] ORDER BY Count(*)", kSyntax, "expression 'Ort' as part"},
        {"SELECT Aktiv, (SELECT Count(*) FROM [Orte$] r WHERE r.Ort = o.Ort) FROM [Objekte$] o GROUP BY Aktiv",
         kSyntax, "expression 'o.Ort' as part"},
        {"SELECT Aktiv FROM [Objekte$] o GROUP BY Aktiv HAVING Exists (SELECT * FROM [Orte$] r WHERE r.Ort = o.Ort)",
         kSyntax, "expression 'o.Ort' as part"},
        {"SELECT * FROM [Objekte$] GROUP BY Ort", kSyntax, "Cannot group on fields selected with '*'."},
        // DISTINCT rows ordered by what is none of their fields.
        {"SELECT DISTINCT Ort FROM [Objekte$] ORDER BY Kennung", kSyntax,
         "ORDER BY clause (Kennung) conflicts with DISTINCT."},
        {"SELECT DISTINCT Ort FROM [Objekte$] ORDER BY UCase(Ort)", kSyntax,
         "ORDER BY clause (UCase(Ort)) conflicts with DISTINCT."},
        {"SELECT DISTINCT Aktiv, Ort FROM [Objekte$] ORDER BY Aktiv, Preis DESC", kSyntax,
         "ORDER BY clause (Preis) conflicts with DISTINCT."},
        {"SELECT Ort FROM [Orte$] WHERE Ort In (SELECT DISTINCT TOP 1 Ort FROM [Objekte$] ORDER BY Datum)", kSyntax,
         "ORDER BY clause (Datum) conflicts with DISTINCT."},
        // What the provider does not read (CASE, an alias without AS) is a syntax error, and a
        // syntax error comes before an unknown table and before an unknown name.
        {"SELECT CASE WHEN Aktiv THEN 'ja' ELSE 'nein' END FROM [Objekte$]", kSyntax,
         "Syntax error (missing operator) in query expression 'CASE WHEN Aktiv THEN 'ja' ELSE 'nein' END'."},
        {"SELECT Kennung, CASE Ort WHEN 'Hamburg' THEN 1 END AS x FROM [Objekte$]", kSyntax,
         "(missing operator) in query expression 'CASE Ort WHEN 'Hamburg' THEN 1 END AS x'."},
        {"SELECT Kennung FROM [Objekte$] WHERE CASE WHEN Aktiv THEN 1 END = 1 ORDER BY 1", kSyntax,
         "query expression 'CASE WHEN Aktiv THEN 1 END = 1'."},
        {"SELECT Kennung FROM [Objekte$] ORDER BY CASE WHEN Aktiv THEN 1 END", kSyntax,
         "query expression 'CASE WHEN Aktiv THEN 1 END'."},
        {"SELECT Ort Name FROM [Objekte$]", kSyntax, "query expression 'Ort Name'."},
        {"SELECT Ort FROM [Objekte$] GROUP BY Ort Land", kSyntax, "query expression 'Ort Land'."},
        {"SELECT (Preis 2) FROM [Objekte$]", kSyntax, "query expression '(Preis 2)'."},
        {"SELECT CASE WHEN x THEN 1 END FROM [Fehlt$]", kSyntax, "query expression 'CASE WHEN x THEN 1 END'"},
        {"SELECT CAST(Preis AS int) FROM [Objekte$]", kSyntax, "Syntax error"},
        {"SELECT Nz(Notiz, '') FROM [Objekte$] WHERE Ort Ort", kSyntax, "query expression 'Ort Ort'."},
        {"SELECT Unbekannt FROM [Fehlt$]", 0x80040E37u, "Fehlt$"},
        // Then what is found when the query is compiled, before a parameter without a value, and
        // that before what is found when it runs.
        {"SELECT Nz(Unbekannt, 0) FROM [Objekte$]", kSyntax, "Undefined function 'Nz' in expression."},
        {"SELECT Kennung FROM [Objekte$] WHERE Count(*) > 1", kSyntax,
         "Cannot have aggregate function in WHERE clause (Count(*) > 1)."},
        {"SELECT Count(*) FROM [Objekte$] GROUP BY Max(Preis)", kSyntax,
         "Cannot have aggregate function in GROUP BY clause (Max(Preis))."},
        {"SELECT Sum(Count(*)) FROM [Objekte$]", kSyntax, "Cannot have aggregate function in expression (Sum(Count(*)))."},
        {"SELECT Kennung FROM [Objekte$] WHERE Ort = 5 AND Unbekannt = 1", 0x80040E10u, "Unbekannt"},
        {"SELECT Unbekannt FROM [Objekte$] o INNER JOIN [Fehlt$] f ON o.Ort = f.Ort", 0x80040E37u, "Fehlt$"},
        {"SELECT Kennung FROM [Objekte$] WHERE Unbekannt = 1", 0x80040E10u, "Unbekannt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            firstColumn(c.sql);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(static_cast<uint32_t>(e.number()), c.number) << e.description();
            EXPECT_NE(e.description().find(c.says), std::string::npos) << e.description();
        }
    }
}

// The neighbours of those forms that the provider answers.
TEST_F(WorkbookSqlTest, AnswersTheFormsBesideTheRefusedOnes) {
    struct Case {
        const char* sql;
        std::vector<Variant> rows;
    };
    const Case cases[] = {
        // Names in brackets or backquotes; a function's $.
        {"SELECT Land FROM `Orte$` ORDER BY Land", {Variant("HH"), Variant("NW")}},
        {"SELECT LCase$([Orte$].Land) FROM [Orte$] ORDER BY 1", {Variant("hh"), Variant("nw")}},
        // Joins two at a time, in parentheses either way round.
        {"SELECT o.Kennung FROM ([Objekte$] o INNER JOIN [Orte$] r ON o.Ort = r.Ort) LEFT JOIN [Orte$A1:A2] h ON "
         "h.Ort = o.Ort WHERE h.Ort Is Null",
         {Variant("B2")}},
        {"SELECT o.Kennung FROM [Objekte$] o INNER JOIN ([Orte$] r INNER JOIN [Orte$A1:B2] h ON h.Land = r.Land) "
         "ON o.Ort = r.Ort ORDER BY o.Kennung",
         {Variant("A1"), Variant("C3")}},
        // A sub-query used as a value with one record, or none (Null).
        {"SELECT Kennung FROM [Objekte$] WHERE Ort = (SELECT Ort FROM [Orte$] WHERE Land = 'NW')", {Variant("B2")}},
        {"SELECT (SELECT Land FROM [Orte$] r WHERE r.Ort = o.Ort) FROM [Objekte$] o ORDER BY Kennung",
         {Variant("HH"), Variant("NW"), Variant("HH")}},
        {"SELECT (SELECT Land FROM [Orte$] WHERE Land = 'xx') FROM [Orte$] WHERE Land = 'HH'", {Variant::null()}},
        {"SELECT Kennung FROM [Objekte$] WHERE Preis = (SELECT TOP 1 Preis FROM [Objekte$] ORDER BY Preis DESC)",
         {Variant("B2")}},
        // Queries of groups ordered by what they group or aggregate.
        {"SELECT Count(*) FROM [Objekte$] GROUP BY Ort ORDER BY Count(*) DESC, Ort",
         {Variant(int32_t{2}), Variant(int32_t{1})}},
        {"SELECT Year(Datum) FROM [Objekte$] GROUP BY Year(Datum) ORDER BY Year(Datum) DESC",
         {Variant(int32_t{2024}), Variant(int32_t{2023})}},
        {"SELECT Aktiv, Sum(Preis) AS Summe FROM [Objekte$] GROUP BY Aktiv ORDER BY Summe", {Variant(true), Variant(false)}},
        // DISTINCT rows ordered by their fields.
        {"SELECT DISTINCT UCase(Ort) FROM [Objekte$] ORDER BY UCase(Ort) DESC", {Variant("KÖLN"), Variant("HAMBURG")}},
        {"SELECT DISTINCT Land AS L FROM [Orte$] ORDER BY L DESC", {Variant("NW"), Variant("HH")}},
        {"SELECT DISTINCT Land, Ort FROM [Orte$] ORDER BY 2 DESC, [Orte$].Land", {Variant("NW"), Variant("HH")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            EXPECT_EQ(firstColumn(c.sql), c.rows);
        } catch (const AutomationError& e) {
            ADD_FAILURE() << e.description();
        }
    }
}

}  // namespace
}  // namespace kx::connector::test
