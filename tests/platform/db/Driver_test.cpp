// The embedded driver behind the neutral interface: metadata, parameters, long values,
// transactions, time-outs, locks, connection strings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWaits.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "support/ErrorOf.h"
#include "support/Processes.h"

namespace kx::db::test {
namespace {

class Driver : public DbFixture {};

using kx::test::errorOf;

TEST_F(Driver, AdoTypesFromDeclaredTypes) {
    auto cur = con_->query("SELECT * FROM AD WHERE 1=2");
    struct Expect {
        const char* name;
        int type;
        int64_t size;
        bool isLong;
    } expect[] = {
        {"DSN", 72, 16, false},       {"NAME", 200, 50, false},         {"FIRMA", 202, 80, false},
        {"KUERZEL", 129, 4, false},   {"NOTIZ", 201, 2147483647, true}, {"MEMO", 203, 1073741823, true},
        {"ANZAHL", 3, 4, false},      {"KLEIN", 2, 2, false},           {"WINZIG", 17, 1, false},
        {"AKTIV", 11, 2, false},      {"BETRAG", 6, 8, false},          {"WERT", 5, 8, false},
        {"ANGELEGT", 135, 16, false}, {"BILD", 205, 2147483647, true},  {"ROH", 128, 4, false},
        {"TS", 128, 8, false},
    };
    const auto& cols = cur->columns();
    ASSERT_EQ(cols.size(), std::size(expect));
    for (size_t i = 0; i < cols.size(); ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(cols[i].name, expect[i].name);
        EXPECT_EQ(cols[i].adoType, expect[i].type);
        EXPECT_EQ(cols[i].definedSize, expect[i].size);
        EXPECT_EQ(cols[i].isLong, expect[i].isLong);
        EXPECT_EQ(cols[i].baseTable, "AD");
        EXPECT_EQ(cols[i].baseColumn, expect[i].name);
        EXPECT_EQ(cols[i].isKey, i == 0);
        EXPECT_EQ(cols[i].nullable, i != 0);
    }
    EXPECT_TRUE(cols[15].isRowVersion);
    EXPECT_EQ(cols[10].precision, 19);
    EXPECT_EQ(cols[10].scale, 4);
}

TEST_F(Driver, BaseTableAndColumnThroughAJoin) {
    auto cur = con_->query(
        "SELECT v.Währung AS W, a.NAME, a.DSN, v.DSN AS VDSN, LEN(a.NAME) AS L, COUNT(*) OVER () AS N "
        "FROM Verträge v INNER JOIN AD a ON a.DSN = v.AD_DSN");
    const auto& c = cur->columns();
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].name, "W");
    EXPECT_EQ(c[0].baseTable, "VERTRÄGE");
    EXPECT_EQ(c[0].baseColumn, "WÄHRUNG");
    EXPECT_EQ(c[1].baseTable, "AD");
    EXPECT_EQ(c[1].baseColumn, "NAME");
    EXPECT_FALSE(c[1].isKey);
    EXPECT_TRUE(c[2].isKey);
    EXPECT_EQ(c[3].baseTable, "VERTRÄGE");
    EXPECT_TRUE(c[3].isKey);
    // Computed columns have no base table; their type comes from the first value.
    EXPECT_EQ(c[4].baseTable, "");
    EXPECT_EQ(c[4].adoType, 3);
    EXPECT_EQ(c[5].baseColumn, "");
    ASSERT_TRUE(cur->next());
    EXPECT_EQ(cur->text(0), "EUR");
    EXPECT_EQ(cur->integer(4), 6);
    EXPECT_FALSE(cur->next());
}

TEST_F(Driver, PrimaryKeyColumns) {
    EXPECT_EQ(con_->primaryKeyColumns("AD"), std::vector<std::string>{"DSN"});
    EXPECT_EQ(con_->primaryKeyColumns("verträge"), std::vector<std::string>{"DSN"});
    EXPECT_TRUE(con_->primaryKeyColumns("DELLOG").empty());
    EXPECT_EQ(errorOf([&] { con_->primaryKeyColumns("NOPE"); }), hresult::kUnknownTable);
}

