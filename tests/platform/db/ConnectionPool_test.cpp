// Idle connections of the embedded driver: a connection string's next open gets an idle connection
// back, and sees it as a new one; what a caller left on a connection is undone or the connection is
// closed; the pool is bounded, closes idle connections after their time and serves threads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DbFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/IdlePool.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/db/sqlite/SqliteDatabase.h"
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

// While the engine holds a database, the file functions of the platform refuse to open, replace or
// delete it or its journals: closing a descriptor of the file would drop the engine's locks on it.
TEST_F(ConnectionPool, FileFunctionsLeaveADatabaseInUseAlone) {
    const std::string db = (dir_ / "crm.db").string(), copy = (dir_ / "copy.db").string();
    auto con = open();
    ASSERT_EQ(rows(*con, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"read", [&] { kx::os::readFile(db); }},
        {"copy from", [&] { kx::os::copyFile(db, copy, true); }},
        {"write", [&] { kx::os::writeFile(db, "x", 0600); }},
        {"append", [&] { kx::os::appendLog(db, "x"); }},
        {"delete the journal", [&] { kx::os::deleteFile(db + "-wal", true); }},
        {"move", [&] { kx::os::moveFile(db, copy); }},
        {"read the index", [&] { kx::os::readFile(db + "-shm"); }},
    };
    for (const auto& c : cases) EXPECT_EQ(kx::test::errorOf(c.call), 70) << c.what;
    EXPECT_FALSE(kx::os::canOpenForAppend(db));
    EXPECT_EQ(rows(*con, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
    // Once no connection holds it, it is a file like any other.
    con.reset();
    SqliteConnection::closeIdleConnections();
    kx::os::copyFile(db, copy, true);
    EXPECT_FALSE(kx::os::readFile(copy).empty());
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
