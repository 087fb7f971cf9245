// Idle connections of the embedded driver: a connection string's next open gets an idle connection
// back, and sees it as a new one; what a caller left on a connection is undone or the connection is
// closed; the pool is bounded, closes idle connections after their time and serves threads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DbFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/IdlePool.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/LogFile.h"
#include "support/ErrorOf.h"

namespace kx::db::test {
namespace {

using sqlite::SqliteConnection;

// A connection's stand-in that counts how many are alive.
struct Item {
    explicit Item(int v, std::atomic<int>& alive) : value(v), alive_(alive) { ++alive_; }
    ~Item() { --alive_; }
    int value;
    std::atomic<int>& alive_;
};

TEST(IdlePool, BoundedPerKeyAndInAllClosedAfterIdleTimeMostRecentFirst) {
    using Clock = IdlePool<Item>::Clock;
    std::atomic<int> alive{0};
    const Clock::time_point t0 = Clock::now();
    IdlePool<Item> pool(2, 3, std::chrono::seconds(60));
    auto item = [&](int v) { return std::make_shared<Item>(v, alive); };
    const auto any = [](const Item&) { return true; };
    pool.give("a", item(1), t0);
    pool.give("a", item(2), t0 + std::chrono::seconds(1));
    pool.give("a", item(3), t0 + std::chrono::seconds(2));  // over the key's bound: 1 goes
    EXPECT_EQ(pool.idle("a"), 2u);
    EXPECT_EQ(alive, 2);
    pool.give("b", item(4), t0 + std::chrono::seconds(3));
    pool.give("b", item(5), t0 + std::chrono::seconds(4));  // over the bound in all: the oldest (2) goes
    EXPECT_EQ(pool.idle(), 3u);
    EXPECT_EQ(alive, 3);

    EXPECT_EQ(pool.take("a", any, any)->value, 3);  // the most recently given back
    EXPECT_EQ(pool.take("a", any, any), nullptr);
    // A preference picks among the idle ones; with preferredOnly nothing else is taken.
    EXPECT_EQ(pool.take("b", any, [](const Item& i) { return i.value == 4; })->value, 4);
    EXPECT_EQ(pool.take("b", any, [](const Item&) { return false; }, true), nullptr);
    EXPECT_EQ(pool.idle("b"), 1u);
    // One that accept refuses is closed.
    EXPECT_EQ(pool.take("b", [](const Item&) { return false; }, any), nullptr);
    EXPECT_EQ(pool.idle(), 0u);
    EXPECT_EQ(alive, 0);

    pool.give("a", item(6), t0);
    pool.give("a", item(7), t0 + std::chrono::seconds(30));
    EXPECT_EQ(pool.closeIdle(t0 + std::chrono::seconds(59)), 0u);
    EXPECT_EQ(pool.closeIdle(t0 + std::chrono::seconds(60)), 1u);
    EXPECT_EQ(pool.take("a", any, any)->value, 7);
    EXPECT_EQ(alive, 0);
}

class ConnectionPool : public DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        con_.reset();
        SqliteConnection::closeIdleConnections();
    }
    void TearDown() override {
        SqliteConnection::closeIdleConnections();
        DbFixture::TearDown();
    }
    static std::string answer(Connection& con, const std::string& sql) {
        try {
            const auto r = rows(con, sql);
            return r.empty() ? std::string() : r.front();
        } catch (const DbError& e) {
            return "error " + std::to_string(e.number());
        }
    }
};