TEST_F(Driver, ParametersAndRowsAffected) {
    std::vector<Value> p = {Value::text("Neu"), Value::text("{00000000-0000-0000-0000-000000000002}")};
    EXPECT_EQ(con_->execute("UPDATE AD SET NAME = ? WHERE DSN = ?", p), 1);
    EXPECT_EQ(con_->execute("UPDATE AD SET ANZAHL = 0"), 3);
    EXPECT_EQ(con_->execute("SELECT 1"), -1);
    auto st = con_->prepare("SELECT NAME FROM AD WHERE DSN = ?");
    for (int i = 0; i < 2; ++i) {  // a prepared statement runs again with new values
        auto cur = st->query(std::vector<Value>{p[1]});
        ASSERT_TRUE(cur->next());
        EXPECT_EQ(cur->text(0), "Neu");
    }
    EXPECT_EQ(
        errorOf([&] { con_->execute("UPDATE AD SET NAME = ? WHERE DSN = ?", std::vector<Value>{p[0]}); }),
        hresult::kCommandText);
}

TEST_F(Driver, LongValuesInFull) {
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 11));
    std::string text;
    while (text.size() < (1 << 20)) text += "Äpfel und Birnen ";
    con_->execute("UPDATE AD SET BILD = ?, NOTIZ = ? WHERE ANZAHL = 3",
                  std::vector<Value>{Value::blob(big), Value::text(text)});
    auto cur = con_->query("SELECT BILD, NOTIZ FROM AD WHERE ANZAHL = 3");
    ASSERT_TRUE(cur->next());
    EXPECT_EQ(cur->type(0), Value::Type::Blob);
    EXPECT_EQ(cur->text(0), big);
    EXPECT_EQ(cur->text(1), text);
}

TEST_F(Driver, Transactions) {
    auto count = [&] { return rows(*con_, "SELECT COUNT(*) FROM DELLOG").front(); };
    con_->beginTransaction(IsolationLevel::ReadCommitted);
    con_->execute("INSERT INTO DELLOG (TABELLE) VALUES ('a')");
    con_->rollback();
    EXPECT_EQ(count(), "0");

    con_->beginTransaction(IsolationLevel::Serializable);
    con_->execute("INSERT INTO DELLOG (TABELLE) VALUES ('a')");
    con_->beginTransaction();
    con_->execute("INSERT INTO DELLOG (TABELLE) VALUES ('b')");
    EXPECT_EQ(con_->transactionDepth(), 2);
    con_->rollback();  // the inner one only
    con_->commit();
    EXPECT_EQ(rows(*con_, "SELECT TABELLE FROM DELLOG"), std::vector<std::string>{"'a'"});

    EXPECT_NE(errorOf([&] { con_->commit(); }), 0);

    con_->beginTransaction();
    con_->execute("INSERT INTO DELLOG (TABELLE) VALUES ('c')");
    con_->close();  // an open transaction rolls back
    EXPECT_EQ(errorOf([&] { con_->execute("SELECT 1"); }), hresult::kFail);
    con_ = open();
    EXPECT_EQ(count(), "1");
}

