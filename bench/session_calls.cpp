// Small calls as a script makes them, one after the other: a keyed read of one address through the
// connector session (Application.GetRecordset, called by name) as a user under row rights and as
// the administrator, a one-row read of a table without rights, a keyed find through the developer
// object, and the developer object's AKT_Create. The baseline of the keyed read is raw sqlite3 on
// an open connection to the same file: prepare the same statement text, step it and read every
// column as text; for the create, one insert of an activity. The raw connection gets the collation
// and functions of the database's columns and triggers, which the engine needs to compare keys and
// to keep row versions. Each keyed read contender makes a few calls before it is timed, so that
// every cache on the way (statements, connections, the user's rights) is as a running program has
// it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "Installation.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/db/sqlite/SqliteFunctions.h"

using kx::automation::createObject;
using kx::automation::Dispatch;
using kx::automation::Variant;

namespace {

// AD 1 of the demo data: every demo user may read it.
const char* kKey = "{DE000000-0004-4000-8000-000000000001}";

struct Setup {
    kx::bench::Installation installation{"session-calls"};
    Dispatch session{createObject("KXConnector.Application")};
    Dispatch dev{createObject("KXDeveloper.Application")};

    // The session's user is the thread's: each benchmark logs its own user on before it runs.
    void logOn(const char* user, const char* password) {
        session.call("Logon", {Variant(installation.folder()), Variant(user), Variant(password)});
    }
    Dispatch bindDeveloper() {
        dev.call("Kexaro_InitConnector", {Variant(installation.folder()), Variant("MUELLER"), Variant("mueller")});
        if (dev.get("Kexaro_InitType").toLong() != 2) throw std::runtime_error("binding failed");
        return dev;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

sqlite3* openRaw() {
    sqlite3* db = kx::bench::openRaw(setup().installation.db.string());
    kx::db::sqlite::registerFunctions(db);
    return db;
}

const std::string& keyedQuery() {
    static const std::string sql = std::string("SELECT * FROM AD WHERE DSN = '") + kKey + "'";
    return sql;
}

// The one row of a session's result: its values are read, as a script reads them.
int64_t readAll(const Variant& result) {
    Dispatch rs(result.toObject());
    if (rs.get("EOF").toBool()) throw std::runtime_error("the keyed read found no row");
    Dispatch fields(rs.get("Fields").toObject());
    const int32_t n = fields.get("Count").toLong();
    int64_t seen = 0;
    for (int32_t i = 0; i < n; ++i)
        seen += Dispatch(fields.get("Item", {Variant(i)}).toObject()).get("Value").isNull() ? 0 : 1;
    return seen;
}

// Calls made before each keyed read contender is timed.
constexpr int kWarmUpCalls = 20;

// One keyed read on an open raw connection. Kept out of line so that a profile can count the
// instructions of the calls alone.
[[gnu::noinline]] int64_t rawKeyedRead(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, keyedQuery().c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db));
    int64_t seen = 0;
    if (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
            seen += sqlite3_column_type(st, i) == SQLITE_NULL ? 0 : 1;
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        }
    sqlite3_finalize(st);
    if (seen == 0) throw std::runtime_error("the keyed read found no row");
    return seen;
}

// One keyed read through the session, its values read as a script reads them.
[[gnu::noinline]] int64_t sessionKeyedRead(Dispatch& session) {
    return readAll(session.call("GetRecordset", {Variant(keyedQuery())}));
}

void BM_Raw_KeyedRead(benchmark::State& state) {
    sqlite3* db = openRaw();
    try {
        for (int i = 0; i < kWarmUpCalls; ++i) rawKeyedRead(db);
        for (auto _ : state) benchmark::DoNotOptimize(rawKeyedRead(db));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    sqlite3_close_v2(db);
}

void keyedRead(benchmark::State& state, const char* user, const char* password) {
    setup().logOn(user, password);
    Dispatch& session = setup().session;
    for (int i = 0; i < kWarmUpCalls; ++i) sessionKeyedRead(session);
    for (auto _ : state) benchmark::DoNotOptimize(sessionKeyedRead(session));
}
void BM_Session_KeyedRead_Restricted(benchmark::State& state) {
    keyedRead(state, "MEIER", "meier");
}
void BM_Session_KeyedRead_Administrator(benchmark::State& state) {
    keyedRead(state, "KXADMIN", "kxadmin");
}
void BM_Session_FreeTable(benchmark::State& state) {
    setup().logOn("MEIER", "meier");
    Dispatch& session = setup().session;
    for (auto _ : state) benchmark::DoNotOptimize(readAll(session.call("GetRecordset", {Variant("SELECT DSN FROM STD")})));
}
void BM_Developer_FindByDSN(benchmark::State& state) {
    Dispatch dev = setup().bindDeveloper();
    for (auto _ : state) benchmark::DoNotOptimize(readAll(dev.call("AKT_FindByDSN", {Variant("{DE000000-0006-4000-8000-000000000001}")})));
}

void BM_Raw_InsertActivity(benchmark::State& state) {
    sqlite3* db = openRaw();
    static int64_t n = 0;  // keys stay new across repetitions
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO AKT (DSN, Subject, ACL, fArchiv, NEU_BEN_DSN) VALUES (?1, 'Anruf', "
                           "'U{DE000000-0002-4000-8000-000000000002}X', 0, '{DE000000-0002-4000-8000-000000000002}')",
                           -1, &st, nullptr);
        const std::string key = "{BE000000-0006-4000-8000-" + std::to_string(100000000000 + ++n) + "}";
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    sqlite3_close_v2(db);
}
void BM_Developer_AKT_Create(benchmark::State& state) {
    Dispatch dev = setup().bindDeveloper();
    for (auto _ : state) {
        const std::string key = dev.call("AKT_Create", {Variant(""), Variant("Anruf")}).toString();
        if (key.empty()) {
            state.SkipWithError("AKT_Create saved nothing");
            break;
        }
    }
}

#define KX_CALL_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(7)->Apply(kx::bench::checked)
KX_CALL_BENCH(BM_Raw_KeyedRead);
KX_CALL_BENCH(BM_Session_KeyedRead_Restricted);
KX_CALL_BENCH(BM_Session_KeyedRead_Administrator);
KX_CALL_BENCH(BM_Session_FreeTable);
KX_CALL_BENCH(BM_Developer_FindByDSN);
KX_CALL_BENCH(BM_Raw_InsertActivity);
KX_CALL_BENCH(BM_Developer_AKT_Create);

}  // namespace

int main(int argc, char** argv) {
    return kx::bench::guarded([&] {
        setup();
        auto& m = kx::bench::runAll(argc, argv);
        const double raw = m.median("BM_Raw_KeyedRead");
        kx::bench::figure("keyed read of one address through the session as MEIER vs raw sqlite3",
                          m.median("BM_Session_KeyedRead_Restricted") / raw);
        kx::bench::figure("keyed read of one address through the session as KXADMIN vs raw sqlite3",
                          m.median("BM_Session_KeyedRead_Administrator") / raw);
        kx::bench::figure("one-row read of a table without rights through the session vs raw sqlite3",
                          m.median("BM_Session_FreeTable") / raw);
        kx::bench::figure("developer AKT_FindByDSN vs raw sqlite3", m.median("BM_Developer_FindByDSN") / raw);
        kx::bench::figure("developer AKT_Create vs raw sqlite3 insert of an activity",
                          m.median("BM_Developer_AKT_Create") / m.median("BM_Raw_InsertActivity"));
        std::printf("keyed read: raw %.1f us, as MEIER %.1f us, as KXADMIN %.1f us; developer AKT_Create %.3f ms\n",
                    raw, m.median("BM_Session_KeyedRead_Restricted"), m.median("BM_Session_KeyedRead_Administrator"),
                    m.median("BM_Developer_AKT_Create") / 1000.0);
        return 0;
    });
}
