// Walking a shaped recordset of 10 000 parents whose chapters hold 100 000 child rows (ten each,
// scattered over the child result), every value read, against reading the same two results as
// plain recordsets and matching them by hand in a hash map. Both open their results in the timed
// part.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"

using namespace kx::ado;
using kx::automation::make;
using kx::automation::objectCast;
using kx::automation::Ptr;
using kx::automation::Variant;

namespace {

// Ten children to a parent; the scattering below needs a parent count prime to 7919.
const int kParents = kx::bench::sized(10000, 50);
const int kChildren = 10 * kParents;
const char* kParentQuery = "SELECT DSN, NAME, NR FROM PARENT";
const char* kChildQuery = "SELECT DSN, P_DSN, SUBJECT, AMOUNT FROM CHILD";

kx::bench::ScratchDir& scratch() {
    static kx::bench::ScratchDir dir("shape");
    return dir;
}
std::string dbPath() {
    return (scratch().path() / "bench.db").string();
}

std::string key(int i) {
    char k[40];
    std::snprintf(k, sizeof k, "{%08X-0000-4000-8000-000000000000}", i);
    return k;
}

void createDatabase() {
    sqlite3* db;
    sqlite3_open(dbPath().c_str(), &db);
    kx::bench::exec(db, "PRAGMA journal_mode=WAL");
    kx::bench::exec(db,
                    "CREATE TABLE PARENT (DSN varchar(38) NOT NULL PRIMARY KEY, NAME varchar(100), NR int)");
    kx::bench::exec(db,
                    "CREATE TABLE CHILD (DSN varchar(38) NOT NULL PRIMARY KEY, P_DSN varchar(38), "
                    "SUBJECT varchar(100), AMOUNT float)");
    kx::bench::exec(db, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO PARENT VALUES (?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < kParents; ++i) {
        const std::string k = key(i), name = "Müller & Partner " + std::to_string(i);
        sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO CHILD VALUES (?,?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < kChildren; ++i) {
        const std::string k = key(kParents + i), parent = key(static_cast<int>((i * 7919LL) % kParents));
        const std::string subject = "Besichtigung " + std::to_string(i);
        sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, parent.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, subject.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 4, i * 0.5);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    kx::bench::exec(db, "COMMIT");
    sqlite3_close(db);
}

int64_t touch(const Variant& v) {
    if (v.isString()) return static_cast<int64_t>(v.stringRef().size());
    if (v.isNull()) return 0;
    return static_cast<int64_t>(v.toDouble());
}

Ptr<Recordset> open(const Ptr<Connection>& conn, const std::string& sql) {
    auto rs = make<Recordset>();
    rs->setCursorLocation(adUseClient);
    rs->Open(Variant(sql), Variant(conn), adOpenStatic, adLockReadOnly);
    return rs;
}

// Through the chapters: the chapter is taken once and follows the parent.
int64_t shapedWalk(int64_t* childRows = nullptr) {
    auto conn = make<Connection>();
    conn->Open("Provider=MSDataShape;Data provider=sqloledb;data source=" + dbPath());
    auto rs = open(conn, std::string("SHAPE {") + kParentQuery + "} APPEND ({" + kChildQuery +
                             "} RELATE DSN TO P_DSN) AS Akte");
    auto name = rs->Fields()->Item(Variant("NAME")), nr = rs->Fields()->Item(Variant("NR"));
    auto chapter = objectCast<Recordset>(rs->Fields()->Item(Variant("Akte"))->Value().toObject());
    auto subject = chapter->Fields()->Item(Variant("SUBJECT")),
         amount = chapter->Fields()->Item(Variant("AMOUNT"));
    int64_t sum = 0, rows = 0;
    for (; !rs->EndOfFile(); rs->MoveNext()) {
        sum += touch(name->Value()) + touch(nr->Value());
        for (; !chapter->EndOfFile(); chapter->MoveNext(), ++rows)
            sum += touch(subject->Value()) + touch(amount->Value());
    }
    if (childRows) *childRows = rows;
    return sum;
}

// By hand: both results read as plain recordsets, the children's values kept by parent key in a
// hash map, then the parents walked and their children looked up.
int64_t handWalk(int64_t* childRows = nullptr) {
    auto conn = make<Connection>();
    conn->Open("provider=sqloledb;data source=" + dbPath());
    auto parents = open(conn, kParentQuery);
    auto children = open(conn, kChildQuery);
    struct Child {
        Variant subject, amount;
    };
    std::unordered_map<std::string, std::vector<Child>> byParent;
    byParent.reserve(kParents);
    auto pKey = children->Fields()->Item(Variant("P_DSN"));
    auto subject = children->Fields()->Item(Variant("SUBJECT")),
         amount = children->Fields()->Item(Variant("AMOUNT"));
    for (; !children->EndOfFile(); children->MoveNext())
        byParent[pKey->Value().toString()].push_back({subject->Value(), amount->Value()});
    auto dsn = parents->Fields()->Item(Variant("DSN"));
    auto name = parents->Fields()->Item(Variant("NAME")), nr = parents->Fields()->Item(Variant("NR"));
    int64_t sum = 0, rows = 0;
    for (; !parents->EndOfFile(); parents->MoveNext()) {
        sum += touch(name->Value()) + touch(nr->Value());
        auto it = byParent.find(dsn->Value().toString());
        if (it == byParent.end()) continue;
        for (const Child& c : it->second) {
            sum += touch(c.subject) + touch(c.amount);
            ++rows;
        }
    }
    if (childRows) *childRows = rows;
    return sum;
}

void BM_Hand_MatchInHashMap(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(handWalk());
}
void BM_Shape_WalkChapters(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(shapedWalk());
}

BENCHMARK(BM_Hand_MatchInHashMap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_Shape_WalkChapters)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->Apply(kx::bench::checked);

}  // namespace

int main(int argc, char** argv) {
    return kx::bench::guarded([&] {
        kx::bench::sameEngineForAll();
        createDatabase();
        auto& medians = kx::bench::runAll(argc, argv);
        int64_t shapedRows = 0, handRows = 0;
        const int64_t a = shapedWalk(&shapedRows), b = handWalk(&handRows);
        std::printf("child rows walked: shaped %lld, by hand %lld; same values: %s\n",
                    static_cast<long long>(shapedRows), static_cast<long long>(handRows),
                    a == b ? "yes" : "NO");
        kx::bench::figure("walk " + std::to_string(kParents) + " parents / " + std::to_string(kChildren) +
                              " children through chapters vs hash map by hand",
                          medians.median("BM_Shape_WalkChapters") / medians.median("BM_Hand_MatchInHashMap"));
        return a == b && shapedRows == handRows && shapedRows == kChildren ? 0 : 1;
    });
}
