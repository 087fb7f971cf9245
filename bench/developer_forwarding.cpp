// A query through the developer object bound to a connector session, against the same query made
// on the connector session directly: oBase.KX_GetRecordset of a one-row SELECT, and
// oBase.Sql_FindByDSN, both called by name as scripts call them.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "Installation.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"

using kx::automation::createObject;
using kx::automation::Dispatch;
using kx::automation::Variant;

namespace {

const char* kKey = "{DE000000-0004-4000-8000-000000000003}";

struct Setup {
    kx::bench::Installation installation{"developer"};
    Dispatch dev;
    Dispatch session;
    Dispatch base;

    Setup() {
        dev = Dispatch(createObject("KXDeveloper.Application"));
        dev.call("Kexaro_InitConnector", {Variant(installation.folder()), Variant("MUELLER"), Variant("mueller")});
        if (dev.get("Kexaro_InitType").toLong() != 2) throw std::runtime_error("binding failed");
        session = dev.get("Kexaro_Connector");
        base = dev.get("oBase");
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

const std::string& query() {
    static const std::string sql = std::string("SELECT * FROM AD WHERE DSN = '") + kKey + "'";
    return sql;
}

void BM_Session_GetRecordset(benchmark::State& state) {
    Dispatch& session = setup().session;
    for (auto _ : state) benchmark::DoNotOptimize(session.call("GetRecordset", {Variant(query())}));
}
void BM_Developer_KX_GetRecordset(benchmark::State& state) {
    Dispatch& base = setup().base;
    for (auto _ : state) benchmark::DoNotOptimize(base.call("KX_GetRecordset", {Variant(query())}));
}
void BM_Developer_Sql_FindByDSN(benchmark::State& state) {
    Dispatch& base = setup().base;
    for (auto _ : state) benchmark::DoNotOptimize(base.call("Sql_FindByDSN", {Variant("AD"), Variant(kKey)}));
}

BENCHMARK(BM_Session_GetRecordset)->Unit(benchmark::kMicrosecond)->Repetitions(9)->Apply(kx::bench::checked);
BENCHMARK(BM_Developer_KX_GetRecordset)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->Apply(kx::bench::checked);
BENCHMARK(BM_Developer_Sql_FindByDSN)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->Apply(kx::bench::checked);

}  // namespace

int main(int argc, char** argv) {
    return kx::bench::guarded([&] {
        setup();
        auto& medians = kx::bench::runAll(argc, argv);
        const double direct = medians.median("BM_Session_GetRecordset");
        kx::bench::figure("developer KX_GetRecordset vs connector session GetRecordset",
                          medians.median("BM_Developer_KX_GetRecordset") / direct);
        kx::bench::figure("developer Sql_FindByDSN vs connector session GetRecordset",
                          medians.median("BM_Developer_Sql_FindByDSN") / direct);
        return 0;
    });
}
