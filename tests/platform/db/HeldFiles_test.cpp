// The file functions of the platform beside the engine's connections of the same program: a file
// function never opens a database (or a journal) that a connection of the program holds, and no
// connection opens, nor is taken from the pool, while a file function works on its file. Closing any
// descriptor of a file drops every lock the process holds on it, and other programs then take the
// database for unused.
//
// For a longer run by hand: KX_STRESS_SECONDS=60 test_platform_db --gtest_filter='HeldFiles*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DbFixture.h"
#include "platform/base/AutomationError.h"
#include "platform/db/DbError.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/OpenFile.h"
#include "support/DatabaseIntegrity.h"
#include "support/Processes.h"

namespace kx::db::test {
namespace {

namespace fs = std::filesystem;
using sqlite::SqliteConnection;
using Clock = std::chrono::steady_clock;

class HeldFiles : public DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        con_.reset();
        SqliteConnection::closeIdleConnections();
        db_ = (dir_ / "crm.db").string();
    }
    void TearDown() override {
        SqliteConnection::closeIdleConnections();
        DbFixture::TearDown();
    }
    // Saves one row that names its writer; true when the save reported success.
    bool save(const std::string& tag) const {
        try {
            auto con = open();
            con->prepare("INSERT INTO DELLOG (TABELLE) VALUES ('" + tag + "')")->execute();
            con->close();
            return true;
        } catch (const DbError&) {
            return false;
        }
    }
    std::string failureOf(const std::function<void()>& call) const {
        try {
            call();
            return {};
        } catch (const kx::automation::AutomationError& e) {  // a DbError as well
            return std::to_string(e.number()) + " " + e.description();
        }
    }
    std::string db_;
};

