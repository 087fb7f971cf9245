// Reading under the user's rights: a restricted SELECT of 10 000 addresses, and of a join of
// 10 000 activities with their addresses, against the same SELECT with the same filters written
// out by hand, run through the data layer.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "connector/data/cDAL.h"
#include "connector/data/cDBUtil.h"
#include "connector/data/cKXUtil.h"
#include "connector/session/SessionState.h"
#include "connector/session/cSQLRestriktion.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/TempFolder.h"

using namespace kx::automation;
using namespace kx::connector;

namespace {

constexpr int kRows = 10000;
const std::string kMeier = "{DE000000-0002-4000-8000-000000000004}";
const char* kAddresses = "SELECT * FROM AD";
const char* kJoin = "SELECT AKT.DSN, AKT.Subject, AKT.Datum, AD.NAME, AD.Ort FROM AKT INNER JOIN AD ON AKT.AD_DSN = AD.DSN";

kx::bench::ScratchDir& scratch() {
    static kx::bench::ScratchDir dir("rights");
    return dir;
}
std::string connect() {
    return "provider=sqloledb;data source=" + (scratch().path() / "crm.db").string();
}

// The demo database with 10 000 further addresses and 10 000 activities, a third of each hidden
// from the user, a third shared through a group, a third open to everyone.
void createDatabase() {
    std::vector<std::string> scripts;
    for (const char* name : {"tables.sql", "procedures.sql", "demo.sql"}) {
        std::ifstream in(std::filesystem::path(KX_SCHEMA_DIR) / name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t p; (p = text.find("CREATE TABLE KX_PROCEDURES")) != std::string::npos;)
            text.replace(p, 26, "CREATE TABLE IF NOT EXISTS KX_PROCEDURES");
        scripts.push_back(std::move(text));
    }
    const std::string path = (scratch().path() / "crm.db").string();
    kx::db::sqlite::SqliteDatabase::create(path, scripts);
    sqlite3* db;
    sqlite3_open(path.c_str(), &db);
    kx::bench::exec(db, "BEGIN");
    const char* acls[] = {"U{DE000000-0002-4000-8000-000000000002}X", "G{DE000000-0003-4000-8000-000000000002}R",
                          "U{DE000000-0002-4000-8000-000000000003}XG{1}R"};
    sqlite3_stmt* ad;
    sqlite3_stmt* akt;
    sqlite3_prepare_v2(db, "INSERT INTO AD (DSN, KENNUNG, ACL, fArchiv, NAME, Ort, NEU_BEN_DSN) VALUES (?,?,?,0,?,?,?)",
                       -1, &ad, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO AKT (DSN, KENNUNG, Subject, Datum, AD_DSN, ACL, fArchiv, NEU_BEN_DSN) "
                       "VALUES (?,?,?,'2024-03-04 10:00:00',?,?,0,?)",
                       -1, &akt, nullptr);
    for (int i = 0; i < kRows; ++i) {
        char key[40], aktKey[40], name[40];
        std::snprintf(key, sizeof key, "{BE000000-0004-4000-8000-%012X}", i);
        std::snprintf(aktKey, sizeof aktKey, "{BE000000-0006-4000-8000-%012X}", i);
        std::snprintf(name, sizeof name, "Adresse %d", i);
        sqlite3_bind_text(ad, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ad, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ad, 3, acls[i % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(ad, 4, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ad, 5, "München", -1, SQLITE_STATIC);
        sqlite3_bind_text(ad, 6, "{DE000000-0002-4000-8000-000000000002}", -1, SQLITE_STATIC);
        sqlite3_step(ad);
        sqlite3_reset(ad);
        sqlite3_bind_text(akt, 1, aktKey, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(akt, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(akt, 3, "Anruf", -1, SQLITE_STATIC);
        sqlite3_bind_text(akt, 4, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(akt, 5, acls[(i / 3) % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(akt, 6, "{DE000000-0002-4000-8000-000000000002}", -1, SQLITE_STATIC);
        sqlite3_step(akt);
        sqlite3_reset(akt);
    }
    sqlite3_finalize(ad);
    sqlite3_finalize(akt);
    kx::bench::exec(db, "COMMIT");
    sqlite3_close(db);
}

Ptr<clBenutzer> logOn() {
    kx::os::setTempFolder((scratch().path() / "tmp").string());
    SessionState& s = session();
    s.gUtil = make<cUtil>();
    s.gDAL = make<cDAL>();
    s.gDBUtil = make<cDBUtil>();
    s.gDomainUtil = make<cKXUtil>();
    s.gConnect = connect();
    Ptr<clBenutzer> user = s.gBenutzer();
    std::string key = kMeier;
    Ptr<kx::ado::Recordset> none;
    user->set_current_benutzer(key, none);
    return user;
}

std::string filter(const std::string& table) {
    std::string where, db = table;
    return session().gBenutzer()->is_berechtigt_sql_expr(where, db, Variant::missing());
}

int64_t walk(const Ptr<kx::ado::Recordset>& rs) {
    int64_t n = 0;
    const int32_t columns = rs->Fields()->Count();
    for (; !rs->EndOfFile(); rs->MoveNext())
        for (int32_t i = 0; i < columns; ++i) n += rs->Fields()->Item(Variant(i))->Value().isNull() ? 0 : 1;
    return n;
}

Ptr<kx::ado::Recordset> restricted(const std::string& sql) {
    auto r = make<cSQLRestriktion>();
    ObjectPtr u(session().gBenutzer());
    return r->SetRestriction(connect(), sql, u, false);
}

Ptr<kx::ado::Recordset> byHand(const std::string& sql) {
    auto dal = make<cDAL>();
    return dal->GetRecordset(connect(), sql, kx::ado::adLockBatchOptimistic, false);
}

std::string addressesByHand() {
    return std::string(kAddresses) + " Where " + filter("AD");
}
std::string joinByHand() {
    return std::string(kJoin) + " Where " + filter("AKT") + " AND " + filter("AD");
}

void BM_Restricted_Addresses(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(walk(restricted(kAddresses)));
}
void BM_ByHand_Addresses(benchmark::State& state) {
    const std::string sql = addressesByHand();
    for (auto _ : state) benchmark::DoNotOptimize(walk(byHand(sql)));
}
void BM_Restricted_Join(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(walk(restricted(kJoin)));
}
void BM_ByHand_Join(benchmark::State& state) {
    const std::string sql = joinByHand();
    for (auto _ : state) benchmark::DoNotOptimize(walk(byHand(sql)));
}

#define KX_RIGHTS_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true)
KX_RIGHTS_BENCH(BM_Restricted_Addresses);
KX_RIGHTS_BENCH(BM_ByHand_Addresses);
KX_RIGHTS_BENCH(BM_Restricted_Join);
KX_RIGHTS_BENCH(BM_ByHand_Join);

}  // namespace

int main(int argc, char** argv) {
    createDatabase();
    logOn();
    const auto a = restricted(kAddresses)->RecordCount(), b = byHand(addressesByHand())->RecordCount();
    const auto c = restricted(kJoin)->RecordCount(), d = byHand(joinByHand())->RecordCount();
    std::printf("rows: addresses %d restricted, %d by hand; join %d restricted, %d by hand\n", a, b, c, d);
    if (a != b || c != d) return 1;
    auto& medians = kx::bench::runAll(argc, argv);
    kx::bench::figure("restricted read of 10000 addresses vs the same filter by hand",
                      medians.median("BM_Restricted_Addresses") / medians.median("BM_ByHand_Addresses"));
    kx::bench::figure("restricted join of activities and addresses vs the same filters by hand",
                      medians.median("BM_Restricted_Join") / medians.median("BM_ByHand_Join"));
    return 0;
}
