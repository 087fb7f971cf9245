// SQL scripts on the caller's connection and dBASE tables read into disconnected recordsets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CrmDatabase.h"
#include "DataFixture.h"
#include "connector/data/cDAL.h"
#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/os/Clock.h"
#include "platform/ui/ScriptedUi.h"
#include "support/CallInChild.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using kx::ui::UiEvent;

void writeBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// --- scripts ----------------------------------------------------------------------------------------

// Reports ESC at one given call (the first call is the busy state's own check at the start).
class EscAtCall : public kx::os::EscKeySource {
  public:
    explicit EscAtCall(int call) : call_(call) {}
    bool escPressed() override { return ++calls_ == call_; }

  private:
    int call_;
    int calls_ = 0;
};

class DalScriptTest : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        exec("Delete From PROJEKTE");
        cn->Open(connect());
    }
    void TearDown() override {
        cn->Close();
        CrmDatabase::TearDown();
    }
    static std::string insert(const std::string& key) {
        return "INSERT INTO PROJEKTE (DSN, Bezeichnung) VALUES ('" + key + "', 'Köln')";
    }
    // The keys of PROJEKTE in order, joined by ",".
    std::string keys() const {
        auto rs = open("Select DSN From PROJEKTE Order By DSN");
        std::string out;
        for (; !rs->EndOfFile(); rs->MoveNext())
            out += (out.empty() ? "" : ",") + rs->Fields()->Item(Variant(0))->Value().toString();
        return out;
    }
    Variant run(const std::string& script, std::string filter = "") {
        std::string file = (dir_ / "script.sql").string();
        writeBytes(file, script);
        return dal->RunSQLScript(cn, file, filter);
    }

    kx::ui::ScriptedUi ui{true};
    kx::ui::ScopedUi useUi{ui};
    kx::os::NoEscKey noEsc;
    Ptr<cDAL> dal = make<cDAL>();
    cDAL::ConnectionPtr cn = make<ado::Connection>();
};

TEST_F(DalScriptTest, RunsTheBatchesClosedByGoLines) {
    const std::string script = insert("{1}") + "\r\nGO\r\n" +
                               // not separators: the batch holds them and fails as a whole
                               insert("{2}") + "\r\ngo\r\nGO \r\n GO\r\nGO\r\n" +
                               // a failing batch is skipped, the next one runs
                               "INSERT INTO KEINETABELLE VALUES (1)\r\nGO\r\n" +
                               // a batch of several lines, with a lone CR and a lone LF
                               "INSERT INTO PROJEKTE (DSN, Bezeichnung)\rVALUES ('{3}', 'x')\nGO\n" + "\r\n" +
                               insert("{4}") + "\rGO\r" +
                               // no closing GO: never run
                               insert("{5}") + "\r\n";
    kx::os::ScopedEscKeySource esc(noEsc);
    EXPECT_TRUE(run(script).isEmpty());
    EXPECT_EQ(keys(), "{1},{3},{4}");

    const auto progress = ui.events(UiEvent::Kind::Progress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().detail, "open");
    bool caption = false, info = false;
    for (const auto& e : progress) {
        caption |= e.title == "Verarbeite Skript %1";
        info |= e.detail == "info=Abbruch mit 'ESC'";
    }
    EXPECT_TRUE(caption);
    EXPECT_TRUE(info);
    EXPECT_EQ(progress.back().detail, "close");
    EXPECT_FALSE(ui.busy());
}

TEST_F(DalScriptTest, FilterRunsOnlyMatchingBatches) {
    kx::os::ScopedEscKeySource esc(noEsc);
    const std::string script = insert("{1}") + "\r\nGO\r\n" +
                               "INSERT INTO PROJEKTE (DSN, Bezeichnung) VALUES ('{2}', 'köln')\r\nGO\r\n" +
                               "INSERT INTO PROJEKTE (DSN, Bezeichnung) VALUES ('{3}', 'Bonn')\r\nGO\r\n";
    run(script, "*Köln*");
    EXPECT_EQ(keys(), "{1}");
}

TEST_F(DalScriptTest, EscStopsAfterTheCurrentLine) {
    // Calls: 1 the busy state's start, 2 after line 1, 3 after line 2 ("GO"), 4 after line 3.
    EscAtCall escAt(4);
    kx::os::ScopedEscKeySource esc(escAt);
    ui.answerMessageBox(kx::ui::answer::Yes);
    run(insert("{1}") + "\r\nGO\r\n" + insert("{2}") + "\r\nGO\r\n" + insert("{3}") + "\r\nGO\r\n");
    EXPECT_EQ(keys(), "{1}");
    EXPECT_TRUE(ui.allAnswered());
    EXPECT_FALSE(ui.busy());
}