// One program saves in one thread, reads in a second and copies its database every few
// milliseconds in a third (refused nearly always, as a connection uses the file); three loops of
// short programs beside it save one row each. Every save that reported success is in the database
// afterwards, and the engine finds the file whole.
TEST_F(HeldFiles, CopiesOfTheDatabaseBesideSavingThreadsAndProgramsLoseNoSave) {
    {
        // A database of some size: a copy takes long enough for other threads to open it meanwhile.
        auto con = SqliteConnection::open(db_, {});
        con->executeNative(
            "CREATE TABLE BALLAST (B blob); WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
            "WHERE I < 32) INSERT INTO BALLAST SELECT zeroblob(65536) FROM N");
    }
    const auto duration = kx::test::stressDuration(std::chrono::milliseconds(2500));
    const std::string backup = (dir_ / "backup.db").string();
    auto savedFile = [&](int program) { return (dir_ / ("saved-" + std::to_string(program))).string(); };

    const std::vector<int> codes = kx::test::runInProcesses(4, [&](int program) {
        const Clock::time_point end = Clock::now() + duration;
        std::ofstream saved(savedFile(program));
        if (program > 0) {
            // A loop of short programs: each opens the database, saves one row and ends.
            for (int n = 0; Clock::now() < end; ++n) {
                const std::string tag = "p" + std::to_string(program) + "-" + std::to_string(n);
                const int rc = kx::test::runInProcesses(1, [&](int) {
                                   const bool ok = save(tag);
                                   SqliteConnection::closeIdleConnections();
                                   return ok ? 0 : 1;
                               }).front();
                if (rc == 0) saved << tag << "\n" << std::flush;
            }
            return 0;
        }
        std::atomic<bool> stop{false};
        std::vector<std::string> savedHere;
        std::thread saver([&] {
            for (int n = 0; !stop; ++n) {
                const std::string tag = "t-" + std::to_string(n);
                if (save(tag)) savedHere.push_back(tag);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::thread reader([&] {
            while (!stop) {
                try {
                    auto con = open();
                    rows(*con, "SELECT COUNT(*) FROM DELLOG");
                } catch (const DbError&) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
        std::thread copier([&] {
            while (!stop) {
                try {
                    kx::os::copyFile(db_, backup, true);
                } catch (const kx::automation::AutomationError&) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::this_thread::sleep_until(end);
        stop = true;
        saver.join();
        reader.join();
        copier.join();
        SqliteConnection::closeIdleConnections();
        for (const std::string& tag : savedHere) saved << tag << "\n";
        return 0;
    });
    EXPECT_EQ(codes, std::vector<int>(4, 0));

    std::set<std::string> stored;
    {
        auto con = open();
        for (const std::string& row : rows(*con, "SELECT TABELLE FROM DELLOG")) stored.insert(row);  // 'tag'
    }
    SqliteConnection::closeIdleConnections();
    int reported = 0, missing = 0;
    std::string firstMissing;
    std::map<char, int> perKind;
    for (int program = 0; program < 4; ++program) {
        std::ifstream in(savedFile(program));
        for (std::string tag; std::getline(in, tag);) {
            ++reported;
            ++perKind[tag[0]];
            if (!stored.contains("'" + tag + "'") && missing++ == 0) firstMissing = tag;
        }
    }
    EXPECT_GT(reported, 0);
    EXPECT_EQ(missing, 0) << "of " << reported << " saves reported, " << stored.size()
                          << " stored; missing first: " << firstMissing << "; threads " << perKind['t']
                          << ", programs " << perKind['p'];
    EXPECT_EQ(kx::test::integrityCheck(db_), "ok");
}

// While a file function works on the database, an open of it waits until the function is done; a
// connection kept idle is not taken from the pool meanwhile either. While a file function keeps
// the file open, an open is refused at once, naming the file.
TEST_F(HeldFiles, AnOpenWaitsForAFileFunctionAtWorkAndIsRefusedBesideAFileKeptOpen) {
    {
        kx::os::FileClaim atWork;
        atWork.file(db_);
        std::atomic<bool> opened{false};
        std::thread opener([&] {
            auto con = open();
            opened = true;
            rows(*con, "SELECT COUNT(*) FROM AD");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(opened);
        atWork.release();
        opener.join();
        EXPECT_TRUE(opened);
    }
    {
        kx::os::OpenFile kept = kx::os::OpenFile::readRegular(db_);
        const std::string refused = failureOf([&] { open(); });
        EXPECT_EQ(refused.substr(0, refused.find(' ')), std::to_string(hresult::kLoginFailed)) << refused;
        EXPECT_NE(refused.find(db_ + " is open as a file in this program"), std::string::npos) << refused;
        kept.close();
    }
    auto con = open();
    EXPECT_EQ(rows(*con, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
}

// A folder copied into the database's folder puts nothing in place of the database or its
// journals while a connection uses them: a symbolic link of such a name is refused as a file of it
// is, and the live files stay as they are.
TEST_F(HeldFiles, AFolderCopyPutsNoLinkInPlaceOfADatabaseInUse) {
    auto con = open();
    ASSERT_EQ(rows(*con, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    ASSERT_TRUE(fs::exists(db_ + "-wal"));
    const std::string elsewhere = (dir_ / "elsewhere.db").string();
    std::ofstream(elsewhere) << "not a database";
    for (const char* name : {"crm.db", "crm.db-wal", "crm.db-shm", "crm.db-journal"}) {
        SCOPED_TRACE(name);
        const fs::path source = dir_ / "source";
        fs::remove_all(source);
        fs::create_directories(source);
        fs::create_symlink(elsewhere, source / name);
        const std::string refused =
            failureOf([&] { kx::os::copyFolder(source.string(), dir_.string(), true); });
        EXPECT_TRUE(refused.starts_with("70 ")) << refused;
        for (const char* live : {"crm.db", "crm.db-wal", "crm.db-shm"})
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / live))) << live;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "crm.db-journal")));
        con->prepare("INSERT INTO DELLOG (TABELLE) VALUES ('x')")->execute();
    }
    EXPECT_EQ(rows(*con, "SELECT COUNT(*) FROM DELLOG"), std::vector<std::string>{"4"});
}

}  // namespace
}  // namespace kx::db::test
