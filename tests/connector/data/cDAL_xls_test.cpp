// Excel 97-2003 workbooks queried with SQL, and their sheet list (workbooks from XlsBuilder.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "DataFixture.h"
#include "XlsBuilder.h"
#include "connector/data/cDAL.h"
#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/os/TempFolder.h"
#include "platform/text/Strings.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using namespace xls;

// A workbook whose structure alone is protected, as the spreadsheet program stores it: encrypted
// (RC4) with the format's default password "VelvetSweatshop". Salt, verifier and verifier hash are
// those the program writes for that password (the verifier's bytes are A0..AF).
std::string structureProtected() {
    std::string stream = biffWorkbook(Book{{{"A", {}}}, {}, true});
    const std::string placeholder = record(0x002F, le(1, 2) + std::string(52, '\x5A'));
    const std::string salt = "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F";
    const std::string verifier = "\x79\xA8\x22\xE1\x80\xE1\x5C\x36\xA8\x42\x75\x60\x37\x17\x64\x0B";
    const std::string hash = "\xD0\x92\x21\xE4\x23\x01\xDA\x30\xD4\x90\x48\x9C\x91\xB7\xA3\xCD";
    // Encryption type 1 (RC4), version 1.1.
    stream.replace(stream.find(placeholder), placeholder.size(),
                   record(0x002F, le(1, 2) + le(1, 2) + le(1, 2) + salt + verifier + hash));
    return stream;
}

class DalXlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kx-xls-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        os::setTempFolder((dir_ / "tmp").string());
        const double jan15 = dateSerial(2024, 1, 15);
        const std::vector<Sheet> sheets = {
            {"Kunden",
             {{{std::string("Name")},
               {std::string("Betrag")},
               {std::string("Datum")},
               {std::string("Mix")},
               {}},
              {{std::string("K\xF6ln")}, {12.5}, {jan15, true}, {std::string("a")}, {}},
              {{std::string("Bonn")}, {3.0}, {jan15 + 1, true}, {7.0}, {}}}},
            {"Zweite Liste", {{{std::string("X.Y")}, {}, {std::string("X.Y")}}, {{1.0}, {2.0}, {3.0}}}},
        };
        file_ = (dir_ / "mappe.xls").string();
        // Names: one of the workbook for a column of the first sheet, one of the second sheet for
        // its own cells; a constant and an area over two sheets stand for no single cell area.
        const std::vector<DefinedName> names = {
            {"Betraege", 0, area3d(0, 0, 2, 1, 1)},
            {"Bereich", 2, area3d(1, 0, 1, 0, 2)},
            {"Konstante", 0, "\x1E" + le(5, 2)},
            {"Zwei", 0, area3d(2, 0, 1, 0, 0)},
        };
        std::ofstream(file_, std::ios::binary) << compoundFile(biffWorkbook(Book{sheets, names, false}));
    }
    void TearDown() override {
        os::setTempFolder({});
        std::filesystem::remove_all(dir_);
    }
    // Files left in the temporary folder.
    size_t tempFiles() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "tmp")) ++n;
        return n;
    }
    static Variant value(const cDAL::RecordsetPtr& rs, const char* name) {
        return rs->Fields()->Item(Variant(name))->Value();
    }

    std::filesystem::path dir_;
    std::string file_;
    Ptr<cDAL> dal = make<cDAL>();
};

