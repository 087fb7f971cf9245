// A batch write of 10 000 changed rows (three columns each) through field assignments and
// Recordset.UpdateBatch, against the same UPDATEs as one prepared statement stepped in one
// transaction through the sqlite3 C API; SQLiteCpp and SOCI do the same work beside it. Every
// contender's time includes making the new values (the edits), none includes reading the keys.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Soci.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

using namespace kx::ado;
using kx::automation::make;
using kx::automation::Ptr;
using kx::automation::Variant;

namespace {

const int kRows = kx::bench::sized(10000, 100);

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

const char* kUpdate = "UPDATE BATCH SET NAME = ?, NUM = ?, TOUCH = ? WHERE DSN = ?";
const char* kTouch = "2025-06-30 12:00:00";

std::string newName(int i) {
    return "Name " + std::to_string(i) + " r" + std::to_string(round_);
}

const std::vector<std::string>& keys() {
    static const std::vector<std::string> k = [] {
        std::vector<std::string> v;
        for (int i = 0; i < kRows; ++i) v.push_back(key(i));
        return v;
    }();
    return k;
}

void BM_Raw_PreparedUpdates(benchmark::State& state) {
    sqlite3* db = kx::bench::openRaw(dbPath());
    for (auto _ : state) {
        state.PauseTiming();
        ++round_;
        checkpoint();
        state.ResumeTiming();
        kx::bench::exec(db, "BEGIN");
        sqlite3_stmt* st;
        sqlite3_prepare_v2(db, kUpdate, -1, &st, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const std::string name = newName(i);
            const std::string& k = keys()[static_cast<size_t>(i)];
            sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_int(st, 2, i + round_);
            sqlite3_bind_text(st, 3, kTouch, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1)
                state.SkipWithError("update failed");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        kx::bench::exec(db, "COMMIT");
    }
    sqlite3_close(db);
}

void BM_SQLiteCpp_PreparedUpdates(benchmark::State& state) {
    SQLite::Database db(dbPath(), kx::bench::kOpenFlags);
    db.exec("PRAGMA synchronous = NORMAL");
    for (auto _ : state) {
        state.PauseTiming();
        ++round_;
        checkpoint();
        state.ResumeTiming();
        SQLite::Transaction tx(db);
        SQLite::Statement st(db, kUpdate);
        for (int i = 0; i < kRows; ++i) {
            st.bind(1, newName(i));
            st.bind(2, i + round_);
            st.bind(3, kTouch);
            st.bind(4, keys()[static_cast<size_t>(i)]);
            if (st.exec() != 1) state.SkipWithError("update failed");
            st.reset();
        }
        tx.commit();
    }
}

void BM_Soci_PreparedUpdates(benchmark::State& state) {
    soci::session sql(kx::bench::sociSqlite(), "db=\"" + dbPath() + "\" synchronous=normal");
    for (auto _ : state) {
        state.PauseTiming();
        ++round_;
        checkpoint();
        state.ResumeTiming();
        soci::transaction tx(sql);
        std::string name, k;
        int num = 0;
        const std::string touch = kTouch;
        soci::statement st = (sql.prepare << "UPDATE BATCH SET NAME = :n, NUM = :m, TOUCH = :t WHERE DSN = :k",
                              soci::use(name), soci::use(num), soci::use(touch), soci::use(k));
        for (int i = 0; i < kRows; ++i) {
            name = newName(i);
            num = i + round_;
            k = keys()[static_cast<size_t>(i)];
            st.execute(true);
            if (st.get_affected_rows() != 1) state.SkipWithError("update failed");
        }
        tx.commit();
    }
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
        // Rows are found by their key alone, as every other contender finds them.
        rs->Properties()->Item("Update Criteria")->setValue(adCriteriaKey);
        auto name = rs->Fields()->Item("NAME"), num = rs->Fields()->Item("NUM"),
             t = rs->Fields()->Item("TOUCH");
        checkpoint();
        state.ResumeTiming();
        for (int i = 0; !rs->EndOfFile(); rs->MoveNext(), ++i) {
            name->setValue(newName(i));
            num->setValue(i + round_);
            t->setValue(Variant::date(touch));
        }
        rs->setActiveConnection(Variant(conn));
        rs->UpdateBatch();
    }
}

BENCHMARK(BM_Raw_PreparedUpdates)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_Ado_UpdateBatch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_SQLiteCpp_PreparedUpdates)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_Soci_PreparedUpdates)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->Apply(kx::bench::checked);

}  // namespace

int main(int argc, char** argv) {
    return kx::bench::guarded([&] {
        kx::bench::sameEngineForAll();
        createDatabase();
        auto& medians = kx::bench::runAll(argc, argv);
        // The last run (of whichever contender) must have written every row.
        const int written = kx::bench::countRows(dbPath(), "SELECT COUNT(*) FROM BATCH WHERE NAME LIKE '% r" +
                                                               std::to_string(round_) +
                                                               "' AND TOUCH = '2025-06-30 12:00:00'");
        std::printf("rows written by the last run: %d of %d\n", written, kRows);
        kx::bench::figures(medians,
                           "batch write of " + std::to_string(kRows) + " changed rows, edits included",
                           "BM_Raw_PreparedUpdates",
                           {{"", "BM_Ado_UpdateBatch"},
                            {"SQLiteCpp", "BM_SQLiteCpp_PreparedUpdates"},
                            {"SOCI", "BM_Soci_PreparedUpdates"}});
        return written == kRows ? 0 : 1;
    });
}
