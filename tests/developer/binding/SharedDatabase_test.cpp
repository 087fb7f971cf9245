// Several programs saving into one installation at once, as an office uses it: programs that stay
// bound and save now and then (their connections idle in between) beside programs that bind, save
// one activity and end. Every save that reported success must be in the database exactly once, and
// the file must pass the engine's integrity check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../DeveloperFixture.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "support/DatabaseIntegrity.h"
#include "support/Processes.h"
#include "support/Registration.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using Clock = std::chrono::steady_clock;

class SharedDatabase : public DeveloperSession {
  protected:
    void SetUp() override {
        DeveloperSession::SetUp();
        // The test process itself holds no connection while the programs run.
        dev = Dispatch();
        kx::db::sqlite::SqliteConnection::closeIdleConnections();
    }

    std::string savedList(int program) const { return (dir_ / ("saved-" + std::to_string(program))).string(); }
};

// Binds as MUELLER and saves one new activity with the subject `mark`; true when the save
// reported success.
bool saveActivity(Dispatch& base, const std::string& mark) {
    auto rs = objectCast<kx::ado::Recordset>(base.call("KX_GetRecordset", {Variant("SELECT * FROM AKT WHERE 1=2")}).toObject());
    if (!rs) return false;
    rs->AddNew();
    rs->Fields()->Item(Variant("Subject"))->setValue(Variant(mark));
    rs->Update();
    // The save is a procedure to late-bound callers: it succeeded when it raised nothing.
    try {
        base.call("KX_UpdateRecordset", {Variant(ObjectPtr(rs))});
        return true;
    } catch (const AutomationError&) {
        return false;
    }
}

// Notes a save that reported success, in the program's own list (one line each, appended).
void note(const std::string& list, const std::string& mark) {
    const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = mark + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

// A program's binding: the developer object bound to a session of MUELLER, and its base object.
struct Binding {
    explicit Binding(const std::string& folder) : dev(createObject("KXDeveloper.Application")) {
        dev.call("Kexaro_InitConnector", {Variant(folder), Variant("MUELLER"), Variant("mueller")});
        if (dev.get("Kexaro_InitType").toLong() != 2) throw std::runtime_error("binding failed");
        base = dev.get("oBase");
    }
    Dispatch dev, base;
};

std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The programs of the run are this test program started anew (a program of their own each, with
// its own pool of connections, as an office's programs are), running the test below with the task
// in this variable: "stay" or "once", the installation folder, the list of its saves, the seconds to
// go on for and the login-file key.
constexpr const char* kTaskVariable = "SHARED_DATABASE_PROGRAM";

// Starts this test program as one program of the run and returns its process.
pid_t startProgram(const std::string& task) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setenv(kTaskVariable, task.c_str(), 1);
    const char* args[] = {"program", "--gtest_filter=SharedDatabaseProgram.DISABLED_Saves",
                          "--gtest_also_run_disabled_tests", "--gtest_brief=1", nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(args));
    ::_exit(127);
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SharedDatabaseProgram, DISABLED_Saves) {
    const char* given = std::getenv(kTaskVariable);
    if (!given) GTEST_SKIP() << "one program of SharedDatabase.EverySaveThatReportedSuccessIsThereOnce";
    std::istringstream task(given);
    std::string kind, folder, list, key;
    int seconds = 0;
    task >> kind >> std::quoted(folder) >> std::quoted(list) >> seconds >> key;
    ::setenv("KX_LOGIN_FILE_KEY", key.c_str(), 1);
    for (const char* lib : {"libkxconnector.so", "libkxdeveloper.so"}) kx::test::registerBuildLibrary(lib);
    Binding program(folder);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    // A staying program saves every 120 ms through its one binding, at least kSaves times and on
    // until the deadline (on a slow machine the run takes longer, never does less); its
    // connections stay idle in between. A short one saves once and ends.
    constexpr int kSaves = 8;
    const int pid = static_cast<int>(::getpid());
    for (int n = 0; kind == "stay" ? (n < kSaves || Clock::now() < deadline) : n < 1; ++n) {
        const std::string mark = kind + " " + std::to_string(pid) + "-" + std::to_string(n);
        ASSERT_TRUE(saveActivity(program.base, mark)) << mark;
        note(list, mark);
        if (kind == "stay") std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
}

TEST_F(SharedDatabase, EverySaveThatReportedSuccessIsThereOnce) {
    const int stayingPrograms = kx::test::stressProcesses(4);
    constexpr int kLoops = 3;  // each starts short programs one after the other, kShort at least
    constexpr int kShort = 3;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        kx::test::stressDuration(std::chrono::seconds(4)));
    const auto deadline = Clock::now() + seconds;
    const std::string key = std::getenv("KX_LOGIN_FILE_KEY");
    auto taskOf = [&](const char* kind, int program) {
        std::ostringstream task;
        task << kind << ' ' << std::quoted(folder()) << ' ' << std::quoted(savedList(program)) << ' '
             << seconds.count() << ' ' << key;
        return task.str();
    };

    std::vector<pid_t> staying;
    for (int i = 0; i < stayingPrograms; ++i) staying.push_back(startProgram(taskOf("stay", i)));
    const std::vector<int> loops = kx::test::runInProcesses(kLoops, [&](int loop) {
        for (int n = 0; n < kShort || Clock::now() < deadline; ++n)
            if (const int code = waitFor(startProgram(taskOf("once", stayingPrograms + loop))); code != 0)
                return code;
        return 0;
    });
    for (int code : loops) EXPECT_EQ(code, 0) << "a short program failed";
    for (pid_t pid : staying) EXPECT_EQ(waitFor(pid), 0) << "a staying program failed";

    int checked = 0;
    for (int i = 0; i < stayingPrograms + kLoops; ++i)
        for (const std::string& mark : linesOf(savedList(i))) {
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM AKT WHERE Subject = '" + mark + "'").toLong(), 1) << mark;
            ++checked;
        }
    EXPECT_GE(checked, stayingPrograms * 8 + kLoops * kShort);

    EXPECT_EQ(kx::test::integrityCheck(dbPath_.string()), "ok");
}

}  // namespace
}  // namespace kx::developer::test