TEST_F(DalXlsTest, QueriesSheetsAsTables) {
    auto rs = dal->GetXLSRecordset(file_, "SELECT * FROM [Kunden$] ORDER BY Betrag");
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->ActiveConnection().isNothing());
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Fields()->Count(), 5);
    EXPECT_EQ(rs->Fields()->Item(Variant("Betrag"))->Type(), ado::adDouble);
    EXPECT_EQ(value(rs, "Name"), Variant("Bonn"));
    EXPECT_EQ(value(rs, "Betrag"), Variant(3.0));
    EXPECT_EQ(value(rs, "Datum"), Variant::date(dateSerial(2024, 1, 16)));
    // A column of numbers and texts keeps both as text.
    EXPECT_EQ(value(rs, "Mix"), Variant("7"));
    EXPECT_TRUE(value(rs, "F5").isNull());
    rs->MoveNext();
    EXPECT_EQ(value(rs, "Name"), Variant("Köln"));
    EXPECT_EQ(value(rs, "Datum"), Variant::date(dateSerial(2024, 1, 15)));

    // Text compares without regard to case; names with blanks and repeated headers.
    rs = dal->GetXLSRecordset(file_, "SELECT Betrag FROM [Kunden$] WHERE Name = 'KÖLN'");
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(value(rs, "Betrag"), Variant(12.5));
    rs = dal->GetXLSRecordset(file_, "SELECT [X#Y], F2, F3 FROM [Zweite Liste$]");
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(value(rs, "X#Y"), Variant(1.0));
    EXPECT_EQ(value(rs, "F3"), Variant(3.0));

    EXPECT_EQ(errorOf([&] { dal->GetXLSRecordset(file_, "SELECT * FROM [Fehlt$]"); }),
              static_cast<int32_t>(0x80040E37u));

    // The private database is gone from the folder, yet the connection still answers.
    EXPECT_EQ(tempFiles(), 0u);
    auto more = rs->connection()->Execute("SELECT COUNT(*) FROM [Kunden$]");
    EXPECT_EQ(more->Fields()->Item(Variant(0))->Value().toLong(), 2);
}

TEST_F(DalXlsTest, SchemaListsSheetsAndNamedAreas) {
    auto rs = dal->GetXLSSchemaTables(file_);
    std::vector<std::string> tables;
    for (; !rs->EndOfFile(); rs->MoveNext()) {
        tables.push_back(value(rs, "TABLE_NAME").toString());
        EXPECT_EQ(value(rs, "TABLE_TYPE"), Variant("TABLE"));
        EXPECT_TRUE(value(rs, "TABLE_CATALOG").isNull());
    }
    // A sheet's name with a blank is quoted, as the provider lists it.
    EXPECT_EQ(tables, (std::vector<std::string>{"'Zweite Liste$'", "'Zweite Liste$'Bereich", "Betraege", "Kunden$"}));
    // Callers put the listed names into their queries.
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        EXPECT_GT(dal->GetXLSRecordset(file_, "SELECT * FROM [" + table + "]")->Fields()->Count(), 0);
    }
    // The unquoted name and a cell area of the quoted one name the same tables.
    EXPECT_EQ(dal->GetXLSRecordset(file_, "SELECT * FROM [Zweite Liste$]")->Fields()->Count(), 3);
    rs = dal->GetXLSRecordset(file_, "SELECT * FROM ['Zweite Liste$'A1:B2]");
    EXPECT_EQ(rs->Fields()->Count(), 2);
    EXPECT_EQ(value(rs, "F2"), Variant(2.0));
}