TEST_F(ConnectionPool, ANewOpenTakesTheIdleConnectionWithTheOpensSettings) {
    auto first = open();
    first->setCommandTimeout(5);
    int seen = 0;
    first->setObserver([&](std::string_view, std::string_view) { ++seen; });
    EXPECT_EQ(rows(*first, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    const int afterFirst = seen;
    first->close();
    EXPECT_EQ(SqliteConnection::idleConnections(), 1u);

    auto second = open();
    EXPECT_EQ(SqliteConnection::idleConnections(), 0u);  // it is the one given back
    EXPECT_EQ(second->commandTimeout(), 30);
    EXPECT_EQ(rows(*second, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    EXPECT_EQ(seen, afterFirst);  // the first caller's observer is gone
    EXPECT_FALSE(second->lastError().has_value());
    // Two open at once are two connections: both go back.
    auto third = open();
    second.reset();
    third.reset();
    EXPECT_EQ(SqliteConnection::idleConnections(), 2u);
}

// Whatever a caller leaves on a connection, the next open answers as a connection opened anew:
// the pool undoes it or closes the connection.
TEST_F(ConnectionPool, NothingACallerLeftIsSeenByTheNextOpen) {
    createCatalog("archiv", "CREATE TABLE X (A int); INSERT INTO X VALUES (1);");
    struct Case {
        const char* left;   // run by the first caller, which then closes
        const char* probe;  // run on the next open, answered as on a connection opened anew
        bool reused;        // whether the pool keeps the connection
    };
    const std::vector<Case> cases = {
        {"SELECT 1", "SELECT COUNT(*) FROM DELLOG", true},
        {"BEGIN TRAN INSERT INTO DELLOG (TABELLE) VALUES ('offen')", "SELECT COUNT(*) FROM DELLOG", true},
        {"INSERT INTO DELLOG (TABELLE) VALUES ('a'); INSERT INTO DELLOG (TABELLE) VALUES ('b')", "SELECT @@ROWCOUNT",
         true},
        {"INSERT INTO DELLOG (TABELLE) VALUES ('c')", "SELECT @@IDENTITY", true},
        {"CREATE TEMP TABLE LINKS (A int)", "SELECT COUNT(*) FROM LINKS", false},
        {"CREATE TEMP VIEW SICHT AS SELECT 1 AS A", "SELECT A FROM SICHT", false},
        {"SELECT COUNT(*) FROM archiv..X", "SELECT COUNT(*) FROM kxcat_1.X", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        SqliteConnection::closeIdleConnections();
        std::string fresh;
        {
            auto probeOnly = open();
            fresh = answer(*probeOnly, c.probe);
        }
        SqliteConnection::closeIdleConnections();
        auto first = open();
        bool refused = false;  // a construct the dialect refuses leaves nothing either
        try {
            first->execute(c.left);
        } catch (const DbError&) {
            refused = true;
        }
        first->close();
        if (!refused) {
            EXPECT_EQ(SqliteConnection::idleConnections(), c.reused ? 1u : 0u);
        }
        auto next = open();
        EXPECT_EQ(answer(*next, c.probe), fresh) << c.probe;
        EXPECT_EQ(next->transactionDepth(), 0);
    }
}

TEST_F(ConnectionPool, AConnectionWithAStatementStillAliveIsClosedNotPooled) {
    auto first = open();
    auto cursor = first->query("SELECT NAME FROM AD ORDER BY NAME");
    ASSERT_TRUE(cursor->next());
    first->close();
    EXPECT_EQ(SqliteConnection::idleConnections(), 0u);
    cursor.reset();
    auto second = open();
    auto kept = second->prepare("SELECT COUNT(*) FROM AD");
    second->close();
    EXPECT_EQ(SqliteConnection::idleConnections(), 0u);
}

TEST_F(ConnectionPool, ADatabaseMadeAnewUnderTheSameNameIsOpenedAnew) {
    auto first = open();
    EXPECT_EQ(rows(*first, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    first->close();
    ASSERT_EQ(SqliteConnection::idleConnections(), 1u);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir_ / (std::string("crm.db") + suffix));
    sqlite::SqliteDatabase::create((dir_ / "crm.db").string(),
                                   {"CREATE TABLE AD (DSN varchar(38) COLLATE CI_AS); INSERT INTO AD VALUES ('x');"});
    auto second = open();
    EXPECT_EQ(rows(*second, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"1"});
    // A file that is gone fails as before.
    second->close();
    std::filesystem::remove(dir_ / "crm.db");
    EXPECT_EQ(kx::test::errorOf([&] { open(); }), hresult::kLoginFailed);
}

// A connection kept idle while its database was made anew closes without touching the files now
// under the path: the journal of the new database, with what a connection of it committed, stays.
TEST_F(ConnectionPool, AConnectionWhoseFileWasReplacedLeavesTheNewFilesAlone) {
    namespace fs = std::filesystem;
    const fs::path db = dir_ / "crm.db";
    auto first = open();
    EXPECT_EQ(rows(*first, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    first.reset();  // closed by its owner, kept by the pool
    ASSERT_EQ(SqliteConnection::idleConnections(), 1u);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    sqlite::SqliteDatabase::create(db.string(), {"CREATE TABLE AD (DSN varchar(38) COLLATE CI_AS);"});
    // Another program's connection (the pool's take would close the stale one first) commits a row
    // that waits in the journal.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0; INSERT INTO AD VALUES ('neu');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(fs::exists(db.string() + "-wal"));

    SqliteConnection::closeIdleConnections();
    EXPECT_TRUE(fs::exists(db.string() + "-wal"));
    EXPECT_TRUE(fs::exists(db.string() + "-shm"));
    auto reader = SqliteConnection::open(db.string(), {});
    EXPECT_EQ(rows(*reader, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"1"});
    sqlite3_close_v2(writer);
}

// The description of a file function's failure, empty when it did not fail.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
        return {};
    } catch (const kx::automation::AutomationError& e) {
        return std::to_string(e.number()) + " " + e.description();
    }
}

// While the engine holds a database, the file functions of the platform refuse to open, replace or
// delete it or its journals by whatever name they are reached (a symbolic link, a hard link, another
// spelling of the path), and a folder that holds them: closing a descriptor of a file drops the
// engine's locks on it, and other programs then take the journals from under this one.
TEST_F(ConnectionPool, FileFunctionsLeaveADatabaseInUseAlone) {
    namespace fs = std::filesystem;
    const std::string db = (dir_ / "crm.db").string(), copy = (dir_ / "copy.db").string();
    const std::string other = (dir_ / "other.txt").string(), moved = (dir_ / "moved").string();
    std::ofstream(other) << "x";
    auto con = open();
    ASSERT_EQ(rows(*con, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    ASSERT_TRUE(fs::exists(db + "-wal") && fs::exists(db + "-shm"));

    // A database whose journal is made after it was opened: its rollback journal exists only while
    // a change is under way.
    fs::create_directories(dir_ / "deep" / "er");
    const std::string late = (dir_ / "deep" / "er" / "late.db").string();
    sqlite::SqliteDatabase::create(late, {"CREATE TABLE T (A int); INSERT INTO T VALUES (1);"});
    auto lateCon = SqliteConnection::open(late, {});
    lateCon->executeNative("PRAGMA journal_mode = DELETE");
    ASSERT_FALSE(fs::exists(late + "-journal"));
    lateCon->executeNative("BEGIN IMMEDIATE; UPDATE T SET A = 2");
    ASSERT_TRUE(fs::exists(late + "-journal"));

    // Every name of the files, each tried with every file function below.
    fs::create_directory(dir_ / "names");
    std::vector<std::string> names = {db, db + "-wal", db + "-shm", (dir_ / "names" / ".." / "crm.db-shm").string()};
    int n = 0;
    for (const std::string& file : {db, db + "-wal", db + "-shm", late + "-journal"}) {
        const std::string symbolic = (dir_ / "names" / ("s" + std::to_string(n))).string();
        const std::string hard = (dir_ / "names" / ("h" + std::to_string(n++))).string();
        fs::create_symlink(file, symbolic);
        fs::create_hard_link(file, hard);
        names.push_back(symbolic);
        names.push_back(hard);
    }
    // A link to where a journal would be made: writing through it would make the journal.
    const std::string pending = (dir_ / "names" / "pending").string();
    fs::create_symlink(db + "-journal", pending);

    const struct {
        const char* what;
        std::function<void(const std::string&)> call;
    } functions[] = {
        {"read", [](const std::string& f) { kx::os::readFile(f); }},
        {"copy from", [&](const std::string& f) { kx::os::copyFile(f, copy, true); }},
        {"copy onto", [&](const std::string& f) { kx::os::copyFile(other, f, true); }},
        {"write", [](const std::string& f) { kx::os::writeFile(f, "x", 0600); }},
        {"append", [](const std::string& f) { kx::os::appendLog(f, "x"); }},
        {"delete", [](const std::string& f) { kx::os::deleteFile(f, true); }},
        {"move", [&](const std::string& f) { kx::os::moveFile(f, moved); }},
        {"open for appending", [](const std::string& f) {
             if (!kx::os::canOpenForAppend(f)) throw kx::automation::AutomationError(70, "", "refused");
         }},
    };
    for (const std::string& name : names)
        for (const auto& f : functions)
            EXPECT_TRUE(failureOf([&] { f.call(name); }).starts_with("70 ")) << f.what << " " << name;
    EXPECT_EQ(failureOf([&] { kx::os::writeFile(pending, "x", 0600); }).substr(0, 3), "70 ");
    for (const std::string& folder : {dir_.string(), (dir_ / "deep").string()}) {
        EXPECT_EQ(failureOf([&] { kx::os::deleteFolder(folder, true); }).substr(0, 3), "70 ") << folder;
        EXPECT_EQ(failureOf([&] { kx::os::moveFolder(folder, folder + "-moved"); }).substr(0, 3), "70 ") << folder;
    }
    // A refusal says why.
    const std::string linkToLog = (dir_ / "names" / "s1").string();
    EXPECT_NE(failureOf([&] { kx::os::copyFile(linkToLog, copy, true); }).find("open in this program"),
              std::string::npos);

    // Nothing was touched: the files are where they were and the connections go on.
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(db + "-journal"));
    EXPECT_EQ(rows(*con, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    lateCon->executeNative("COMMIT");
    // A link to another file is a file like any other; so is a folder that holds no database.
    kx::os::copyFile(other, (dir_ / "names" / "plain").string(), false);
    fs::create_symlink(other, dir_ / "names" / "link");
    EXPECT_EQ(kx::os::readFile((dir_ / "names" / "link").string()), "x");
    fs::create_directories(dir_ / "deep" / "empty");
    kx::os::deleteFolder((dir_ / "deep" / "empty").string(), true);
}

// A database that only idle connections hold gives way to the file functions: they close those
// connections (as their time-out would) and go on. While a connection uses it, it is refused, and
// the refusal says why.
TEST_F(ConnectionPool, FileFunctionsCloseTheIdleConnectionsOfTheirFile) {
    const std::string db = (dir_ / "crm.db").string(), copy = (dir_ / "copy.db").string();
    createCatalog("other", "CREATE TABLE X (A int);");
    auto otherCon = open("other");
    rows(*otherCon, "SELECT COUNT(*) FROM X");
    otherCon.reset();
    auto first = open(), second = open();
    EXPECT_EQ(rows(*first, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    EXPECT_EQ(rows(*second, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    first.reset();
    ASSERT_EQ(SqliteConnection::idleConnections(), 2u);

    const std::string refused = failureOf([&] { kx::os::copyFile(db, copy, true); });
    EXPECT_TRUE(refused.starts_with("70 ")) << refused;
    EXPECT_NE(refused.find("open in this program"), std::string::npos) << refused;
    EXPECT_EQ(SqliteConnection::idleConnections(), 2u);  // one in use: none is closed

    // Bound, read and let go: the copy is made at once, and it is a database that opens.
    second.reset();
    ASSERT_EQ(SqliteConnection::idleConnections(), 3u);
    kx::os::copyFile(db, copy, true);
    EXPECT_EQ(SqliteConnection::idleConnections(), 1u);  // the other database's stays
    auto opened = SqliteConnection::open(copy, {});
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(opened->nativeHandle(), "SELECT COUNT(*) FROM AD", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 3);
    sqlite3_finalize(st);
    opened.reset();
    // A folder that holds a database kept idle is deleted as well.
    auto again = open();
    rows(*again, "SELECT COUNT(*) FROM AD");
    again.reset();
    kx::os::deleteFolder(dir_.string(), true);
    EXPECT_FALSE(std::filesystem::exists(dir_));
    EXPECT_EQ(SqliteConnection::idleConnections(), 0u);
}

TEST_F(ConnectionPool, ThreadsOpenReadAndCloseAtOnce) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                auto con = open();
                if (rows(*con, "SELECT COUNT(*) FROM AD") != std::vector<std::string>{"3"}) ++wrong;
                if (i % 2) con->close();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(SqliteConnection::idleConnections(), 1u);
    EXPECT_LE(SqliteConnection::idleConnections(), 4u);
}

}  // namespace
}  // namespace kx::db::test