TEST_F(DalScriptTest, MissingFileDoesNothing) {
    kx::os::ScopedEscKeySource esc(noEsc);
    std::string file = (dir_ / "nix.sql").string(), filter;
    EXPECT_TRUE(dal->RunSQLScript(cn, file, filter).isEmpty());
    EXPECT_TRUE(ui.events(UiEvent::Kind::Progress).empty());
    EXPECT_FALSE(ui.busy());
    EXPECT_EQ(keys(), "");
}

// --- dBASE tables -----------------------------------------------------------------------------------

struct DbfField {
    std::string name;
    char type;
    uint8_t length;
    uint8_t decimals = 0;
};

std::string le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// A table file: header, field descriptors, records (each given with its deletion flag and the
// fields already padded), end mark.
std::string dbfFile(uint8_t version, const std::vector<DbfField>& fields,
                    const std::vector<std::string>& records, uint8_t codePage = 0x03) {
    uint32_t recordLength = 1;
    for (const auto& f : fields) recordLength += f.length;
    std::string h(32, '\0');
    h[0] = static_cast<char>(version);
    h.replace(4, 4, le(static_cast<uint32_t>(records.size()), 4));
    h.replace(8, 2, le(static_cast<uint32_t>(32 + 32 * fields.size() + 1), 2));
    h.replace(10, 2, le(recordLength, 2));
    h[29] = static_cast<char>(codePage);
    for (const auto& f : fields) {
        std::string d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        h += d;
    }
    h += '\x0D';
    for (const auto& r : records) h += r;
    return h + '\x1A';
}

class DalDbfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kx-dbf-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static Variant value(const cDAL::RecordsetPtr& rs, const char* name) {
        return rs->Fields()->Item(Variant(name))->Value();
    }

    std::filesystem::path dir_;
    Ptr<cDAL> dal = make<cDAL>();
};

const std::vector<DbfField> kFields = {{"NAME", 'C', 10}, {"BETRAG", 'N', 8, 2}, {"ANZAHL", 'N', 5},
                                       {"DATUM", 'D', 8}, {"AKTIV", 'L', 1},     {"NOTIZ", 'M', 10}};

TEST_F(DalDbfTest, ReadsEveryRowWithItsTypes) {
    const std::vector<std::string> records = {
        std::string(" ") + "M\xFCller    " + "  123.45" + "   42" + "20240115" + "T" + "         1",
        std::string("*") + "Gel\xF6scht  " + "    1.00" + "    1" + "20240101" + "F" + "          ",
        std::string(" ") + "          " + "        " + "*****" + "        " + "?" + "          ",
    };
    writeBytes(path("kunden.dbf"), dbfFile(0x83, kFields, records));
    // dBASE III memo: 512-byte blocks, the text ends at 0x1A.
    writeBytes(path("KUNDEN.DBT"), std::string(512, '\0') + "Notiz \xFC" + "ber\x1A\x1A");

    auto rs = dal->GetDBF(path("kunden.dbf"));
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->ActiveConnection().isNothing());
    EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
    ASSERT_EQ(rs->RecordCount(), 2);  // the deleted row is left out
    EXPECT_EQ(rs->Fields()->Item(Variant("NAME"))->Type(), ado::adVarChar);
    EXPECT_EQ(rs->Fields()->Item(Variant("NAME"))->DefinedSize(), 10);
    EXPECT_EQ(rs->Fields()->Item(Variant("BETRAG"))->Type(), ado::adDouble);
    EXPECT_EQ(rs->Fields()->Item(Variant("ANZAHL"))->Type(), ado::adInteger);
    EXPECT_EQ(rs->Fields()->Item(Variant("NOTIZ"))->Type(), ado::adLongVarChar);

    EXPECT_EQ(value(rs, "NAME"), Variant("Müller"));
    EXPECT_EQ(value(rs, "BETRAG"), Variant(123.45));
    EXPECT_EQ(value(rs, "ANZAHL"), Variant(int32_t{42}));
    EXPECT_EQ(value(rs, "DATUM"), Variant::date(dateSerial(2024, 1, 15)));
    EXPECT_EQ(value(rs, "AKTIV"), Variant(true));
    EXPECT_EQ(value(rs, "NOTIZ"), Variant("Notiz über"));
    rs->MoveNext();
    // Blank values, an overflow marker and an unknown truth value are Null; a blank text is "".
    EXPECT_EQ(value(rs, "NAME"), Variant(""));
    for (const char* name : {"BETRAG", "ANZAHL", "DATUM", "AKTIV", "NOTIZ"})
        EXPECT_TRUE(value(rs, name).isNull()) << name;
    EXPECT_NE(errorOf([&] { rs->Fields()->Item(Variant("NAME"))->setValue(Variant("x")); }), 0);
}

