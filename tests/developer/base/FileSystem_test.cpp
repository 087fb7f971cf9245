// clsFileSystem, created by ProgID as scripts do and reached through oFileSystem.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../DeveloperFixture.h"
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

class FileSystemTest : public DeveloperSession {};

TEST_F(FileSystemTest, FilesAndFolders) {
    Dispatch fs(createObject("KXDeveloper.clsFileSystem"));
    const std::string dir = folder() + "/fs";
    Dispatch made = fs.call("CreateFolder", {Variant(dir)});
    EXPECT_EQ(made.get("Name").toString(), "fs");
    EXPECT_TRUE(fs.call("FolderExists", {Variant(dir)}).toBool());

    const std::string a = dir + "/a.txt", b = dir + "/b.txt";
    Dispatch stream = fs.call("CreateTextFile", {Variant(a)});
    stream.call("WriteLine", {Variant("Zeile")});
    stream.call("Close");
    EXPECT_EQ(readAll(a), "Zeile\r\n");
    EXPECT_EQ(errorOf([&] { fs.call("CreateTextFile", {Variant(a)}); }), 58);
    Dispatch(fs.call("CreateTextFile", {Variant(a), Variant(true)})).call("Write", {Variant("neu")});
    EXPECT_EQ(readAll(a), "neu");

    std::ofstream(b) << "alt";
    EXPECT_EQ(errorOf([&] { fs.call("CopyFile", {Variant(a), Variant(b)}); }), 58);
    fs.call("CopyFile", {Variant(a), Variant(b), Variant(true)});
    EXPECT_EQ(readAll(b), "neu");
    fs.call("MoveFile", {Variant(b), Variant(dir + "/c.txt")});
    EXPECT_FALSE(fs.call("FileExists", {Variant(b)}).toBool());
    EXPECT_TRUE(fs.call("FileExists", {Variant(dir + "\\C.TXT")}).toBool());

    // Read-only files: DeleteFile removes them, DeleteFolder fails on them.
    kx::os::setReadOnly(a, true);
    EXPECT_NE(errorOf([&] { fs.call("DeleteFolder", {Variant(dir)}); }), 0);
    EXPECT_TRUE(fs.call("FileExists", {Variant(a)}).toBool());
    fs.call("DeleteFile", {Variant(a)});
    EXPECT_FALSE(fs.call("FileExists", {Variant(a)}).toBool());
    fs.call("DeleteFolder", {Variant(dir)});
    EXPECT_FALSE(fs.call("FolderExists", {Variant(dir)}).toBool());

    // AppendFile never raises; a missing folder just writes nothing.
    fs.call("AppendFile", {Variant(folder() + "/fehlt/x.log"), Variant("x")});
    EXPECT_FALSE(std::filesystem::exists(folder() + "/fehlt"));
    fs.call("AppendFile", {Variant(folder() + "/x.log"), Variant("eins")});
    fs.call("AppendFile", {Variant(folder() + "/x.log"), Variant("zwei")});
    EXPECT_EQ(readAll(folder() + "/x.log"), "eins\r\nzwei\r\n");
    EXPECT_FALSE(Dispatch(dev.get("oFileSystem")).isNothing());
}

// A program that bound, read and let go of everything (the developer object's release included)
// copies the database for a backup at once: the connections kept idle for a later call give way.
TEST_F(FileSystemTest, ADatabaseLetGoIsCopiedAtOnce) {
    Dispatch fs(createObject("KXDeveloper.clsFileSystem"));
    const std::string backup = folder() + "/backup.db";
    Dispatch(dev.get("oBase")).call("KX_GetRecordset", {Variant("SELECT KENNUNG FROM AD")});
    dev.call("Kexaro_Done");
    dev = Dispatch();

    fs.call("CopyFile", {Variant(dbPath_.string()), Variant(backup)});
    auto con = kx::db::sqlite::SqliteConnection::open(backup, {});
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(con->nativeHandle(), "SELECT COUNT(*) FROM AD", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_GT(sqlite3_column_int(st, 0), 0);
    sqlite3_finalize(st);
}

}  // namespace
}  // namespace kx::developer::test
