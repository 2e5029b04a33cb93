/*
 * Compares three ways of appending doubles one at a time: DynArray::Push, a raw block resized with
 * ResizeHeapBlock on every append, and std::vector::push_back. Each iteration starts from an empty
 * array, so every growth is paid inside the timing. The items-per-second rate counts appended
 * points. Counts are 1,000, 100,000 and 5,000,000, or only 1,000 under KALVORIS_BENCH_QUICK.
 */
#include "core/base/DynArray.h"
#include "core/base/ResizeHeapBlock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace kalvoris;

namespace {

bool Quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}

// Appending points one by one, as a series grows at every quote.
void BM_PushDoubles(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Declared inside the loop so that each iteration grows it from nothing.
        DynArray<double> series;
        for (int i = 0; i < points; ++i)
            series.Push(i * 0.5);
        benchmark::DoNotOptimize(series.Items);
    }
    state.SetItemsProcessed(state.iterations() * points);
}

// The references in the same run: every append asking the heap for its block, as appends did
// before they grew by size class, and std::vector.
void BM_PushOneHeapCallEach(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    for (auto _ : state) {
        double* items = nullptr;
        for (int i = 0; i < points; ++i) {
            items = static_cast<double*>(
                ResizeHeapBlock(items, (i + 1) * sizeof(double), i * sizeof(double)));
            items[i] = i * 0.5;
        }
        // Passing the pointer to DoNotOptimize keeps the compiler from dropping the appends as
        // unused.
        benchmark::DoNotOptimize(items);
        ResizeHeapBlock(items, 0, points * sizeof(double));
    }
    state.SetItemsProcessed(state.iterations() * points);
}

void BM_PushStdVector(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<double> series;
        for (int i = 0; i < points; ++i)
            series.push_back(i * 0.5);
        benchmark::DoNotOptimize(series.data());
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
BENCHMARK(BM_PushOneHeapCallEach)->Apply(PointCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushStdVector)->Apply(PointCounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
