// Costs of the automation runtime against plain C++ in the same run: reading values through
// Variant (the value type of every recordset field) and calling a member late bound by name.
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Dispatch.h"

using namespace kx::automation;

namespace {

const int kValues = kx::bench::sized(100000, 1000);

void BM_RawDoubleSum(benchmark::State& state) {
    std::vector<double> values(kValues, 1.5);
    for (auto _ : state) {
        double sum = 0;
        for (double v : values) sum += v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawDoubleSum)->Apply(kx::bench::checked);

void BM_VariantDoubleSum(benchmark::State& state) {
    std::vector<Variant> values(kValues, Variant(1.5));
    for (auto _ : state) {
        double sum = 0;
        for (const Variant& v : values) sum += v.toDouble();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VariantDoubleSum)->Apply(kx::bench::checked);

void BM_RawStringCopy(benchmark::State& state) {
    const std::string text = "Musterstraße 12, 80331 München";
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_RawStringCopy)->Apply(kx::bench::checked);

void BM_VariantStringCopy(benchmark::State& state) {
    const Variant text("Musterstraße 12, 80331 München");
    for (auto _ : state) {
        Variant copy = text;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_VariantStringCopy)->Apply(kx::bench::checked);

class Adder : public Object {
  public:
    int32_t Add(int32_t a, int32_t b) { return a + b; }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info(
            "Adder", {method("Sub1", &Adder::Add), method("Sub2", &Adder::Add), method("Add", &Adder::Add)});
        return info;
    }
};

void BM_DirectCall(benchmark::State& state) {
    auto adder = make<Adder>();
    Adder* volatile p = adder.get();
    int32_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(p->Add(i++, 1));
}
BENCHMARK(BM_DirectCall)->Apply(kx::bench::checked);

void BM_LateBoundByName(benchmark::State& state) {
    Dispatch d(make<Adder>());
    int32_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(d.call("Add", {i++, 1}));
}
BENCHMARK(BM_LateBoundByName)->Apply(kx::bench::checked);

void BM_LateBoundByDispId(benchmark::State& state) {
    auto adder = make<Adder>();
    const DispId id = adder->classInfo().dispId("Add");
    Variant args[2];
    int32_t i = 0;
    for (auto _ : state) {
        args[0] = i++;
        args[1] = 1;
        benchmark::DoNotOptimize(adder->invoke(id, CallKind::Method, args));
    }
}
BENCHMARK(BM_LateBoundByDispId)->Apply(kx::bench::checked);

}  // namespace

int main(int argc, char** argv) {
    // In the order written, as the library's own main runs them: single runs, no baselines to share.
    return kx::bench::guarded([&] {
        kx::bench::runAll(argc, argv, false);
        return 0;
    });
}