TEST_F(DalXlsTest, CellAreasAndNamesAsTables) {
    struct Case {
        const char* sql;
        std::vector<std::string> fields;
        int32_t rows;
        Variant first;  // the first field of the first row
    };
    const Case cases[] = {
        {"SELECT * FROM [Kunden$B1:C3]", {"Betrag", "Datum"}, 2, Variant(12.5)},
        {"SELECT * FROM [kunden$a:b] ORDER BY Betrag", {"Name", "Betrag"}, 2, Variant("Bonn")},
        // Names with letters beyond ASCII keep their case.
        {"SELECT * FROM [Kunden$C3:A2]", {"Köln", "12#5", "2024-01-15"}, 1, Variant("Bonn")},
        {"SELECT * FROM [Kunden$A1:C100]", {"Name", "Betrag", "Datum"}, 2, Variant("Köln")},
        {"SELECT * FROM [Kunden$D50:E60]", {"F1", "F2"}, 0, Variant()},
        {"SELECT * FROM [Kunden$B2]", {"12#5"}, 0, Variant()},
        {"SELECT * FROM Betraege ORDER BY 1", {"Betrag"}, 2, Variant(3.0)},
        {"SELECT * FROM [Zweite Liste$Bereich]", {"X#Y", "F2", "F3"}, 1, Variant(1.0)},
        {"SELECT k.Name FROM [Kunden$A1:B3] k INNER JOIN Betraege b ON b.Betrag = k.Betrag WHERE b.Betrag > 5",
         {"Name"},
         1,
         Variant("Köln")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto rs = dal->GetXLSRecordset(file_, c.sql);
        std::vector<std::string> fields;
        for (int32_t i = 0; i < rs->Fields()->Count(); ++i)
            fields.push_back(rs->Fields()->Item(Variant(i))->Name());
        EXPECT_EQ(fields, c.fields);
        ASSERT_EQ(rs->RecordCount(), c.rows);
        if (c.rows > 0) {
            EXPECT_EQ(rs->Fields()->Item(Variant(0))->Value(), c.first);
        }
    }

    // An area named by a later command on the same connection.
    auto rs = dal->GetXLSRecordset(file_, "SELECT * FROM Betraege");
    auto more = rs->connection()->Execute("SELECT COUNT(*) FROM [Kunden$A1:A3] WHERE Name LIKE 'b%'");
    EXPECT_EQ(more->Fields()->Item(Variant(0))->Value().toLong(), 1);

    // Areas past the format's last column or row, names that stand for no cell area or none at all.
    for (const char* table : {"[Kunden$A1:IW5]", "[Kunden$A0:B2]", "[Kunden$A1:B65537]", "Konstante", "Zwei",
                              "[Kunden$Unbekannt]", "[Fehlt$A1:B2]"}) {
        SCOPED_TRACE(table);
        try {
            dal->GetXLSRecordset(file_, std::string("SELECT * FROM ") + table);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040E37u));
            if (std::string(table).find(':') != std::string::npos && table[1] == 'K') {
                EXPECT_NE(e.description().find("outside the sheet"), std::string::npos) << e.description();
            }
        }
    }
}

// A change would reach only the private copy, never the workbook: every one is refused before it
// runs, with an error that says so, and the tables stay as they were.
TEST_F(DalXlsTest, ChangesAreRefused) {
    auto rs = dal->GetXLSRecordset(file_, "SELECT * FROM [Kunden$] ORDER BY Betrag");
    auto con = rs->connection();
    EXPECT_EQ(con->Provider(), "Microsoft.Jet.OLEDB.4.0");
    for (const char* sql : {
             "UPDATE [Kunden$] SET Betrag = 0",
             "INSERT INTO [Kunden$] (Name) VALUES ('Neu')",
             "DELETE FROM [Kunden$]",
             "CREATE TABLE Neu (A int)",
             "DROP TABLE [Kunden$]",
             "SELECT * INTO Kopie FROM [Kunden$]",
             "SELECT 1 DELETE FROM [Kunden$]",
             "select * from [Kunden$]; delete from [Kunden$A1:B3]",
             "EXEC InsertDellog 'a'",
         }) {
        SCOPED_TRACE(sql);
        for (int via = 0; via < 2; ++via) {
            try {
                if (via == 0)
                    dal->GetXLSRecordset(file_, sql);
                else
                    con->Execute(sql);
                ADD_FAILURE() << "no error";
            } catch (const AutomationError& e) {
                EXPECT_EQ(e.number(), static_cast<int32_t>(0x80004005u));
                EXPECT_NE(e.description().find("is not written"), std::string::npos) << e.description();
            }
        }
    }
    // Names in quotes and literals are no commands.
    auto ok = con->Execute("SELECT 'delete' AS [Update] FROM [Kunden$] WHERE Name <> 'insert into'");
    EXPECT_EQ(ok->Fields()->Item(Variant("Update"))->Value(), Variant("delete"));

    // A batch write of a recordset opened for one.
    auto batch = make<ado::Recordset>();
    batch->setCursorLocation(ado::adUseClient);
    batch->Open(Variant("SELECT * FROM [Kunden$]"), Variant(ObjectPtr(con)), ado::adOpenStatic,
                ado::adLockBatchOptimistic);
    batch->Fields()->Item(Variant("Betrag"))->setValue(Variant(99.0));
    try {
        batch->UpdateBatch();
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(e.description().find("is not written"), std::string::npos) << e.description();
    }

    auto after = con->Execute("SELECT COUNT(*), SUM(Betrag) FROM [Kunden$]");
    EXPECT_EQ(after->Fields()->Item(Variant(0))->Value().toLong(), 2);
    EXPECT_EQ(after->Fields()->Item(Variant(1))->Value(), Variant(15.5));
    EXPECT_EQ(errorOf([&] { con->Execute("SELECT * FROM Kopie"); }), static_cast<int32_t>(0x80040E37u));
}

