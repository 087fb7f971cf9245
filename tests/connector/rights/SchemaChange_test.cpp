// Queries under row rights while another program changes the database's structure (adds and drops
// a column, an index and a table): the engine prepares a statement again when it finds the
// structure changed, and that prepare meets the rights' checks as the first one did. Every query
// answers as it would have without the change, or fails with a message that says the structure
// changed during the call; none is refused as an unsupported construct and none answers with
// other rows.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RightsFixture.h"
#include "connector/session/cSQLRestriktion.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/db/Cursor.h"
#include "platform/db/RowPolicy.h"
#include "platform/db/sqlite/SqliteConnection.h"

extern char** environ;

namespace kx::connector::test {
namespace {

using namespace kx::automation;

// The other program: this test program started anew (posix_spawn, so that the test process keeps
// its idle connections and the statements prepared on them, as a program that runs on does),
// running the test below with "<database>\t<cycles>\t<statements separated by ;>" in this
// variable.
constexpr const char* kChangerVariable = "SCHEMA_CHANGE_PROGRAM";

// One cycle of changes: a column, an index and a table come and go, on tables the queries read.
constexpr const char* kCycle =
    "ALTER TABLE AD ADD COLUMN KX_PROBE_COL int; CREATE INDEX KX_PROBE_IDX ON AKT (AD_DSN, DSN); "
    "CREATE TABLE KX_PROBE_TAB (A int); ALTER TABLE AD DROP COLUMN KX_PROBE_COL; DROP INDEX KX_PROBE_IDX; "
    "DROP TABLE KX_PROBE_TAB";

TEST(SchemaChangeProgram, DISABLED_Changes) {
    const char* given = std::getenv(kChangerVariable);
    if (!given) GTEST_SKIP() << "the other program of SchemaChangeTest";
    const std::string task = given;
    const size_t first = task.find('\t'), second = task.find('\t', first + 1);
    const int cycles = std::atoi(task.substr(first + 1, second - first - 1).c_str());
    std::vector<std::string> statements;
    for (size_t at = second + 1; at < task.size();) {
        size_t end = task.find(';', at);
        if (end == std::string::npos) end = task.size();
        statements.push_back(task.substr(at, end - at));
        at = end + 1;
    }
    // A program of its own on the database, through the driver (the schema's collations are its).
    auto db = db::sqlite::SqliteConnection::open(task.substr(0, first), {});
    for (int n = 0; n < cycles; ++n)
        for (const std::string& sql : statements) {
            db->executeNative(sql);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    db->close();
}

pid_t startChanger(const std::string& database, int cycles, const std::string& statements = kCycle) {
    const std::string task =
        std::string(kChangerVariable) + "=" + database + "\t" + std::to_string(cycles) + "\t" + statements;
    std::vector<std::string> environment = {task};
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with(std::string(kChangerVariable) + "=")) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* args[] = {"changer", "--gtest_filter=SchemaChangeProgram.DISABLED_Changes",
                          "--gtest_also_run_disabled_tests", "--gtest_brief=1", nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, const_cast<char* const*>(args), envp.data()) != 0)
        return -1;
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The queries, one of each kind of table the rights guard: a table with access lists and a join of
// two, a detail table (judged by its master), a feature link, the archive, the phone index, the
// users, and a table everyone reads.
const char* const kQueries[] = {
    "SELECT DSN, NAME FROM AD",
    "SELECT AKT.DSN, AD.DSN FROM AKT INNER JOIN AD ON AKT.AD_DSN = AD.DSN",
    "SELECT OBJDET.DSN, OBJDET.EINGABE, OBJDET.ACL FROM OBJ INNER JOIN OBJDET ON OBJ.DSN = OBJDET.OBJ_DSN",
    "SELECT DSN, LINK_DSN FROM ADMKM",
    "SELECT * FROM ARCHIV WHERE 1=1",
    "SELECT DSN, AD_DSN FROM TAPI",
    "SELECT Login_Name FROM BEN",
    "SELECT DSN FROM STD",
};

using Rows = std::multiset<std::string>;
using Answers = std::map<std::string, Rows>;

using test::rowsOf;  // of a recordset
// The rows of a cursor, as those of a recordset.
Rows rowsOf(db::Cursor& c) {
    Rows out;
    while (c.next()) {
        std::string line;
        for (size_t i = 0; i < c.columns().size(); ++i) {
            const int at = static_cast<int>(i);
            line += (i ? "|" : "") + (c.type(at) == db::Value::Type::Null ? std::string("NULL") : std::string(c.text(at)));
        }
        out.insert(line);
    }
    return out;
}

constexpr const char* kStructureChanged = "structure of the database changed";

// Row rights of the engine under one policy object for as long as a program keeps it: the rows
// without an access list and those whose list names MEIER.
std::shared_ptr<const db::RowPolicy> meiersRows() {
    auto policy = std::make_shared<db::RowPolicy>();
    policy->aclTables = {"AD", "AKT", "OBJ"};
    policy->detailTables = {"OBJDET"};
    policy->linkTables = cSQLRestriktion::LinkTables();
    policy->freeRead = [](const std::string& upper) { return cSQLRestriktion::IsFreeReadTable(upper); };
    const auto mine = [](std::string_view acl) { return acl.empty() || acl.find(kMeier) != std::string_view::npos; };
    policy->mayReadRow = mine;
    policy->mayReadDetail = mine;
    return policy;
}

// The outcome of one query while the structure changes: "" when it answered with the rows
// expected, else what went wrong. The message that the structure changed during the call is
// allowed (counted in `changed`); every other failure, and every other answer, is a fault.
template <class Run>
std::string outcome(const std::string& sql, const Rows& expected, Run&& run, int& changed) {
    try {
        const Rows got = rowsOf(run());
        return got == expected ? std::string() : "other rows: " + sql;
    } catch (const AutomationError& e) {
        if (e.description().find(kStructureChanged) != std::string::npos) {
            ++changed;
            return {};
        }
        return sql + ": " + e.description();
    }
}

class SchemaChangeTest : public RightsFixture {
  protected:
    void TearDown() override {
        db::sqlite::SqliteConnection::closeIdleConnections();
        RightsFixture::TearDown();
    }

