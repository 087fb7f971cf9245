#pragma once
// Shared by the bench programs: the short run, a private scratch folder, the engine settings every
// contender shares, a reporter that keeps the median of each benchmark's repetitions and fails the
// program on any failed run, and the closing figure lines "<figure name>: <ratio>x".
//
// Every registration ends in ->Apply(kx::bench::checked), and every main runs its body through
// kx::bench::guarded, so that a program whose setup, work or checks fail exits with status 1.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kx::bench {

// A short run (KX_BENCH_SHORT set, and neither empty nor "0"), as the test run makes one: small
// data, one iteration and two repetitions of every benchmark, so that each program's setup, the
// work of every contender, its checks and its closing figure lines all run within seconds, also in
// a sanitized debug build. Its figures mean nothing.
inline bool shortRun() {
    static const bool on = [] {
        const char* v = std::getenv("KX_BENCH_SHORT");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

// The size of a program's data: `full` normally, `small` in a short run.
inline int sized(int full, int small) {
    return shortRun() ? small : full;
}

// Applied last to every registration. Every run reaches the reporter, also when only aggregates are
// shown (otherwise a repetition that failed would vanish into the statistics of the others), and
// a short run makes one iteration in each of two repetitions, the fewest that give a median.
inline void checked(benchmark::internal::Benchmark* b) {
    b->ReportAggregatesOnly(false);
    if (shortRun()) b->Iterations(1)->Repetitions(2);
}

class ScratchDir {
  public:
    explicit ScratchDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("kx-bench-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Every contender speaks to the same sqlite3 library with the settings the embedded driver uses:
// no per-connection mutex, WAL journal (kept in the file), synchronous NORMAL. Libraries that take
// no open flags get the first through the engine's multi-thread mode, which must be chosen before
// the first connection opens.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
inline void sameEngineForAll() {
    if (sqlite3_config(SQLITE_CONFIG_MULTITHREAD) != SQLITE_OK)
        throw std::runtime_error("sqlite3 was used before its threading mode was chosen");
}

// Runs SQL on a raw handle, raising on failure (setup only).
inline void exec(sqlite3* db, const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        std::string m = msg ? msg : "?";
        sqlite3_free(msg);
        throw std::runtime_error(m + " in " + sql);
    }
}

// The message of a run that failed (reported an error), or nothing. Releases of the library from
// 1.8 on replaced the error fields with a kind of skip, of which only the error is a failure.
template <class Run>
std::optional<std::string> failure(const Run& r) {
    if constexpr (requires { r.error_occurred; }) {
        if (r.error_occurred) return r.error_message;
    } else {
        using Skipped = std::remove_cvref_t<decltype(r.skipped)>;
        if (r.skipped == Skipped::SkippedWithError) return r.skip_message;
    }
    return std::nullopt;
}

// Keeps the median real time of every benchmark run with repetitions, and the failures: runs that
// reported an error, and in a short run any benchmark its registration did not shorten. Shows the
// aggregates of a benchmark with repetitions, its single runs only when they failed.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const auto& r : runs) {
            const auto failed = failure(r);
            if (failed) failures_.push_back(r.benchmark_name() + ": " + *failed);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
                shown.push_back(r);
                continue;
            }
            if (shortRun() && (r.iterations > 1 || r.repetitions > 2))
                failures_.push_back(r.benchmark_name() +
                                    ": not shortened in a short run (its registration lacks "
                                    "->Apply(kx::bench::checked))");
            if (failed || r.repetitions <= 1) shown.push_back(r);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
    double median(const std::string& name) const {
        auto it = medians_.find(name);
        if (it == medians_.end()) throw std::runtime_error("no median for " + name);
        return it->second;
    }
    // Raises when any run failed, naming each failure.
    void check() const {
        if (failures_.empty()) return;
        std::string all;
        for (const auto& f : failures_) all += "\n  " + f;
        throw std::runtime_error("benchmarks failed:" + all);
    }

  private:
    std::map<std::string, double> medians_;
    std::vector<std::string> failures_;
};

// Runs the registered benchmarks and returns the reporter holding their medians; raises when none
// ran or any failed. With `interleave`, the repetitions of the library and of its baseline are
// interleaved, so neither gains from running first or last.
inline MedianReporter& runAll(int argc, char** argv, bool interleave = true) {
    static MedianReporter reporter;
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    if (interleave) args.insert(args.begin() + 1, interleaving.data());
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::RunSpecifiedBenchmarks(&reporter) == 0) throw std::runtime_error("no benchmark ran");
    reporter.check();
    return reporter;
}

// Runs a program's main body. An exception (a setup that failed, a benchmark that threw or
// reported an error, a missing median) ends the program with its message and exit status 1.
template <class Body>
int guarded(Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "bench failed: %s\n", e.what());
    } catch (...) {
        std::fflush(stdout);
        std::fprintf(stderr, "bench failed: an exception of unknown type\n");
    }
    return 1;
}

// How long a raw connection waits for another's lock, as the driver's connections do by default.
constexpr int kRawLockWaitMs = 60000;

// A raw connection as the driver opens one: it waits for another connection's lock from its first
// statement on, so that a program that opens while another writes, or while the last one to close
// checks the log into the file, waits as the driver's would instead of failing at once.
inline sqlite3* openRaw(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw std::runtime_error("cannot open " + path);
    }
    sqlite3_busy_timeout(db, kRawLockWaitMs);
    try {
        exec(db, "PRAGMA synchronous = NORMAL");
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

// The first column of the first row of `sql` on the database file, as a number (after the runs).
inline int countRows(const std::string& path, const std::string& sql) {
    sqlite3* db;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

inline void figure(const std::string& name, double ratio) {
    std::printf("%s: %.2fx\n", name.c_str(), ratio);
}

// The figure of each contender of one work against the raw baseline, in one run:
// "<work> vs raw sqlite3: <ratio>x" for the project, "<work> vs raw sqlite3 (<peer>): <ratio>x" for
// each peer.
inline void figures(const MedianReporter& medians, const std::string& work, const std::string& raw,
                    const std::vector<std::pair<std::string, std::string>>& contenders) {
    const double base = medians.median(raw);
    for (const auto& [label, benchmarkName] : contenders)
        figure(work + " vs raw sqlite3" + (label.empty() ? "" : " (" + label + ")"),
               medians.median(benchmarkName) / base);
}

}  // namespace kx::bench
