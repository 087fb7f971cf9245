// FieldToFile: long fields written to a file whole or in pieces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../DeveloperFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/os/FileSystem.h"
#include "support/ErrorOf.h"
#include "support/ReadFile.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

using kx::test::readAll;

class FieldToFileTest : public DeveloperSession {
  protected:
    // A row of BLOB with `size` bytes of content; the field on a fresh recordset.
    Ptr<kx::ado::Field> blobField(int size, std::string& content) {
        exec("DELETE FROM BLOB WHERE DSN = '{F}'");
        // Bytes of every value, written as a binary literal.
        std::string hex = "0x";
        uint32_t x = 12345;
        for (int i = 0; i < size; ++i) {
            x = x * 1103515245u + 12345u;
            static constexpr char kDigits[] = "0123456789ABCDEF";
            hex += kDigits[(x >> 20) & 0xF];
            hex += kDigits[(x >> 24) & 0xF];
        }
        exec("INSERT INTO BLOB (DSN, Blob) VALUES ('{F}', " + (size > 0 ? hex : std::string("0x")) + ")");
        rs = open("SELECT DSN, Blob, lngTyp FROM BLOB WHERE DSN = '{F}'");
        content.clear();
        for (uint8_t b : rs->Fields()->Item(Variant("Blob"))->Value().toBytes()) content += static_cast<char>(b);
        return rs->Fields()->Item(Variant("Blob"));
    }
    bool write(const Ptr<kx::ado::Field>& f, const std::string& file, int32_t size, int32_t threshold) {
        Dispatch base = dev.get("oBase");
        return base.call("FieldToFile", {Variant(ObjectPtr(f)), Variant(file), Variant(size), Variant(threshold)})
            .toBool();
    }
    Ptr<kx::ado::Recordset> rs;
};

TEST_F(FieldToFileTest, BinaryFieldsWholeAndInPieces) {
    const std::string file = folder() + "/out.bin";
    struct Case {
        int size;
        int32_t fieldSize, threshold;
    };
    const Case cases[] = {
        {400000, 400000, 1048576},  // one piece
        {400000, 400000, 100000},   // 163840 + 163840 + 72320
        {100000, 100000, 50000},    // a single short piece
        {327680, -1, 1048576},      // until the field reports no more
        {327681, -1, 1048576},
        {0, -1, 1048576},
    };
    for (const Case& c : cases) {
        std::string content;
        auto f = blobField(c.size, content);
        EXPECT_TRUE(write(f, file, c.fieldSize, c.threshold)) << c.size;
        EXPECT_EQ(readAll(file), content) << c.size << " " << c.fieldSize << " " << c.threshold;
    }
    // An announced size reads exactly that many bytes; more than the field holds is an error, and
    // the part written so far stays.
    std::string content;
    auto f = blobField(200000, content);
    EXPECT_TRUE(write(f, file, 1000, 10));
    EXPECT_EQ(readAll(file), content.substr(0, 1000));
    f = blobField(200000, content);
    EXPECT_EQ(errorOf([&] { write(f, file, 400000, 10); }), 94);
    EXPECT_EQ(readAll(file), content);
}

TEST_F(FieldToFileTest, TextOtherTypesAndTheTarget) {
    const std::string file = folder() + "/out.txt";
    auto user = open("SELECT AUTOTEXT, Aktiv FROM BEN WHERE Login_Name = 'MUELLER'");
    EXPECT_TRUE(write(user->Fields()->Item(Variant("AUTOTEXT")), file, -1, 1048576));
    EXPECT_EQ(readAll(file), "mfg\tMit freundlichen Grüßen~Mueller");
    // Another type leaves an empty file.
    EXPECT_TRUE(write(user->Fields()->Item(Variant("Aktiv")), file, -1, 1048576));
    EXPECT_EQ(readAll(file), "");

    // A read-only file is replaced; a name with a wildcard names that one file only.
    std::string content;
    auto f = blobField(10, content);
    kx::os::setReadOnly(file, true);
    EXPECT_TRUE(write(f, file, -1, 1048576));
    EXPECT_EQ(readAll(file), content);
    std::ofstream(folder() + "/keep-1.bin") << "bleibt";
    f = blobField(10, content);  // a field read to its end gives nothing more
    EXPECT_TRUE(write(f, folder() + "/keep-*.bin", -1, 1048576));
    EXPECT_EQ(readAll(folder() + "/keep-1.bin"), "bleibt");
    EXPECT_EQ(readAll(folder() + "/keep-*.bin"), content);
    // A folder that does not exist: the error reaches the caller.
    EXPECT_EQ(errorOf([&] { write(f, folder() + "/fehlt/x.bin", -1, 1048576); }), 76);
}

// The name of a database that a connection of the program uses is refused before anything is
// removed: the database stays the file it was, and the connection goes on with it.
TEST_F(FieldToFileTest, ADatabaseInUseIsNeitherRemovedNorReplaced) {
    std::string content;
    auto f = blobField(10, content);
    auto con = kx::db::sqlite::SqliteConnection::open(dbPath_.string(), {});
    con->executeNative("BEGIN; SELECT COUNT(*) FROM AD");
    struct stat before {};
    ASSERT_EQ(::stat(dbPath_.c_str(), &before), 0);
    for (const std::string& name : {dbPath_.string(), dbPath_.string() + "-wal"}) {
        EXPECT_EQ(errorOf([&] { write(f, name, -1, 1048576); }), 70) << name;
    }
    struct stat after {};
    ASSERT_EQ(::stat(dbPath_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_GT(after.st_size, 10);
    EXPECT_TRUE(std::filesystem::exists(dbPath_.string() + "-wal"));
    con->executeNative("COMMIT; BEGIN IMMEDIATE; COMMIT");
}

}  // namespace
}  // namespace kx::developer::test
