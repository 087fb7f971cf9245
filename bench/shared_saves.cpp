// Programs that share one installation, as an office's do: programs that stay and save every
// 120 ms (their connections idle in between) beside loops that start short programs, each saving one
// row and ending. Each program is this bench started anew. The same run is made twice for the same
// time: through the developer object's binding (a new activity per save, through the session) and
// through raw sqlite3 (an insert per save on a connection opened as the driver opens one). Both are
// checked: every save that reported success is in the database exactly once and the file passes
// the engine's integrity check. The figure compares how many saves each made in that time.
//
// A longer run of the same check than the test run makes: 60 seconds each, or KX_STRESS_SECONDS.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Installation.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/db/sqlite/SqliteFunctions.h"

namespace {

using namespace kx::automation;
using Clock = std::chrono::steady_clock;

constexpr int kStaying = 4, kLoops = 3;
constexpr auto kPace = std::chrono::milliseconds(120);

void note(const std::string& list, const std::string& mark) {
    const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + list);
    const std::string line = mark + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + list);
}

std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// One save of a program: through the session or raw.
class Saver {
  public:
    virtual ~Saver() = default;
    virtual bool save(const std::string& mark) = 0;
};

class SessionSaver : public Saver {
  public:
    explicit SessionSaver(const std::string& folder) : dev_(createObject("KXDeveloper.Application")) {
        dev_.call("Kexaro_InitConnector", {Variant(folder), Variant("MUELLER"), Variant("mueller")});
        if (dev_.get("Kexaro_InitType").toLong() != 2) throw std::runtime_error("the binding failed");
        base_ = dev_.get("oBase");
    }
    bool save(const std::string& mark) override {
        try {
            auto rs = objectCast<kx::ado::Recordset>(
                base_.call("KX_GetRecordset", {Variant("SELECT * FROM AKT WHERE 1=2")}).toObject());
            rs->AddNew();
            rs->Fields()->Item(Variant("Subject"))->setValue(Variant(mark));
            rs->Update();
            base_.call("KX_UpdateRecordset", {Variant(ObjectPtr(rs))});
            return true;
        } catch (const AutomationError&) {
            return false;
        }
    }

  private:
    Dispatch dev_, base_;
};

