// Opening and walking a recordset of 100 000 rows x 20 mixed columns, against stepping the same
// query through the sqlite3 C API into memory; and the recordset's memory against the size of the
// raw values.
#include <sqlite3.h>

#include <cstring>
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

constexpr int kRows = 100000;
const char* kQuery = "SELECT * FROM BENCH";

kx::bench::ScratchDir& scratch() {
    static kx::bench::ScratchDir dir("open");
    return dir;
}
std::string dbPath() {
    return (scratch().path() / "bench.db").string();
}

// 20 columns: a key, integers, flags, floats, money, dates and texts of several lengths, some Null.
void createDatabase() {
    sqlite3* db;
    sqlite3_open(dbPath().c_str(), &db);
    kx::bench::exec(
        db,
        "CREATE TABLE BENCH (DSN varchar(38) NOT NULL PRIMARY KEY, NR int, KIND smallint, PRIO tinyint, "
        "COUNTER int, AKTIV bit, PREIS money, FLAECHE float, ZIMMER float, FAKTOR real, ANGELEGT datetime, "
        "TOUCH datetime, KENNUNG varchar(20), NAME varchar(100), ORT varchar(50), STRASSE varchar(254), "
        "EMAIL varchar(254), BEMERKUNG varchar(255), ACL text, OWNER varchar(38))");
    kx::bench::exec(db, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO BENCH VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st,
                       nullptr);
    for (int i = 0; i < kRows; ++i) {
        char key[40];
        std::snprintf(key, sizeof key, "{%08X-0000-4000-8000-%012X}", i, i * 7);
        int c = 1;
        sqlite3_bind_text(st, c++, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, c++, i);
        sqlite3_bind_int(st, c++, i % 7);
        sqlite3_bind_int(st, c++, i % 200);
        sqlite3_bind_int(st, c++, i * 3);
        sqlite3_bind_int(st, c++, i % 2);
        sqlite3_bind_double(st, c++, 1000.0 + i * 0.25);
        sqlite3_bind_double(st, c++, 50.5 + i % 300);
        sqlite3_bind_double(st, c++, 1 + i % 6);
        if (i % 5)
            sqlite3_bind_double(st, c++, 0.5 * (i % 9));
        else
            sqlite3_bind_null(st, c++);
        char date[32];
        std::snprintf(date, sizeof date, "20%02d-%02d-%02d 12:%02d:00", 10 + i % 15, 1 + i % 12, 1 + i % 28,
                      i % 60);
        sqlite3_bind_text(st, c++, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, c++, date, -1, SQLITE_TRANSIENT);
        std::string kennung = "OBJ " + std::to_string(i);
        sqlite3_bind_text(st, c++, kennung.c_str(), -1, SQLITE_TRANSIENT);
        std::string name = "Müller & Partner Immobilien " + std::to_string(i % 977);
        sqlite3_bind_text(st, c++, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, c++, i % 3 ? "Düsseldorf" : "Köln", -1, SQLITE_STATIC);
        std::string street = "Königsallee " + std::to_string(1 + i % 120);
        sqlite3_bind_text(st, c++, street.c_str(), -1, SQLITE_TRANSIENT);
        std::string mail = "kontakt" + std::to_string(i) + "@beispiel.de";
        sqlite3_bind_text(st, c++, mail.c_str(), -1, SQLITE_TRANSIENT);
        if (i % 4)
            sqlite3_bind_text(st, c++, "Rückruf erbeten, Besichtigung am Vormittag", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(st, c++);
        sqlite3_bind_text(st, c++, i % 2 ? "U{DE000000-0002-4000-8000-000000000002}XG{1}R" : "", -1,
                          SQLITE_STATIC);
        sqlite3_bind_text(st, c++, "{DE000000-0002-4000-8000-000000000004}", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    kx::bench::exec(db, "COMMIT");
    sqlite3_close(db);
}

// The baseline keeps the values as tightly as a hand-written reader would: one flat array of typed
// cells and one buffer for all text and blob bytes.
struct RawCell {
    int type = SQLITE_NULL;
    uint32_t len = 0;
    union {
        int64_t i;
        double d;
        size_t offset;
    };
};

struct RawResult {
    std::vector<RawCell> cells;
    std::string bytes;
    size_t rawBytes = 0;  // 8 per number, the length of each text or blob
};

RawResult rawRead() {
    sqlite3* db;
    sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    RawResult r;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            RawCell cell;
            cell.type = sqlite3_column_type(st, c);
            cell.i = 0;
            switch (cell.type) {
                case SQLITE_INTEGER:
                    cell.i = sqlite3_column_int64(st, c);
                    r.rawBytes += 8;
                    break;
                case SQLITE_FLOAT:
                    cell.d = sqlite3_column_double(st, c);
                    r.rawBytes += 8;
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const void* p = cell.type == SQLITE_TEXT
                                        ? static_cast<const void*>(sqlite3_column_text(st, c))
                                        : sqlite3_column_blob(st, c);
                    cell.len = static_cast<uint32_t>(sqlite3_column_bytes(st, c));
                    cell.offset = r.bytes.size();
                    r.bytes.append(static_cast<const char*>(p), cell.len);
                    r.rawBytes += cell.len;
                    break;
                }
                default:
                    break;
            }
            r.cells.push_back(cell);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
}

void BM_Raw_OpenAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        RawResult r = rawRead();
        int64_t sum = 0;
        for (const auto& c : r.cells)
            sum += c.type == SQLITE_TEXT || c.type == SQLITE_BLOB
                       ? static_cast<int64_t>(r.bytes[c.offset] + c.len)
                       : c.i;
        benchmark::DoNotOptimize(sum);
    }
}

Ptr<Recordset> adoOpen() {
    auto conn = make<Connection>();
    conn->Open("provider=sqloledb;data source=" + dbPath());
    auto rs = make<Recordset>();
    rs->setCursorLocation(adUseClient);
    rs->Open(Variant(kQuery), Variant(conn), adOpenStatic, adLockBatchOptimistic);
    rs->setActiveConnection(Variant::nothing());
    conn->Close();
    return rs;
}

void BM_Ado_OpenAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        auto rs = adoOpen();
        std::vector<Ptr<Field>> fields;
        for (int32_t i = 0; i < rs->Fields()->Count(); ++i) fields.push_back(rs->Fields()->Item(Variant(i)));
        int64_t sum = 0;
        for (; !rs->EndOfFile(); rs->MoveNext()) {
            for (const auto& f : fields) {
                Variant v = f->Value();
                sum += v.isString() ? static_cast<int64_t>(v.stringRef().size()) : v.type();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_Raw_OpenAndWalk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Ado_OpenAndWalk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    createDatabase();
    auto& medians = kx::bench::runAll(argc, argv);

    const size_t rawBytes = rawRead().rawBytes;
    auto rs = adoOpen();
    std::printf("rows: %d, raw values: %zu bytes, recordset: %zu bytes\n", rs->RecordCount(), rawBytes,
                rs->memoryUsed());

    kx::bench::figure("open and walk 100000 x 20 vs raw sqlite3",
                      medians.median("BM_Ado_OpenAndWalk") / medians.median("BM_Raw_OpenAndWalk"));
    kx::bench::figure("recordset memory vs raw values", static_cast<double>(rs->memoryUsed()) / rawBytes);
    return 0;
}
