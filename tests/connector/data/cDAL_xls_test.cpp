// Excel 97-2003 workbooks queried with SQL, and their sheet list. The workbooks are written here:
// a compound file with one "Workbook" stream of BIFF8 records.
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
#include "connector/data/cDAL.h"
#include "platform/ado/AdoConstants.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/DateSerial.h"
#include "platform/os/TempFolder.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

std::string le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

std::string record(uint16_t type, const std::string& data) {
    return le(type, 2) + le(data.size(), 2) + data;
}

// A cell: a number (with the date format when `date` is set) or a text (Latin-1 here).
struct Cell {
    std::variant<std::monostate, double, std::string> value;
    bool date = false;
};
struct Sheet {
    std::string name;
    std::vector<std::vector<Cell>> rows;
};

std::string biffWorkbook(const std::vector<Sheet>& sheets) {
    // Shared strings first: every text cell refers to its entry.
    std::vector<std::string> strings;
    auto stringIndex = [&](const std::string& s) {
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == s) return i;
        strings.push_back(s);
        return strings.size() - 1;
    };
    std::vector<std::string> sheetStreams;
    for (const Sheet& sheet : sheets) {
        size_t columns = 0;
        for (const auto& row : sheet.rows) columns = std::max(columns, row.size());
        std::string s =
            record(0x0809, le(0x0600, 2) + le(0x0010, 2) + le(0x0DBB, 2) + le(0x07CC, 2) + le(0, 8));
        s += record(0x0200, le(0, 4) + le(sheet.rows.size(), 4) + le(0, 2) + le(columns, 2) + le(0, 2));
        for (size_t r = 0; r < sheet.rows.size(); ++r) {
            for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const Cell& cell = sheet.rows[r][c];
                const std::string where = le(r, 2) + le(c, 2) + le(cell.date ? 1 : 0, 2);
                if (const double* d = std::get_if<double>(&cell.value)) {
                    uint64_t bits;
                    std::memcpy(&bits, d, 8);
                    s += record(0x0203, where + le(bits, 8));
                } else if (const std::string* t = std::get_if<std::string>(&cell.value)) {
                    s += record(0x00FD, where + le(stringIndex(*t), 4));
                }
            }
        }
        sheetStreams.push_back(s + record(0x000A, ""));
    }

    auto globals = [&](const std::vector<size_t>& offsets) {
        std::string g =
            record(0x0809, le(0x0600, 2) + le(0x0005, 2) + le(0x0DBB, 2) + le(0x07CC, 2) + le(0, 8));
        g += record(0x0042, le(1200, 2));
        g += record(0x0022, le(0, 2));
        // Format 14 is the built-in short date.
        g += record(0x00E0, le(0, 2) + le(0, 2) + std::string(16, '\0'));
        g += record(0x00E0, le(0, 2) + le(14, 2) + std::string(16, '\0'));
        for (size_t i = 0; i < sheets.size(); ++i)
            g += record(0x0085, le(offsets[i], 4) + le(0, 2) + le(sheets[i].name.size(), 1) + le(0, 1) +
                                    sheets[i].name);
        std::string sst = le(strings.size(), 4) + le(strings.size(), 4);
        for (const auto& s : strings) sst += le(s.size(), 2) + le(0, 1) + s;
        g += record(0x00FC, sst);
        return g + record(0x000A, "");
    };
    const size_t globalsSize = globals(std::vector<size_t>(sheets.size(), 0)).size();
    std::vector<size_t> offsets;
    size_t at = globalsSize;
    for (const auto& s : sheetStreams) {
        offsets.push_back(at);
        at += s.size();
    }
    std::string stream = globals(offsets);
    for (const auto& s : sheetStreams) stream += s;
    return stream;
}

// A compound file (version 3, 512-byte sectors) holding the stream "Workbook": sector 0 the
// allocation table, sector 1 the directory, then the stream, padded to the size below which
// streams would live in the mini stream.
std::string compoundFile(std::string stream) {
    if (stream.size() < 4096) stream.resize(4096, '\0');
    const size_t streamSize = stream.size();
    stream.resize((stream.size() + 511) / 512 * 512, '\0');
    const size_t sectors = stream.size() / 512;
    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0') + le(0x3E, 2) + le(3, 2) +
                         le(0xFFFE, 2) + le(9, 2) + le(6, 2) + std::string(6, '\0') + le(0, 4) + le(1, 4) +
                         le(1, 4) + le(0, 4) + le(4096, 4) + le(0xFFFFFFFE, 4) + le(0, 4) +
                         le(0xFFFFFFFE, 4) + le(0, 4) + le(0, 4);
    while (header.size() < 512) header += le(0xFFFFFFFF, 4);
    std::string fat = le(0xFFFFFFFD, 4) + le(0xFFFFFFFE, 4);
    for (size_t i = 0; i < sectors; ++i) fat += le(i + 1 < sectors ? 2 + i + 1 : 0xFFFFFFFE, 4);
    while (fat.size() < 512) fat += le(0xFFFFFFFF, 4);
    auto entry = [](const std::string& name, int type, uint32_t child, uint32_t start, uint64_t size) {
        std::string e;
        for (char c : name) e += std::string(1, c) + '\0';
        e.resize(64, '\0');
        e += le(name.empty() ? 0 : (name.size() + 1) * 2, 2) + le(type, 1) + le(1, 1);
        e += le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) + le(child, 4) + std::string(16, '\0') + le(0, 4) +
             std::string(16, '\0') + le(start, 4) + le(size, 8);
        return e;
    };
    std::string dir = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) +
                      entry("Workbook", 2, 0xFFFFFFFF, 2, streamSize) + entry("", 0, 0xFFFFFFFF, 0, 0) +
                      entry("", 0, 0xFFFFFFFF, 0, 0);
    return header + fat + dir + stream;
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
        std::ofstream(file_, std::ios::binary) << compoundFile(biffWorkbook(sheets));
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

TEST_F(DalXlsTest, SchemaListsTheSheets) {
    auto rs = dal->GetXLSSchemaTables(file_);
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(value(rs, "TABLE_NAME"), Variant("Kunden$"));
    EXPECT_EQ(value(rs, "TABLE_TYPE"), Variant("TABLE"));
    EXPECT_TRUE(value(rs, "TABLE_CATALOG").isNull());
    rs->MoveNext();
    EXPECT_EQ(value(rs, "TABLE_NAME"), Variant("Zweite Liste$"));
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