    // Runs the other program for `cycles` cycles of changes and waits for it.
    void changeSchema(int cycles, const std::string& statements = kCycle) {
        const pid_t pid = startChanger(dbPath_.string(), cycles, statements);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(waitFor(pid), 0);
    }

    // The answers of the queries on a connection under the policy.
    Answers answersUnder(const std::shared_ptr<const db::RowPolicy>& policy) {
        db::RowPolicyScope rights(policy);
        auto con = make<ado::Connection>();
        con->Open(connect());
        Answers out;
        for (const char* sql : kQueries) out[sql] = rowsOf(con->Execute(sql));
        con->Close();
        return out;
    }
};

// Statements prepared under row rights before another program changed the structure, run after
// it: the engine prepares each again inside its first step, and with it connects the guarded
// tables again and prepares the rules' look-ups again, judged as the driver's own (the caller's
// statement as the caller's). Each answers as it would have without the change.
TEST_F(SchemaChangeTest, StatementsPreparedBeforeAChangeOfAnotherProgramAnswerAsBefore) {
    db::RowPolicyScope rights(meiersRows());
    auto con = db::sqlite::SqliteConnection::open(dbPath_.string(), {});
    Answers expected;
    for (const char* sql : kQueries) expected[sql] = rowsOf(*con->query(sql));
    const size_t addresses = expected.at(kQueries[0]).size();
    ASSERT_GT(addresses, 0u);
    ASSERT_LT(addresses, 7u);  // the rule hides some of the 7 addresses
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<db::Statement>> prepared;
        for (const char* sql : kQueries) prepared.push_back(con->prepare(sql));
        changeSchema(1);
        for (size_t i = 0; i < prepared.size(); ++i) {
            std::string error;
            Rows got;
            try {
                got = rowsOf(*prepared[i]->query());
            } catch (const AutomationError& e) {
                error = e.description();
            }
            EXPECT_EQ(error, "") << kQueries[i] << " in round " << round;
            if (error.empty()) {
                EXPECT_EQ(got, expected.at(kQueries[i])) << kQueries[i] << " in round " << round;
            }
        }
    }
    con->close();
}

// A guarded table made while a column existed, read by a statement prepared before another
// program dropped the column: the table's own statement cannot be prepared for the structure as it
// is now, and the query fails with the message that the structure changed (never as an unknown
// column the caller did not write). The next statement the connection prepares is made for the
// structure as it is, under the same rights, and answers.
TEST_F(SchemaChangeTest, AGuardedTableMadeForAColumnNowGoneNamesTheChangeAndTheNextQueryAnswers) {
    const auto policy = meiersRows();
    db::RowPolicyScope rights(policy);
    auto con = db::sqlite::SqliteConnection::open(dbPath_.string(), {});
    const Rows before = rowsOf(*con->query("SELECT DSN, NAME FROM AD"));
    changeSchema(1, "ALTER TABLE AD ADD COLUMN KX_PROBE_COL int");
    // Read anew (the rights of a new query): the guarded table now has the column.
    const auto again = meiersRows();
    db::RowPolicyScope rightsAgain(again);
    auto all = con->prepare("SELECT * FROM AD");
    EXPECT_EQ(rowsOf(*all->query()).size(), before.size());
    changeSchema(1, "ALTER TABLE AD DROP COLUMN KX_PROBE_COL");
    std::string error;
    try {
        rowsOf(*all->query());
    } catch (const AutomationError& e) {
        error = e.description();
    }
    EXPECT_NE(error.find(kStructureChanged), std::string::npos) << error;
    EXPECT_EQ(rowsOf(*con->query("SELECT * FROM AD")).size(), before.size());
    EXPECT_EQ(rowsOf(*con->query("SELECT DSN, NAME FROM AD")), before);
    con->close();
}

// Two threads as MEIER and two as KXADMIN query while the other program changes the structure
// again and again: through the rights layer, and on a connection each thread keeps under one
// policy.
TEST_F(SchemaChangeTest, QueriesWhileAnotherProgramChangesTheStructure) {
    const auto kept = meiersRows();
    const Answers keptExpected = answersUnder(kept);
    std::map<std::string, Answers> expected;
    for (const std::string& dsn : {kMeier, kKxAdmin}) {
        logOn(dsn);
        for (const char* sql : kQueries) expected[dsn][sql] = rowsOf(query(sql));
    }
    ASSERT_NE(expected[kMeier][kQueries[0]], expected[kKxAdmin][kQueries[0]]);

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, changedInAll{0};
    std::mutex lock;
    std::vector<std::string> faults;
    auto worker = [&](const std::string& dsn) {
        {
            ObjectPtr asUser(logOn(startSession(), dsn));
            auto con = make<ado::Connection>();
            {
                db::RowPolicyScope rights(kept);
                con->Open(connect());
            }
            int changed = 0;
            auto note = [&](std::string fault) {
                if (fault.empty()) return;
                std::lock_guard<std::mutex> g(lock);
                faults.push_back(dsn + " " + fault);
            };
            do {
                for (const char* sql : kQueries) {
                    note(outcome(sql, expected.at(dsn).at(sql), [&] {
                        return make<cSQLRestriktion>()->SetRestriction(connect(), sql, asUser, false);
                    }, changed));
                    db::RowPolicyScope rights(kept);
                    note(outcome(sql, keptExpected.at(sql), [&] { return con->Execute(sql); }, changed));
                    answered += 2;
                }
            } while (!stop);
            con->Close();
            changedInAll += changed;
        }
        endSession();
    };
    const pid_t changer = startChanger(dbPath_.string(), 20);
    ASSERT_GT(changer, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(worker, i % 2 ? kKxAdmin : kMeier);
    const int code = waitFor(changer);
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_LT(changedInAll.load(), answered.load());
    std::printf("%d queries, %d refused as the structure changed during the call\n", answered.load(),
                changedInAll.load());
}

}  // namespace
}  // namespace kx::connector::test
