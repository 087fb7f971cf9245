// Saves of several processes into one embedded database, a save whose process dies half-way, and
// the master queries of the detail walk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connector/data/dalSupport.h"
#include "connector/session/Application.h"
#include "connector/session/SessionState.h"
#include "connector/session/cSQLRestriktion.h"
#include "LoginFile.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/base/AutomationError.h"
#include "platform/db/Connection.h"
#include "support/CrmDatabase.h"
#include "support/DatabaseIntegrity.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using RecordsetPtr = Ptr<ado::Recordset>;

const std::string kMueller = "{DE000000-0002-4000-8000-000000000002}";
const std::string kAkt1 = "{DE000000-0006-4000-8000-000000000001}";
const std::string kAkt5 = "{DE000000-0006-4000-8000-000000000005}";

class SaveProcesses : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        endSession();
        writeLoginFile(dir_, dbPath_);
    }
    void TearDown() override {
        endSession();
        CrmDatabase::TearDown();
    }
    int32_t count(const std::string& sql) const { return scalar(sql).toLong(); }
};

constexpr int kRounds = 5;  // saves of each table per process at least

// One process of the run: saves new addresses and property records, three per save, kRounds times
// and on until the deadline; writes how many rows it saved and how many saves failed to `out`.
[[noreturn]] void saveUntil(const std::string& folder, int process, std::chrono::steady_clock::time_point deadline,
                            int out) {
    int saved = 0, failed = 0;
    try {
        auto app = make<Application>();
        app->Logon(folder, "MUELLER", "mueller");
        for (int round = 0; round < kRounds || std::chrono::steady_clock::now() < deadline; ++round) {
            for (const char* table : {"AD", "OBJ"}) {
                RecordsetPtr rs = app->GetRecordset(std::string("SELECT * FROM ") + table + " WHERE 1=2",
                                                    Variant::missing());
                for (int i = 0; i < 3; ++i) {
                    rs->AddNew();
                    rs->Fields()->Item(Variant("KENNUNG"))->setValue(Variant(std::string(table) + "#"));
                    const std::string mark = "P" + std::to_string(process) + "-" + std::to_string(round) + "-" +
                                             std::to_string(i);
                    rs->Fields()->Item(Variant(table == std::string("AD") ? "FIRMA" : "Intern"))->setValue(Variant(mark));
                }
                try {
                    app->UpdateRecordSet(rs, Variant::missing());
                    saved += 3;
                } catch (const AutomationError&) {
                    ++failed;
                }
            }
        }
    } catch (...) {
        ++failed;
    }
    const std::string line = std::to_string(saved) + " " + std::to_string(failed) + "\n";
    (void)!::write(out, line.data(), line.size());
    ::_exit(0);
}

TEST_F(SaveProcesses, EightProcessesNeverShareACodeNorLoseARow) {
    // KX_SAVE_STRESS_SECONDS keeps the processes saving for that long (a minute, say).
    const char* env = std::getenv("KX_SAVE_STRESS_SECONDS");
    const int seconds = env ? std::atoi(env) : 0;
    constexpr int kProcesses = 8;
    const int32_t adBefore = count("SELECT COUNT(*) FROM AD"), objBefore = count("SELECT COUNT(*) FROM OBJ");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

    std::vector<pid_t> children;
    std::vector<int> pipes;
    for (int p = 0; p < kProcesses; ++p) {
        int fd[2];
        ASSERT_EQ(::pipe(fd), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fd[0]);
            saveUntil(dir_.string(), p, deadline, fd[1]);
        }
        ::close(fd[1]);
        children.push_back(pid);
        pipes.push_back(fd[0]);
    }
    int saved = 0, failed = 0;
    for (int p = 0; p < kProcesses; ++p) {
        std::string text;
        char buf[64];
        for (ssize_t n; (n = ::read(pipes[p], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        ::close(pipes[p]);
        int status = 0;
        ::waitpid(children[p], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        int s = 0, f = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &s, &f), 2) << text;
        saved += s;
        failed += f;
    }
    EXPECT_EQ(failed, 0);
    EXPECT_GE(saved, kProcesses * kRounds * 2 * 3);
    const int32_t ad = count("SELECT COUNT(*) FROM AD") - adBefore;
    const int32_t obj = count("SELECT COUNT(*) FROM OBJ") - objBefore;
    EXPECT_EQ(ad + obj, saved) << "no row lost";
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT KENNUNG FROM AD GROUP BY KENNUNG HAVING COUNT(*) > 1) t"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT KENNUNG FROM OBJ GROUP BY KENNUNG HAVING COUNT(*) > 1) t"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AD WHERE KENNUNG IS NULL"), 0);
    EXPECT_EQ(kx::test::integrityCheck(dbPath_.string()), "ok");
}