// Workbooks as other programs write them: a small one in the compound file's mini stream, texts
// that are empty, results of formulas, a text as long as a cell holds (continued over records).
TEST_F(DalXlsTest, WorkbooksOfOtherWriters) {
    std::string small = (dir_ / "klein.xls").string();
    std::ofstream(small, std::ios::binary)
        << compoundFile(biffWorkbook({{"Blatt",
                                       {{{std::string("Name")},
                                         {std::string("Notiz")},
                                         {std::string("Formel")},
                                         {std::string("Summe")},
                                         {std::string("Ja")}},
                                        {{std::string("")},
                                         {std::string("x")},
                                         {std::string("abc"), false, true},
                                         {2.5, false, true},
                                         {true}},
                                        {{std::string("b")}, {std::string("")}, {}, {}, {false}}}}}),
                        true);
    ASSERT_LT(std::filesystem::file_size(small), 4096u + 1536u);
    auto tables = dal->GetXLSSchemaTables(small);
    ASSERT_EQ(tables->RecordCount(), 1);
    EXPECT_EQ(value(tables, "TABLE_NAME"), Variant("Blatt$"));
    auto rs = dal->GetXLSRecordset(small, "SELECT * FROM [Blatt$]");
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_TRUE(value(rs, "Name").isNull());
    EXPECT_EQ(value(rs, "Notiz"), Variant("x"));
    EXPECT_EQ(value(rs, "Formel"), Variant("abc"));
    EXPECT_EQ(value(rs, "Summe"), Variant(2.5));
    EXPECT_EQ(rs->Fields()->Item(Variant("Ja"))->Type(), ado::adBoolean);
    EXPECT_EQ(value(rs, "Ja"), Variant(true));
    rs->MoveNext();
    EXPECT_EQ(value(rs, "Ja"), Variant(false));
    EXPECT_EQ(value(rs, "Name"), Variant("b"));
    EXPECT_TRUE(value(rs, "Notiz").isNull());

    std::string longText(65535, 'a');
    for (size_t i = 0; i < longText.size(); i += 1000) longText[i] = '\xE4';
    std::string big = (dir_ / "lang.xls").string();
    std::ofstream(big, std::ios::binary) << compoundFile(biffWorkbook(
        {{"Lang", {{{std::string("Text")}, {std::string("Nach")}}, {{longText}, {std::string("danach")}}}}}));
    rs = dal->GetXLSRecordset(big, "SELECT * FROM [Lang$]");
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields()->Item(Variant("Text"))->Type(), ado::adLongVarWChar);
    const std::string got = value(rs, "Text").toString();
    EXPECT_EQ(text::len(got), 65535);
    EXPECT_EQ(got.substr(0, 4),
              "\xC3\xA4"
              "aa");
    EXPECT_EQ(got.substr(got.size() - 3), "aaa");
    EXPECT_EQ(value(rs, "Nach"), Variant("danach"));
}

