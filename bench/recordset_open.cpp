// Opening and walking a recordset of 100 000 rows x 20 mixed columns, every value read, against
// stepping the same query through the sqlite3 C API and reading each value in place; SQLiteCpp and
// SOCI do the same work beside it. And the recordset's memory against the size of the raw values.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cstring>
#include <ctime>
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

const int kRows = kx::bench::sized(100000, 200);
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
    kx::bench::exec(db, "PRAGMA journal_mode=WAL");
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

// What every contender does with a value it reads: numbers are summed, a text or blob adds its
// length and first byte, so no read can be left out.
inline int64_t touchText(const char* p, size_t n) {
    return static_cast<int64_t>(n) + (n ? p[0] : 0);
}

// The limit: the query stepped through the sqlite3 C API, every value read in place, nothing
// copied. `rawBytes` (when given) receives the size of the values: 8 per number, the length of
// each text or blob.
int64_t rawWalk(size_t* rawBytes = nullptr) {
    sqlite3* db = kx::bench::openRaw(dbPath());
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    int64_t sum = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(st, c);
                    bytes += 8;
                    break;
                case SQLITE_FLOAT:
                    sum += static_cast<int64_t>(sqlite3_column_double(st, c));
                    bytes += 8;
                    break;
                case SQLITE_TEXT: {
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    const auto len = static_cast<size_t>(sqlite3_column_bytes(st, c));
                    sum += touchText(p, len);
                    bytes += len;
                    break;
                }
                case SQLITE_BLOB: {
                    const auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
                    const auto len = static_cast<size_t>(sqlite3_column_bytes(st, c));
                    sum += touchText(p, len);
                    bytes += len;
                    break;
                }
                default:
                    break;
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rawBytes) *rawBytes = bytes;
    return sum;
}

void BM_Raw_OpenAndWalk(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rawWalk());
}

void BM_SQLiteCpp_OpenAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        SQLite::Database db(dbPath(), kx::bench::kOpenFlags);
        db.exec("PRAGMA synchronous = NORMAL");
        SQLite::Statement query(db, kQuery);
        const int n = query.getColumnCount();
        int64_t sum = 0;
        while (query.executeStep()) {
            for (int c = 0; c < n; ++c) {
                SQLite::Column col = query.getColumn(c);
                switch (col.getType()) {
                    case SQLITE_INTEGER:
                        sum += col.getInt64();
                        break;
                    case SQLITE_FLOAT:
                        sum += static_cast<int64_t>(col.getDouble());
                        break;
                    case SQLITE_TEXT:
                    case SQLITE_BLOB:
                        sum += touchText(static_cast<const char*>(col.getBlob()),
                                         static_cast<size_t>(col.getBytes()));
                        break;
                    default:
                        break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Soci_OpenAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        soci::session sql(kx::bench::sociSqlite(), "db=\"" + dbPath() + "\" synchronous=normal");
        soci::rowset<soci::row> rows = sql.prepare << kQuery;
        int64_t sum = 0;
        for (const soci::row& r : rows) {
            for (size_t c = 0; c < r.size(); ++c) {
                if (r.get_indicator(c) == soci::i_null) continue;
                switch (r.get_properties(c).get_data_type()) {
                    case soci::dt_integer:
                        sum += r.get<int>(c);
                        break;
                    case soci::dt_long_long:
                        sum += r.get<long long>(c);
                        break;
                    case soci::dt_unsigned_long_long:
                        sum += static_cast<int64_t>(r.get<unsigned long long>(c));
                        break;
                    case soci::dt_double:
                        sum += static_cast<int64_t>(r.get<double>(c));
                        break;
                    case soci::dt_date:
                        sum += r.get<std::tm>(c).tm_mday;
                        break;
                    default: {
                        const std::string& t = r.get<std::string>(c);
                        sum += touchText(t.data(), t.size());
                        break;
                    }
                }
            }
        }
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
                if (v.isString())
                    sum += touchText(v.stringRef().data(), v.stringRef().size());
                else if (!v.isNull())
                    sum += static_cast<int64_t>(v.toDouble());
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_Raw_OpenAndWalk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_Ado_OpenAndWalk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_SQLiteCpp_OpenAndWalk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_Soci_OpenAndWalk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->Apply(kx::bench::checked);

}  // namespace

int main(int argc, char** argv) {
    return kx::bench::guarded([&] {
        kx::bench::sameEngineForAll();
        createDatabase();
        auto& medians = kx::bench::runAll(argc, argv);

        size_t rawBytes = 0;
        rawWalk(&rawBytes);
        auto rs = adoOpen();
        std::printf("rows: %d, raw values: %zu bytes, recordset: %zu bytes\n", rs->RecordCount(), rawBytes,
                    rs->memoryUsed());

        kx::bench::figures(medians, "open and walk " + std::to_string(kRows) + " x 20", "BM_Raw_OpenAndWalk",
                           {{"", "BM_Ado_OpenAndWalk"},
                            {"SQLiteCpp", "BM_SQLiteCpp_OpenAndWalk"},
                            {"SOCI", "BM_Soci_OpenAndWalk"}});
        kx::bench::figure("recordset memory vs raw values", static_cast<double>(rs->memoryUsed()) / rawBytes);
        return rs->RecordCount() == kRows ? 0 : 1;
    });
}
