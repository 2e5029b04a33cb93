/*
 * Measures how fast the moving average, exponential average and Bollinger band functions keep up
 * while spread points are appended one at a time. The helpers build a series set with a bid and an
 * offer series, each in its own group, and give each function an output group. The benchmark then
 * refills the axis, bid and offer from a fixed random walk and asks the functions to calculate
 * each new index as soon as its point is pushed.
 */
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TEMASerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace kalvoris;

namespace {

bool Quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}

// Each series gets its own group in the set, the same layout Attach gives each function's outputs.
TTimeSerie* AddGroupWithSerie(TTimeSeriesSet& set, const char* name) {
    auto* group = new TMultiTimeSerie(&set);
    auto* serie = new TTimeSerie(name);
    group->Series.Append(serie);
    set.Groups.Append(group);
    return serie;
}

// Input 0 of the function is bound to the source series and input 1 to the period; then every
// declared output gets a series named after it, and all of them share one new group.
void Attach(TSerieFunction* f, TTimeSeriesSet& set, TTimeSerie* source, int period) {
    f->DataSet = &set;
    f->Inputs.Items[0]->SourceRef = source;
    f->Inputs.Items[1]->Value = period;
    auto* group = new TMultiTimeSerie(&set);
    for (int k = 0; k < f->Outputs.Count; ++k) {
        auto* serie = new TTimeSerie(f->Outputs.Items[k]->Name);
        group->Series.Append(serie);
        f->Outputs.Items[k]->Serie = serie;
    }
    set.Groups.Append(group);
    f->OutputGroup = group;
}

// Appending spread points the way the market-data thread does: the axis, the spread bid and
// offer, then every indicator extended to the new index. Arguments: points, period.
void BM_AppendSpreadPointWithIndicators(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const int period = static_cast<int>(state.range(1));

    // Seed 1 gives every run the same walk: 100 plus normal steps with a standard deviation of
    // 0.05. The offer stays 0.02 above the bid.
    std::mt19937 random(1);
    std::normal_distribution<double> step(0.0, 0.05);
    std::vector<double> bids(static_cast<size_t>(points));
    double price = 100;
    for (double& bid : bids) {
        price += step(random);
        bid = price;
    }

    TTimeSeriesSet set;
    TTimeSerie* bid = AddGroupWithSerie(set, "Bid");
    TTimeSerie* offer = AddGroupWithSerie(set, "Offer");
    TSerieFunctionSet functions;
    for (TSerieFunction* f : {static_cast<TSerieFunction*>(new TMASerieFunction()),
                              static_cast<TSerieFunction*>(new TEMASerieFunction()),
                              static_cast<TSerieFunction*>(new TBBandSerieFunction())}) {
        Attach(f, set, bid, period);
        functions.Append(f);
    }

    for (auto _ : state) {
        // The set is emptied at the start of each iteration, so every iteration appends the same
        // points from index 0.
        set.Clear(false);
        for (int i = 0; i < points; ++i) {
            // The date moves on every 50,000 points. For example, i = 120000 gives date 20240103
            // and time 100000 + 20000 = 120000.
            set.Dates.Push(20240101 + i / 50000);
            set.Times.Push(100000 + i % 50000);
            bid->Data.Push(bids[i]);
            offer->Data.Push(bids[i] + 0.02);
            // Called once per point, straight after its push, so each call extends the indicators
            // by one index.
            functions.CalculateRange(i, false);
        }
        // Keeps the compiler from dropping the work by using output 1 of the third function, the
        // band.
        benchmark::DoNotOptimize(functions.Items[2]->Outputs.Items[1]->Serie->Data.Items);
    }
    state.SetItemsProcessed(state.iterations() * points);
    // An iteration-invariant rate multiplies the points by the iterations and divides by the
    // elapsed time.
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(points),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"points", "period"});
    // With the quick variable set, one small case runs; otherwise four cases run, each point count
    // with each period.
    if (Quick()) {
        bench->Args({1000, 20});
        return;
    }
    for (int points : {100000, 1000000}) {
        for (int period : {20, 200})
            bench->Args({points, period});
    }
}

BENCHMARK(BM_AppendSpreadPointWithIndicators)->Apply(Sizes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