// In both date systems a time alone is a time on day zero; dates of the 1904 system are moved to
// the automation count.
TEST_F(DalXlsTest, DateSystems) {
    for (bool system1904 : {false, true}) {
        SCOPED_TRACE(system1904);
        const double offset = system1904 ? 1462 : 0;
        const std::string file = (dir_ / "zeiten.xls").string();
        Book book{{{"Zeiten", {{{std::string("Wann")}}, {{0.75, true}}, {{dateSerial(2024, 1, 15) - offset, true}}}}},
                  {},
                  false,
                  system1904};
        std::ofstream(file, std::ios::binary | std::ios::trunc) << compoundFile(biffWorkbook(book));
        auto rs = dal->GetXLSRecordset(file, "SELECT Wann FROM [Zeiten$]");
        ASSERT_EQ(rs->RecordCount(), 2);
        EXPECT_EQ(value(rs, "Wann"), Variant::date(0.75));
        rs->MoveNext();
        EXPECT_EQ(value(rs, "Wann"), Variant::date(dateSerial(2024, 1, 15)));
    }
}

TEST_F(DalXlsTest, MissingAndDamagedFiles) {
    std::string missing = (dir_ / "fehlt.xls").string();
    EXPECT_EQ(errorOf([&] { dal->GetXLSSchemaTables(missing); }), 53);
    std::string bytes;
    {
        std::ifstream in(file_, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string damaged = (dir_ / "kaputt.xls").string();
    // Cut off in the header, the allocation table, the directory and the workbook's records.
    for (size_t cut : {size_t{0}, size_t{100}, size_t{600}, size_t{1536 + 100}}) {
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
        EXPECT_EQ(errorOf([&] { dal->GetXLSRecordset(damaged, "SELECT * FROM [Kunden$]"); }),
                  static_cast<int32_t>(0x80004005u))
            << cut;
    }
    // The sheet list's errors name the sheet list.
    try {
        dal->GetXLSSchemaTables(damaged);
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.source(), "cDAL.GetXLSSchemaTables");
    }
    // Not a workbook of this format (a newer one, an Excel 5.0/95 one in its own stream or in the
    // stream of the later format), one protected by a password, and one whose structure alone is
    // protected: the program stores that encrypted with the format's default password.
    const std::string biff5 = record(0x0809, le(0x0500, 2) + le(0x0005, 2) + le(0x0DBB, 2) + le(0x07CC, 2)) +
                              record(0x000A, "");
    std::string other = (dir_ / "andere.xls").string();
    for (const auto& [content, says] : std::vector<std::pair<std::string, std::string>>{
             {"PK\x03\x04" + std::string(600, '\0'), "no Excel 97-2003 workbook"},
             {compoundFile(biff5, false, "Book"), "is an Excel 5.0/95 workbook"},
             {compoundFile(biff5), "older than Excel 97-2003"},
             {compoundFile(biffWorkbook(Book{{{"A", {}}}, {}, true})), "password"},
             {compoundFile(structureProtected()), "password"},
         }) {
        std::ofstream(other, std::ios::binary | std::ios::trunc) << content;
        try {
            dal->GetXLSSchemaTables(other);
            ADD_FAILURE() << says;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80004005u));
            EXPECT_NE(e.description().find(says), std::string::npos) << e.description();
        }
    }
    // Overwritten records: refused or read, but never read past what is there.
    for (size_t at = 1536; at < 1536 + 400; at += 37) {
        std::string broken = bytes;
        broken.replace(at, 4, "\xFF\xFF\xFF\x7F");
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << broken;
        const int32_t error = errorOf([&] { dal->GetXLSSchemaTables(damaged); });
        EXPECT_TRUE(error == 0 || error == static_cast<int32_t>(0x80004005u)) << at << " " << error;
    }
    EXPECT_EQ(tempFiles(), 0u);
}

}  // namespace
}  // namespace kx::connector::test
