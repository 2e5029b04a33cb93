#include "core/base/DynArray.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace kalvoris;

namespace {

bool Quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}

// Appending points one by one, as a series grows at every quote.
void BM_PushDoubles(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    for (auto _ : state) {
        DynArray<double> series;
        for (int i = 0; i < points; ++i)
            series.Push(i * 0.5);
        benchmark::DoNotOptimize(series.Items);
    }
    state.SetItemsProcessed(state.iterations() * points);
}

void PointCounts(benchmark::internal::Benchmark* bench) {
    if (Quick()) {
        bench->Arg(1000);
        return;
    }
    bench->Arg(1000)->Arg(100000)->Arg(5000000);
}

BENCHMARK(BM_PushDoubles)->Apply(PointCounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
