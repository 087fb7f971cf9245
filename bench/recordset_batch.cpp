// A batch write of 10 000 changed rows (three columns each) through Recordset.UpdateBatch, against
// the same UPDATEs as one prepared statement stepped in one transaction through the sqlite3 C API.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

using namespace kx::ado;
using kx::automation::make;
using kx::automation::Ptr;
using kx::automation::Variant;

namespace {

constexpr int kRows = 10000;

kx::bench::ScratchDir& scratch() {
    static kx::bench::ScratchDir dir("batch");
    return dir;
}
std::string dbPath() {
    return (scratch().path() / "bench.db").string();
}

std::string key(int i) {
    char k[40];
    std::snprintf(k, sizeof k, "{%08X-0000-4000-8000-%012X}", i, i * 7);
    return k;
}

void createDatabase() {
    sqlite3* db;
    sqlite3_open(dbPath().c_str(), &db);
    kx::bench::exec(db, "PRAGMA journal_mode=WAL");
    kx::bench::exec(db,
                    "CREATE TABLE BATCH (DSN varchar(38) NOT NULL PRIMARY KEY, NAME varchar(100), NUM int, "
                    "AMOUNT float, NOTE varchar(255), TOUCH datetime)");
    kx::bench::exec(db, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO BATCH VALUES (?, ?, ?, ?, ?, '2024-01-01 00:00:00')", -1, &st,
                       nullptr);
    for (int i = 0; i < kRows; ++i) {
        std::string k = key(i), name = "Name " + std::to_string(i);
        sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i);
        sqlite3_bind_double(st, 4, i * 1.5);
        sqlite3_bind_text(st, 5, "unverändert", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    kx::bench::exec(db, "COMMIT");
    sqlite3_close(db);
}

int round_ = 0;  // each run writes values that differ from the stored ones

// Empties the write-ahead log before a timed run, so that no run pays for a checkpoint that the
// runs before it made due.
void checkpoint() {
    sqlite3* db;
    sqlite3_open(dbPath().c_str(), &db);
    kx::bench::exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

void BM_Raw_PreparedUpdates(benchmark::State& state) {
    sqlite3* db;
    sqlite3_open(dbPath().c_str(), &db);
    // The same engine settings as the embedded driver, so only the layers above differ.
    kx::bench::exec(db, "PRAGMA synchronous = NORMAL");
    std::vector<std::string> names(kRows), keys(kRows);
    for (int i = 0; i < kRows; ++i) keys[static_cast<size_t>(i)] = key(i);
    for (auto _ : state) {
        state.PauseTiming();
        ++round_;
        checkpoint();
        for (int i = 0; i < kRows; ++i)
            names[static_cast<size_t>(i)] = "Name " + std::to_string(i) + " r" + std::to_string(round_);
        state.ResumeTiming();
        kx::bench::exec(db, "BEGIN");
        sqlite3_stmt* st;
        sqlite3_prepare_v2(db, "UPDATE BATCH SET NAME = ?, NUM = ?, TOUCH = ? WHERE DSN = ?", -1, &st,
                           nullptr);
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_text(st, 1, names[static_cast<size_t>(i)].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 2, i + round_);
            sqlite3_bind_text(st, 3, "2025-06-30 12:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, keys[static_cast<size_t>(i)].c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1)
                state.SkipWithError("update failed");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        kx::bench::exec(db, "COMMIT");
    }
    sqlite3_close(db);
}

void BM_Ado_UpdateBatch(benchmark::State& state) {
    auto conn = make<Connection>();
    conn->Open("provider=sqloledb;data source=" + dbPath());
    const double touch = 45838.5;  // 2025-06-30 12:00
    for (auto _ : state) {
        state.PauseTiming();
        ++round_;
        auto rs = make<Recordset>();
        rs->setCursorLocation(adUseClient);
        rs->Open(Variant("SELECT DSN, NAME, NUM, TOUCH FROM BATCH"), Variant(conn), adOpenStatic,
                 adLockBatchOptimistic);
        rs->setActiveConnection(Variant::nothing());
        auto name = rs->Fields()->Item("NAME"), num = rs->Fields()->Item("NUM"),
             t = rs->Fields()->Item("TOUCH");
        for (int i = 0; !rs->EndOfFile(); rs->MoveNext(), ++i) {
            name->setValue("Name " + std::to_string(i) + " r" + std::to_string(round_));
            num->setValue(i + round_);
            t->setValue(Variant::date(touch));
        }
        rs->setActiveConnection(Variant(conn));
        checkpoint();
        state.ResumeTiming();
        rs->UpdateBatch();
    }
}

BENCHMARK(BM_Raw_PreparedUpdates)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Ado_UpdateBatch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    createDatabase();
    auto& medians = kx::bench::runAll(argc, argv);
    // The last run (of either kind) must have written every row.
    const int written = kx::bench::countRows(dbPath(), "SELECT COUNT(*) FROM BATCH WHERE NAME LIKE '% r" +
                                                           std::to_string(round_) +
                                                           "' AND TOUCH = '2025-06-30 12:00:00'");
    std::printf("rows written by the last run: %d of %d\n", written, kRows);
    kx::bench::figure("batch write of 10000 changed rows vs raw prepared updates",
                      medians.median("BM_Ado_UpdateBatch") / medians.median("BM_Raw_PreparedUpdates"));
    return 0;
}