// FoxPro memo files (big-endian block headers) and a table in code page 850.
TEST_F(DalDbfTest, FoxProMemoAndCodePage) {
    const std::vector<DbfField> fields = {{"NAME", 'C', 6}, {"TEXT", 'M', 10}};
    writeBytes(path("fox.dbf"), dbfFile(0xF5, fields,
                                        {std::string(" ") +
                                         "Gr\x81\xE1"
                                         "e " +
                                         "         8"},
                                        0x02));
    std::string memo(512, '\0');
    memo[7] = 64;  // block size 64: block 8 starts at 512
    memo += std::string("\0\0\0\x01", 4) + std::string("\0\0\0\x05", 4) + "Hallo" + std::string(51, '\0');
    writeBytes(path("fox.fpt"), memo);

    auto rs = dal->GetDBF(path("fox.dbf"));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(value(rs, "NAME"), Variant("Grüße"));
    EXPECT_EQ(value(rs, "TEXT"), Variant("Hallo"));

    // Without its memo file the memo column reads as Null.
    std::filesystem::remove(path("fox.fpt"));
    EXPECT_TRUE(value(dal->GetDBF(path("fox.dbf")), "TEXT").isNull());
}

// A FIFO at the name of a table or a workbook is refused at once, named as what it is. Each read
// runs in a child process with a watchdog, so a read that waits on the pipe fails the test.
TEST_F(DalDbfTest, AFifoInPlaceOfATableOrAWorkbookIsRefused) {
    for (const char* name : {"kunden.dbf", "liste.xls"}) {
        const std::string fifo = path(name);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const auto outcome = kx::test::errorInChild([&] {
            if (std::string(name).ends_with(".dbf"))
                dal->GetDBF(fifo);
            else
                dal->GetXLSRecordset(fifo, "SELECT * FROM [Kunden$]");
        });
        ASSERT_TRUE(outcome) << name << ": the read waited on the FIFO";
        EXPECT_EQ(*outcome, "error 75: Path/File access error: " + fifo + " is a FIFO (named pipe), not a regular file");
    }
}

TEST_F(DalDbfTest, DamagedFilesRaiseInsteadOfReadingOn) {
    const std::string good =
        dbfFile(0x83, kFields,
                {std::string(" ") + "A         " + "    1.00" + "    1" + "20240101" + "T" + "         9"});
    struct Case {
        const char* what;
        std::string table;
        std::string memo;
    };
    std::string longHeader = good;
    longHeader.replace(8, 2, le(0xFFFF, 2));
    std::string manyRows = good;
    manyRows.replace(4, 4, le(0x7FFFFFFF, 4));
    std::string shortRecord = good;
    shortRecord.replace(10, 2, le(3, 2));
    std::string zeroRecord = good;
    zeroRecord.replace(10, 2, le(0, 2));
    const std::vector<Case> cases = {
        {"short header", good.substr(0, 20), ""},
        {"header length", longHeader, ""},
        {"row count", manyRows, ""},
        {"record length", shortRecord, ""},
        {"zero record length", zeroRecord, ""},
        {"cut rows", good.substr(0, good.size() - 10), ""},
        {"memo beyond its file", good, std::string(512, '\0') + "x\x1A"},
        {"unknown type", dbfFile(0x03, {{"BILD", 'G', 10}}, {}), ""},
        {"no fields", dbfFile(0x03, {}, {}), ""},
    };
    for (const Case& c : cases) {
        writeBytes(path("bad.dbf"), c.table);
        std::filesystem::remove(path("bad.dbt"));
        if (!c.memo.empty()) writeBytes(path("bad.dbt"), c.memo);
        EXPECT_EQ(errorOf([&] { dal->GetDBF(path("bad.dbf")); }), static_cast<int32_t>(0x80004005u))
            << c.what;
    }
    EXPECT_EQ(errorOf([&] { dal->GetDBF(path("fehlt.dbf")); }), 53);
}

}  // namespace
}  // namespace kx::connector::test
