#pragma once
// Shared by the bench programs: a private scratch folder, a reporter that keeps the median of each
// benchmark's repetitions, and the closing figure lines "<figure name>: <ratio>x".
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::bench {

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

// Runs SQL on a raw handle, raising on failure (setup only).
inline void exec(sqlite3* db, const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        std::string m = msg ? msg : "?";
        sqlite3_free(msg);
        throw std::runtime_error(m + " in " + sql);
    }
}

// Keeps the median real time of every benchmark run with repetitions.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name) const {
        auto it = medians_.find(name);
        if (it == medians_.end()) throw std::runtime_error("no median for " + name);
        return it->second;
    }

  private:
    std::map<std::string, double> medians_;
};

// Runs the registered benchmarks and returns the reporter holding their medians. Repetitions of
// the library and of its baseline are interleaved, so neither gains from running first or last.
inline MedianReporter& runAll(int argc, char** argv) {
    static MedianReporter reporter;
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter;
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

}  // namespace kx::bench
