// Reading under the user's rights: a restricted SELECT of 10 000 addresses, of a join of 10 000
// activities with their addresses, of the addresses whose name a function of the caller's condition
// picks, and of one address by its key, against the same SELECT with the same filters written out
// by hand, run through the data layer.

#include <cstdio>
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
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/TempFolder.h"

using namespace kx::automation;
using namespace kx::connector;

namespace {

const int kRows = kx::bench::sized(10000, 60);
const std::string kMeier = "{DE000000-0002-4000-8000-000000000004}";
const char* kAddresses = "SELECT * FROM AD";
const char* kJoin = "SELECT AKT.DSN, AKT.Subject, AKT.Datum, AD.NAME, AD.Ort FROM AKT INNER JOIN AD ON AKT.AD_DSN = AD.DSN";
// A condition that calls a function on every row the user may read.
const char* kCalling = "SELECT * FROM AD WHERE UPPER(SUBSTRING(NAME, 9, 2)) = '12'";
// One address by its key (one the user may read: the third ACL opens it to everyone).
const std::string kKeyed = "SELECT * FROM AD WHERE DSN = '{BE000000-0004-4000-8000-000000000002}'";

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
    const std::string path = (scratch().path() / "crm.db").string();
    kx::db::sqlite::SqliteDatabase::createFromSchemaDir(path, KX_SCHEMA_DIR);
    // Through the driver: its functions keep the row versions.
    auto conn = make<kx::ado::Connection>();
    conn->Open(connect());
    conn->BeginTrans();
    const char* acls[] = {"U{DE000000-0002-4000-8000-000000000002}X", "G{DE000000-0003-4000-8000-000000000002}R",
                          "U{DE000000-0002-4000-8000-000000000003}XG{1}R"};
    const std::string owner = "'{DE000000-0002-4000-8000-000000000002}'";
    std::string ad, akt;
    for (int i = 0; i < kRows; ++i) {
        char key[48], aktKey[48];
        std::snprintf(key, sizeof key, "'{BE000000-0004-4000-8000-%012X}'", i);
        std::snprintf(aktKey, sizeof aktKey, "'{BE000000-0006-4000-8000-%012X}'", i);
        const std::string name = "'Adresse " + std::to_string(i) + "'";
        ad += std::string(ad.empty() ? "" : ", ") + "(" + key + ", " + name + ", '" + acls[i % 3] + "', 0, " + name +
              ", 'München', " + owner + ")";
        akt += std::string(akt.empty() ? "" : ", ") + "(" + aktKey + ", " + name + ", 'Anruf', '2024-03-04T10:00:00', " +
               key + ", '" + acls[(i / 3) % 3] + "', 0, " + owner + ")";
        if (i % 500 == 499 || i == kRows - 1) {
            conn->Execute("INSERT INTO AD (DSN, KENNUNG, ACL, fArchiv, NAME, Ort, NEU_BEN_DSN) VALUES " + ad);
            conn->Execute("INSERT INTO AKT (DSN, KENNUNG, Subject, Datum, AD_DSN, ACL, fArchiv, NEU_BEN_DSN) VALUES " +
                          akt);
            ad.clear();
            akt.clear();
        }
    }
    conn->CommitTrans();
    conn->Close();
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

void BM_Restricted_Calling(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(walk(restricted(kCalling)));
}
void BM_ByHand_Calling(benchmark::State& state) {
    const std::string sql = std::string(kCalling) + " AND " + filter("AD");
    for (auto _ : state) benchmark::DoNotOptimize(walk(byHand(sql)));
}
void BM_Restricted_Keyed(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(walk(restricted(kKeyed)));
}
void BM_ByHand_Keyed(benchmark::State& state) {
    const std::string sql = kKeyed + " AND " + filter("AD");
    for (auto _ : state) benchmark::DoNotOptimize(walk(byHand(sql)));
}

// One row of a free table: what a restricted read costs beyond the query itself (the analysis, and
// on the embedded database the views, rule functions and authorizer its connection is given).
void BM_Restricted_OneRow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(walk(restricted("SELECT * FROM STD")));
}
void BM_ByHand_OneRow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(walk(byHand("SELECT * FROM STD")));
}

#define KX_RIGHTS_BENCH(fn, iterations) \
    BENCHMARK(fn)                       \
        ->Unit(benchmark::kMillisecond) \
        ->Iterations(iterations)        \
        ->Repetitions(7)                \
        ->Apply(kx::bench::checked)
KX_RIGHTS_BENCH(BM_Restricted_Addresses, 3);
KX_RIGHTS_BENCH(BM_ByHand_Addresses, 3);
KX_RIGHTS_BENCH(BM_Restricted_Join, 3);
KX_RIGHTS_BENCH(BM_ByHand_Join, 3);
KX_RIGHTS_BENCH(BM_Restricted_Calling, 3);
KX_RIGHTS_BENCH(BM_ByHand_Calling, 3);
KX_RIGHTS_BENCH(BM_Restricted_Keyed, 200);
KX_RIGHTS_BENCH(BM_ByHand_Keyed, 200);
KX_RIGHTS_BENCH(BM_Restricted_OneRow, 200);
KX_RIGHTS_BENCH(BM_ByHand_OneRow, 200);

}  // namespace

int main(int argc, char** argv) {
    return kx::bench::guarded([&] {
        createDatabase();
        logOn();
        const auto a = restricted(kAddresses)->RecordCount(), b = byHand(addressesByHand())->RecordCount();
        const auto c = restricted(kJoin)->RecordCount(), d = byHand(joinByHand())->RecordCount();
        const auto e = restricted(kCalling)->RecordCount(),
                   f = byHand(std::string(kCalling) + " AND " + filter("AD"))->RecordCount();
        const auto g = restricted(kKeyed)->RecordCount();
        std::printf("rows: addresses %d restricted, %d by hand; join %d restricted, %d by hand; calling %d "
                    "restricted, %d by hand; keyed %d\n",
                    a, b, c, d, e, f, g);
        if (a != b || c != d || e != f || g != 1) return 1;
        auto& medians = kx::bench::runAll(argc, argv);
        kx::bench::figure(
            "restricted read of " + std::to_string(kRows) + " addresses vs the same filter by hand",
            medians.median("BM_Restricted_Addresses") / medians.median("BM_ByHand_Addresses"));
        kx::bench::figure("restricted join of activities and addresses vs the same filters by hand",
                          medians.median("BM_Restricted_Join") / medians.median("BM_ByHand_Join"));
        kx::bench::figure("restricted read with a condition calling functions vs the same filter by hand",
                          medians.median("BM_Restricted_Calling") / medians.median("BM_ByHand_Calling"));
        kx::bench::figure("restricted read of one address by its key vs the same filter by hand",
                          medians.median("BM_Restricted_Keyed") / medians.median("BM_ByHand_Keyed"));
        std::printf("restricted read of one row costs %.3f ms more than the plain read (%.3f ms)\n",
                    medians.median("BM_Restricted_OneRow") - medians.median("BM_ByHand_OneRow"),
                    medians.median("BM_ByHand_OneRow"));
        return 0;
    });
}