TEST_F(Driver, CommandTimeout) {
    con_->setCommandTimeout(1);
    const char* endless =
        "WITH c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c OPTION (MAXRECURSION 0)";
    EXPECT_EQ(errorOf([&] { con_->query(endless); }), hresult::kTimeout);
    EXPECT_EQ(con_->lastError()->number(), hresult::kTimeout);
    // The connection stays usable.
    EXPECT_EQ(rows(*con_, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
}

// One call of a function can loop longer than the engine looks: the functions check the time-out
// themselves. Matching runs in time that grows with the text, and a read whose caller takes its
// rows slowly is stopped as well.
TEST_F(Driver, CommandTimeoutStopsLongFunctionCallsAndSlowReads) {
    con_->execute("UPDATE AD SET NOTIZ = ?", std::vector<Value>{Value::text(std::string(2'000'000, 'a'))});
    con_->setCommandTimeout(1);
    const std::string wildcards = "'%' + REPLICATE('a_', 3000) + 'b%'";
    for (const std::string& sql : {"SELECT COUNT(*) FROM AD WHERE NOTIZ LIKE " + wildcards,
                                   "SELECT MAX(PATINDEX(" + wildcards + ", NOTIZ)) FROM AD"})
        EXPECT_EQ(errorOf([&] { rows(*con_, sql); }), hresult::kTimeout) << sql;
    // Plain texts are found without going back, in time that grows with the text (a search that
    // went back would need some 10^10 steps here), and exactly.
    con_->setCommandTimeout(120);
    const std::string needle = "REPLICATE('a', 7999) + 'b'";
    for (const auto& [sql, expected] : std::vector<std::pair<std::string, std::string>>{
             {"SELECT COUNT(*) FROM AD WHERE NOTIZ LIKE '%' + " + needle + " + '%'", "0"},
             {"SELECT MAX(PATINDEX('%' + " + needle + " + '%', NOTIZ)) FROM AD", "0"},
             {"SELECT MAX(CHARINDEX(" + needle + ", NOTIZ)) FROM AD", "0"},
             {"SELECT MAX(LEN(REPLACE(NOTIZ, " + needle + ", 'x'))) FROM AD", "2000000"},
             {"SELECT MAX(PATINDEX('%b%', CAST(NOTIZ AS varchar(max)) + 'b')) FROM AD", "2000001"},
             {"SELECT LEN(REPLICATE('', 4000000000000000000)) FROM AD WHERE ANZAHL = 3", "0"},
         })
        EXPECT_EQ(rows(*con_, sql), std::vector<std::string>{expected}) << sql;
    // Rows taken one by one, each after a pause: the caller's time counts.
    con_->setCommandTimeout(1);
    auto cur = con_->query("SELECT a.DSN FROM AD a, AD b, AD c");
    const int32_t stopped = errorOf([&] {
        while (cur->next()) ::usleep(300'000);
    });
    EXPECT_EQ(stopped, hresult::kTimeout);
}

TEST_F(Driver, CommandTimeoutStopsAWriteBoundFromViews) {
    // The batch writer's path: one statement without rows, bound from views and run in one step.
    con_->setCommandTimeout(1);
    auto st = con_->prepare(
        "UPDATE AD SET NAME = NAME WHERE (WITH c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
        "SELECT COUNT(*) FROM c) > 0");
    EXPECT_EQ(errorOf([&] { st->executeViews({}); }), hresult::kTimeout);
    EXPECT_EQ(rows(*con_, "SELECT COUNT(*) FROM AD"), std::vector<std::string>{"3"});
}

TEST_F(Driver, LockedDatabaseIsTransient) {
    auto other = open();
    other->beginTransaction(IsolationLevel::Serializable);
    other->execute("INSERT INTO DELLOG (TABELLE) VALUES ('x')");
    con_->setCommandTimeout(1);
    try {
        con_->execute("INSERT INTO DELLOG (TABELLE) VALUES ('y')");
        ADD_FAILURE() << "no lock error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.transient());
        EXPECT_EQ(e.number(), hresult::kLocked);
    }
    other->rollback();
    EXPECT_EQ(con_->execute("INSERT INTO DELLOG (TABELLE) VALUES ('y')"), 1);
}

// A program's limit on the wait for a lock takes the place of the wait a connection's own time-out
// gives it (a save's write transaction allows minutes), and each command refused is counted.
TEST_F(Driver, LockWaitLimitShortensTheWaitOfConnectionsWithLongTimeouts) {
    auto other = open();
    other->beginTransaction(IsolationLevel::Serializable);
    other->execute("INSERT INTO DELLOG (TABELLE) VALUES ('x')");
    const uint64_t before = lockedCommands();
    {
        const LockWaitLimit limit(1);
        auto writer = open();
        writer->setCommandTimeout(300);
        try {
            writer->execute("INSERT INTO DELLOG (TABELLE) VALUES ('y')");
            ADD_FAILURE() << "no lock error";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.transient());
            EXPECT_EQ(e.number(), hresult::kLocked);
        }
        {
            const LockWaitLimit inner(0);
            EXPECT_EQ(LockWaitLimit::current(), 0);
        }
        EXPECT_EQ(LockWaitLimit::current(), 1);
    }
    EXPECT_FALSE(LockWaitLimit::current().has_value());
    EXPECT_EQ(lockedCommands(), before + 1);
    other->rollback();
    EXPECT_EQ(con_->execute("INSERT INTO DELLOG (TABELLE) VALUES ('y')"), 1);
    EXPECT_EQ(lockedCommands(), before + 1);
}

TEST_F(Driver, OpeningByConnectionString) {
    // The catalog is found without regard to case; the file may also be named directly.
    EXPECT_TRUE(open("CRM")->isOpen());
    EXPECT_TRUE(openConnection("Provider=SQLOLEDB.1;Data Source=" + (dir_ / "crm.db").string())->isOpen());
    try {
        open("nope");
        ADD_FAILURE() << "missing catalog opened";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hresult::kLoginFailed);
        EXPECT_EQ(e.description().find("geheim"), std::string::npos);
        // The refusal names the file it looked for.
        EXPECT_NE(e.description().find((dir_ / "nope.db").string() + " does not exist"), std::string::npos)
            << e.description();
    }
    EXPECT_EQ(errorOf([&] { open("../etc/passwd"); }), hresult::kLoginFailed);
    EXPECT_EQ(errorOf([&] { openConnection("provider=sqloledb;data source=" + dir_.string()); }),
              hresult::kLoginFailed);
    EXPECT_EQ(
        errorOf([&] { openConnection("provider=Microsoft.Jet.OLEDB.4.0;data source=" + dir_.string()); }),
        hresult::kProviderNotFound);
    try {
        openConnection(
            "provider=sqloledb;data source=SERVER01;Initial Catalog=crm;user id=sa;password=geheim");
        ADD_FAILURE() << "server opened";
    } catch (const DbError& e) {
        EXPECT_EQ(e.description().find("geheim"), std::string::npos);
        EXPECT_NE(e.description().find("SERVER01"), std::string::npos);
    }
}

TEST(ConnectionString, ParsesTheSystemsForm) {
    auto info = parseConnectionString(
        " Provider = sqloledb ;Data Source=/x/y; Initial Catalog=CRM;User "
        "ID=sa;Password=\"a;b\"\"c\";Extra=1");
    EXPECT_EQ(info.provider, "sqloledb");
    EXPECT_EQ(info.dataSource, "/x/y");
    EXPECT_EQ(info.initialCatalog, "CRM");
    EXPECT_EQ(info.userId, "sa");
    EXPECT_EQ(info.password, "a;b\"c");
    EXPECT_EQ(info.options.at("extra"), "1");
    auto shaped = parseConnectionString(
        "Provider=MSDataShape;Data provider=sqloledb;data source=./db;Initial Catalog=a");
    EXPECT_EQ(resolveDriver(shaped).kind, DriverKind::Embedded);
    EXPECT_EQ(resolveDriver(parseConnectionString("data source=SRV\\INST;Initial Catalog=a")).kind,
              DriverKind::Odbc);
}

// An empty file or a file of another kind is refused as a database and stays as it was: the
// engine would otherwise make the empty file into a new database at its first write.
TEST_F(Driver, EmptyAndForeignFilesAreRefusedAndLeftAlone) {
    const struct {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"leer", "", "is empty and holds no database."},
        {"fremd", "Name;Ort\r\nMüller;Köln\r\n", "is not a database."},
        {"kurz", "SQLite", "is not a database."},
    };
    for (const auto& c : cases) {
        const auto file = dir_ / (std::string(c.name) + ".db");
        std::ofstream(file, std::ios::binary) << c.content;
        try {
            open(c.name);
            ADD_FAILURE() << c.name << " opened";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), hresult::kLoginFailed) << c.name;
            // The refusal names the file it tried.
            EXPECT_NE(e.description().find("the file " + file.string() + " " + c.reason), std::string::npos)
                << e.description();
        }
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal")) << c.name;
    }
}

