// A save of 1 000 changed activities through the session's rights layer (Application.UpdateRecordSet:
// rights read from the database, stamps, protected columns, one write transaction), against the
// plain write-back of the same rows (cDAL.UpdateRecordSet), in the same run on the same database.
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "connector/data/cDAL.h"
#include "connector/session/Application.h"
#include "connector/session/SessionState.h"
#include "connector/util/FixedSettings.h"
#include "connector/util/cUtil.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/IniFile.h"

using namespace kx::automation;
using kx::connector::Application;
using kx::connector::cDAL;

namespace {

const int kRows = kx::bench::sized(1000, 20);
const std::string kMueller = "{DE000000-0002-4000-8000-000000000002}";

kx::bench::ScratchDir& scratch() {
    static kx::bench::ScratchDir dir("save");
    return dir;
}
std::string dbPath() {
    return (scratch().path() / "crm.db").string();
}
std::string connect() {
    return "provider=sqloledb;data source=" + dbPath();
}

// The CRM database of the demo with kRows activities of MUELLER's that the benchmarks change.
void createDatabase() {
    std::vector<std::string> scripts;
    for (const char* name : {"tables.sql", "procedures.sql", "demo.sql"}) {
        std::ifstream in(std::string(KX_SCHEMA_DIR) + "/" + name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t p; (p = text.find("CREATE TABLE KX_PROCEDURES")) != std::string::npos;)
            text.replace(p, 26, "CREATE TABLE IF NOT EXISTS KX_PROCEDURES");
        scripts.push_back(std::move(text));
    }
    kx::db::sqlite::SqliteDatabase::create(dbPath(), scripts);
    // Through the driver: the tables' collations are its own.
    auto conn = make<kx::ado::Connection>();
    conn->Open(connect());
    conn->BeginTrans();
    for (int i = 0; i < kRows; ++i) {
        char key[40];
        std::snprintf(key, sizeof key, "{BE000000-0006-4000-8000-%012d}", i);
        conn->Execute(std::string("INSERT INTO AKT (DSN, KENNUNG, Subject, ACL, fArchiv, NEU_BEN_DSN, ÄN_BEN_DSN, "
                                  "ANGELEGT, TOUCH) VALUES ('") +
                      key + "', 'B " + std::to_string(i) + "', 'bench', 'G{1}R', 0, '" + kMueller + "', '" + kMueller +
                      "', '2024-01-15T09:00:00', '2024-01-15T09:00:00')");
    }
    conn->CommitTrans();
    conn->Close();

    const auto folder = scratch().path();
    std::filesystem::create_directories(folder / "sql");
    kx::os::IniFile ini;
    ini.set("LOGIN", "SERVERNAME", folder.string());
    ini.set("LOGIN", "LOGINNAME", "kexaro");
    ini.set("LOGIN", "PASSWORD", make<kx::connector::cUtil>()->Crypt("Dem0;pw=x", kx::connector::loginFileKey()));
    ini.set("LOGIN", "DATABASENAME", "crm");
    ini.save((folder / "sql" / "sql.ini").string());
}

void checkpoint() {
    sqlite3* db;
    sqlite3_open(dbPath().c_str(), &db);
    kx::bench::exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

int round_ = 0;

// The activities, each with a new subject: what a client sends to be saved.
Ptr<kx::ado::Recordset> changedActivities(cDAL& dal) {
    ++round_;
    auto rs = dal.GetRecordset(connect(), "SELECT * FROM AKT WHERE KENNUNG LIKE 'B %'", kx::ado::adLockBatchOptimistic);
    auto subject = rs->Fields()->Item(Variant("Subject"));
    for (int i = 0; !rs->EndOfFile(); rs->MoveNext(), ++i)
        subject->setValue(Variant("bench " + std::to_string(i) + " r" + std::to_string(round_)));
    rs->MoveFirst();
    checkpoint();
    return rs;
}

void BM_Dal_UpdateRecordSet(benchmark::State& state) {
    auto dal = make<cDAL>();
    for (auto _ : state) {
        state.PauseTiming();
        auto rs = changedActivities(*dal);
        state.ResumeTiming();
        dal->UpdateRecordSet(connect(), rs);
    }
}

void BM_Session_UpdateRecordSet(benchmark::State& state) {
    auto app = make<Application>();
    app->Logon(scratch().path().string(), "MUELLER", "mueller");
    auto dal = make<cDAL>();
    for (auto _ : state) {
        state.PauseTiming();
        auto rs = changedActivities(*dal);
        state.ResumeTiming();
        app->UpdateRecordSet(rs, Variant::missing());
    }
}

BENCHMARK(BM_Dal_UpdateRecordSet)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_Session_UpdateRecordSet)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->Apply(kx::bench::checked);

}  // namespace

int main(int argc, char** argv) {
    return kx::bench::guarded([&] {
        createDatabase();
        auto& medians = kx::bench::runAll(argc, argv);
        const int written = kx::bench::countRows(
            dbPath(), "SELECT COUNT(*) FROM AKT WHERE Subject LIKE '% r" + std::to_string(round_) + "'");
        std::printf("rows written by the last run: %d of %d\n", written, kRows);
        kx::bench::figure(
            "restricted save of " + std::to_string(kRows) + " changed activities vs cDAL.UpdateRecordSet",
            medians.median("BM_Session_UpdateRecordSet") / medians.median("BM_Dal_UpdateRecordSet"));
        kx::connector::endSession();
        return written == kRows ? 0 : 1;
    });
}