// The logged-on user as the save sees it, through its member names. is_berechtigt2 grants every
// access; when told, its call number `blockAt` tells the test process and waits to be killed.
class StandInUser : public Object {
  public:
    const ClassInfo& classInfo() const override {
        static const ClassInfo info("clBenutzer", {method("GetBenDsn", &StandInUser::GetBenDsn),
                                                   method("is_Administrator", &StandInUser::is_Administrator),
                                                   method("is_berechtigt2", &StandInUser::is_berechtigt2, {""})});
        return info;
    }
    Variant GetBenDsn() { return Variant(kMueller); }
    bool is_Administrator() { return false; }
    bool is_berechtigt2(const std::string&, std::string&, int32_t&, std::string&) {
        ++calls;
        if (onCall) onCall(calls);
        return true;
    }
    int calls = 0;
    std::function<void(int)> onCall;
};

TEST_F(SaveProcesses, ASaveKilledHalfWayLeavesTheDatabaseAsBefore) {
    int fd[2];
    ASSERT_EQ(::pipe(fd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fd[0]);
        // Both activities are deleted; the first one is gone inside the transaction (with its
        // links and log entry) when the rights of the second are asked for.
        RecordsetPtr rs = open("SELECT * FROM AKT WHERE DSN IN ('" + kAkt1 + "','" + kAkt5 + "')");
        rs->MoveFirst();
        rs->Delete();
        rs->MoveLast();
        rs->Delete();
        rs->setFilter(Variant(static_cast<int32_t>(ado::adFilterPendingRecords)));
        auto user = make<StandInUser>();
        user->onCall = [&](int call) {
            if (call < 2) return;
            (void)!::write(fd[1], "x", 1);
            for (;;) ::pause();
        };
        ObjectPtr u = user, parent;
        try {
            make<cSQLRestriktion>()->SaveRecordset(connect(), rs, u, false, parent);
        } catch (const AutomationError& e) {
            std::fprintf(stderr, "save failed: %s\n", e.description().c_str());
        }
        ::_exit(1);
    }
    ::close(fd[1]);
    char c = 0;
    ASSERT_EQ(::read(fd[0], &c, 1), 1);
    ::close(fd[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN IN ('" + kAkt1 + "','" + kAkt5 + "')"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKTMKM WHERE LINK_DSN = '" + kAkt1 + "'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DELLOG"), 0);
    EXPECT_EQ(kx::test::integrityCheck(dbPath_.string()), "ok");
    // Nothing stays locked: the next save goes through.
    auto app = make<Application>();
    app->Logon(dir_.string(), "MUELLER", "mueller");
    RecordsetPtr rs = open("SELECT * FROM AKT WHERE DSN = '" + kAkt1 + "'");
    rs->Delete();
    app->UpdateRecordSet(rs, Variant::missing());
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN = '" + kAkt1 + "'"), 0);
    app = nullptr;
}

TEST_F(SaveProcesses, DetailRowsAskForTheirMasterOncePerRun) {
    // Five changed rows whose masters run OBJ 2, OBJ 2, OBJ 3, OBJ 3, OBJ 2 in key order.
    const char* masters[] = {"2", "2", "3", "3", "2"};
    std::string rows;
    for (int i = 0; i < 5; ++i)
        rows += std::string(i ? "," : "") + "('{DE000000-000C-4000-8000-00000000006" + std::to_string(i) +
                "}','{DE000000-0005-4000-8000-00000000000" + masters[i] + "}','a')";
    exec("INSERT INTO OBJDET (DSN, OBJ_DSN, EINGABE) VALUES " + rows);
    RecordsetPtr rs = open("SELECT * FROM OBJDET WHERE EINGABE = 'a' ORDER BY DSN");
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext()) rs->Fields()->Item(Variant("EINGABE"))->setValue(Variant("b"));

    // Counted from the first rights question on: the first master was asked for before it.
    std::vector<std::string> masterQueries;
    auto user = make<StandInUser>();
    const std::string connection = connect();
    user->onCall = [&](int call) {
        if (call != 1) return;
        auto conn = data_detail::enlistedConnection(connection);
        ASSERT_TRUE(conn);
        conn->guarded([&](db::Connection& d) {
            d.setObserver([&](std::string_view sent, std::string_view) {
                if (sent.find("from OBJ where DSN") != std::string_view::npos) masterQueries.emplace_back(sent);
            });
        });
    };
    ObjectPtr u = user, parent;
    make<cSQLRestriktion>()->SaveRecordset(connection, rs, u, false, parent);
    EXPECT_EQ(masterQueries.size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OBJDET WHERE EINGABE = 'b'"), 5);
}

}  // namespace
}  // namespace kx::connector::test