// A database that this process may not change (its file or its folder read-only) is opened for
// reading: queries work, a change fails with a clear error, and the files stay as they are. Run
// in a process of its own under an unprivileged user when the tests run as root, for whom no file
// is read-only. That user must be able to reach the files: under a temporary folder only its owner
// may enter (a per-user folder of mode 0700) it cannot, and the test is skipped, saying so.
TEST_F(Driver, ReadOnlyDatabasesCanBeRead) {
    constexpr int kUnreachable = 77;
    namespace fs = std::filesystem;
    struct Place {
        const char* folder;
        fs::perms folderPerms;
    } places[] = {
        {"schreibgeschuetzt", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec},
        {"offen", fs::perms::all},
    };
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const auto& p : places) {
        fs::create_directories(dir_ / p.folder);
        const std::string file = (dir_ / p.folder / "crm.db").string();
        sqlite::SqliteDatabase::create(file, {kTestSchema});
        openConnection("provider=sqloledb;data source=" + file)
            ->execute("INSERT INTO DELLOG (TABELLE) VALUES ('x')");
        // The writer's idle connection closes (as when its program ends), leaving the file alone.
        sqlite::SqliteConnection::closeIdleConnections();
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(dir_ / p.folder, p.folderPerms);
    }
    const auto codes = kx::test::runInProcesses(1, [&](int) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        for (const auto& p : places)
            if (::access((dir_ / p.folder / "crm.db").c_str(), R_OK) != 0) return kUnreachable;
        int step = 20;
        for (const auto& p : places) {
            const std::string file = (dir_ / p.folder / "crm.db").string();
            try {
                auto con = openConnection("provider=sqloledb;data source=" + file);
                if (rows(*con, "SELECT TABELLE FROM DELLOG") != std::vector<std::string>{"'x'"})
                    return step + 1;
                try {
                    con->execute("INSERT INTO DELLOG (TABELLE) VALUES ('y')");
                    return step + 2;
                } catch (const DbError& e) {
                    if (e.description() !=
                        "The database \"crm.db\" can be read but not changed: its file or folder is "
                        "read-only.")
                        return step + 3;
                }
            } catch (...) {
                return step + 4;
            }
            step += 10;
        }
        return 0;
    });
    for (const auto& p : places) fs::permissions(dir_ / p.folder, fs::perms::owner_all);
    if (codes[0] == kUnreachable)
        GTEST_SKIP() << "the unprivileged user 65534 this test runs as cannot reach " << dir_.string()
                     << ": a folder on the way (the temporary folder?) is closed to other users";
    EXPECT_EQ(codes[0], 0);
    for (const auto& p : places) {
        EXPECT_EQ(
            rows(*openConnection("provider=sqloledb;data source=" + (dir_ / p.folder / "crm.db").string()),
                 "SELECT TABELLE FROM DELLOG"),
            std::vector<std::string>{"'x'"})
            << p.folder;
    }
    sqlite::SqliteConnection::closeIdleConnections();
    EXPECT_FALSE(fs::exists(dir_ / "schreibgeschuetzt" / "crm.db-wal"));
}

// Redaction removes the whole value of every password attribute, whatever quoting it uses and
// whatever stands between a closing quote and the next ";".
TEST(ConnectionString, RedactionRemovesTheWholePassword) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"data source=/x;password=geheim;user id=sa", "data source=/x;password=***;user id=sa"},
        {"pwd=\"***p\"p", "pwd=***"},
        {"pwd='a;b''c' tail;uid=u", "pwd=***;uid=u"},
        {"password=\"offen", "password=***"},
        {"pwd=eins;password=zwei", "pwd=***;password=***"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redactedConnectionString(c.in), c.out) << c.in;
        EXPECT_EQ(parseConnectionString(redactedConnectionString(c.in)).password, "***") << c.in;
    }
}

}  // namespace
}  // namespace kx::db::test