class RawSaver : public Saver {
  public:
    // The connection gets the collation and functions of the database's columns and triggers.
    explicit RawSaver(const std::string& db) : db_(kx::bench::openRaw(db)) {
        kx::db::sqlite::registerFunctions(db_);
        if (sqlite3_prepare_v2(db_, "INSERT INTO AKT (DSN, Subject) VALUES (?1, ?1)", -1, &insert_, nullptr) !=
            SQLITE_OK) {
            const std::string why = sqlite3_errmsg(db_);
            sqlite3_close_v2(db_);
            throw std::runtime_error(why + " in the raw insert");
        }
    }
    ~RawSaver() override {
        sqlite3_finalize(insert_);
        sqlite3_close_v2(db_);
    }
    bool save(const std::string& mark) override {
        sqlite3_bind_text(insert_, 1, mark.c_str(), -1, SQLITE_TRANSIENT);
        const bool done = sqlite3_step(insert_) == SQLITE_DONE;
        sqlite3_reset(insert_);
        return done;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

// A program of the run: argv = --program <raw|session> <stay|once> <folder> <list> <class store> <seconds>.
int program(char** argv) {
    const std::string how = argv[2], kind = argv[3], folder = argv[4], list = argv[5];
    kx::automation::setClassStorePath(argv[6]);
    const auto deadline = Clock::now() + std::chrono::seconds(std::atoi(argv[7]));
    std::unique_ptr<Saver> saver;
    if (how == "raw")
        saver = std::make_unique<RawSaver>(folder + "/kexaro.db");
    else
        saver = std::make_unique<SessionSaver>(folder);
    const std::string prefix = how + " " + kind + " " + std::to_string(::getpid()) + "-";
    for (int n = 0; kind == "stay" ? Clock::now() < deadline : n < 1; ++n) {
        const std::string mark = prefix + std::to_string(n);
        if (saver->save(mark)) note(list, mark);
        if (kind == "stay") std::this_thread::sleep_for(kPace);
    }
    return 0;
}

pid_t start(const std::vector<std::string>& args) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One run of the office for `seconds`: the saves that reported success, each checked.
int officeRun(const kx::bench::Installation& inst, const std::string& how, int seconds) {
    const std::string list = inst.folder() + "/saved-" + how, store = (inst.dir.path() / "classes").string();
    auto args = [&](const char* kind) {
        return std::vector<std::string>{"program", "--program", how, kind, inst.folder(), list, store,
                                        std::to_string(seconds)};
    };
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::vector<pid_t> programs;
    for (int i = 0; i < kStaying; ++i) programs.push_back(start(args("stay")));
    std::vector<std::thread> loops;
    int failed = 0;
    std::mutex lock;
    for (int i = 0; i < kLoops; ++i)
        loops.emplace_back([&] {
            while (Clock::now() < deadline)
                if (waitFor(start(args("once"))) != 0) {
                    std::lock_guard<std::mutex> g(lock);
                    ++failed;
                }
        });
    for (std::thread& t : loops) t.join();
    for (pid_t pid : programs) failed += waitFor(pid) != 0;
    if (failed) throw std::runtime_error(std::to_string(failed) + " programs failed (" + how + ")");

    const std::vector<std::string> saved = linesOf(list);
    auto con = kx::db::sqlite::SqliteConnection::open(inst.db.string(), {});
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(con->nativeHandle(), "SELECT COUNT(*) FROM AKT WHERE Subject = ?1 COLLATE BINARY", -1, &count,
                       nullptr);
    for (const std::string& mark : saved) {
        sqlite3_bind_text(count, 1, mark.c_str(), -1, SQLITE_TRANSIENT);
        const int found = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
        sqlite3_reset(count);
        if (found != 1) {
            sqlite3_finalize(count);
            throw std::runtime_error("the save '" + mark + "' reported success and is there " +
                                     std::to_string(found) + " times");
        }
    }
    sqlite3_finalize(count);
    std::printf("%s: %zu saves that reported success, each there once\n", how.c_str(), saved.size());
    return static_cast<int>(saved.size());
}

// A raw program that starts while another holds the database's lock (as the last program to close
// holds it while it checks the log into the file) waits for the lock, as the driver's open does;
// failing at once would end the program and the run.
void checkRawOpenWaits(const std::string& db) {
    sqlite3* holder = kx::bench::openRaw(db);
    try {
        kx::bench::exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT COUNT(*) FROM sqlite_master");
    } catch (...) {
        sqlite3_close_v2(holder);
        throw;
    }
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(holder);
    });
    try {
        sqlite3_close_v2(kx::bench::openRaw(db));
    } catch (...) {
        release.join();
        throw;
    }
    release.join();
}

void checkIntegrity(const std::string& db) {
    auto con = kx::db::sqlite::SqliteConnection::open(db, {});
    sqlite3_stmt* st = nullptr;
    std::string answer;
    if (sqlite3_prepare_v2(con->nativeHandle(), "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (answer != "ok") throw std::runtime_error("the integrity check answered: " + answer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::string(argv[1]) == "--program") return kx::bench::guarded([&] { return program(argv); });
    return kx::bench::guarded([&] {
        const char* given = std::getenv("KX_STRESS_SECONDS");
        const int seconds = given && std::atoi(given) > 0 ? std::atoi(given) : kx::bench::sized(60, 3);
        kx::bench::Installation inst("shared-saves");
        checkRawOpenWaits(inst.db.string());
        const int raw = officeRun(inst, "raw", seconds);
        const int session = officeRun(inst, "session", seconds);
        checkIntegrity(inst.db.string());
        kx::bench::figure("saves of " + std::to_string(kStaying) + " staying programs and " + std::to_string(kLoops) +
                              " loops of short ones, raw sqlite3 vs through the session",
                          static_cast<double>(raw) / session);
        return 0;
    });
}
