// The strategy tester over a recorded series: one Step and one pass of the strategy script per
// point, as the script thread runs a test. Items per second are points per second.
#include "script/TCInterp.h"
#include "script/TSystemTester.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace kalvoris;

namespace {

// The leg type BasicSystemTester is instantiated with here.
struct BenchLeg {
    int SpredSide = 1;
    double MinSharesCountStep = 1;
    TMultiTimeSerie* Series = nullptr;
};

using Tester = BasicSystemTester<BenchLeg>;

// Any value of KALVORIS_BENCH_QUICK, even an empty one, picks the short run of 2000 points instead
// of 1000000.
int pointCount() {
    return std::getenv("KALVORIS_BENCH_QUICK") ? 2000 : 1000000;
}

// The interpreter benchmark's strategy, trading on its thresholds: value(k) is the spread bid
// k points back.
const char* const Strategy = "var high, low, passes;\r\n"
                             "main() {\r\n"
                             "  var i, v, sum;\r\n"
                             "  sum = 0;\r\n"
                             "  for (i = 0; i < 20; i = i + 1) {\r\n"
                             "    v = value(i);\r\n"
                             "    sum = sum + v;\r\n"
                             "    if (v > 100.9) { high = high + 1; }\r\n"
                             "    if (v < 99.1) { low = low + 1; }\r\n"
                             "  }\r\n"
                             "  if (sum > 2002) { buy(1); }\r\n"
                             "  if (sum < 1998) { sell(1); }\r\n"
                             "  passes = passes + 1;\r\n"
                             "}\r\n";

// Owns the series, tester and interpreter the builtins work on. Each builtin entry stores `this`,
// and the interpreter holds a pointer into `table`, so a Host must stay where it was built and
// must not be copied.
struct Host {
    TTimeSeriesSet set;
    Tester tester;
    TCInterp interp;
    // Value-initialised, so entries not filled in the constructor stay zeroed.
    BuiltinFunctionTable table{};

    explicit Host(int points) {
        auto* bidGroup = new TMultiTimeSerie(&set);
        auto* offerGroup = new TMultiTimeSerie(&set);
        set.Groups.Push(bidGroup);
        set.Groups.Push(offerGroup);
        bidGroup->Series.Push(new TTimeSerie("Bid"));
        offerGroup->Series.Push(new TTimeSerie("Offer"));
        TTimeSerie* bid = bidGroup->Series.Items[0];
        TTimeSerie* offer = offerGroup->Series.Items[0];
        std::uint32_t seed = 777;
        double price = 100;
        for (int i = 0; i < points; ++i) {
            // A linear congruential step. Bits 8 and up, taken mod 201 and less 100, give a move
            // of -0.100 to +0.100. The next line pulls 1% of the distance back to 100: from 101
            // the price goes to 100.99. This keeps the bid around the script's 99.1 and 100.9
            // thresholds.
            seed = seed * 1664525u + 1013904223u;
            price += (static_cast<int>((seed >> 8) % 201) - 100) / 1000.0;
            price += (100 - price) * 0.01;
            // Times are HHMMSS within a day of 86400 points, and the date number grows by one each
            // day: i = 3725 gives 10205.
            int second = i % 86400;
            set.Dates.Push(20240101 + i / 86400);
            set.Times.Push((second / 3600) * 10000 + (second / 60 % 60) * 100 + second % 60);
            bid->Data.Push(price);
            // The offer is always the bid plus a fixed 0.02.
            offer->Data.Push(price + 0.02);
        }
        tester.Series = &set;
        tester.Commission = 0.01;
        interp.AddGlobal("null", Variant::null());
        table[0] = {"value", &Host::value, this};
        table[1] = {"buy", &Host::buy, this};
        table[2] = {"sell", &Host::sell, this};
        interp.BuiltinTable = table.data();
        interp.SetProgram(Strategy);
    }

    // Reads only the first argument of the builtin being called, between OpenArguments and
    // CloseArguments.
    Variant readOne() {
        Variant v;
        interp.OpenArguments();
        interp.NextArgument(v);
        interp.CloseArguments();
        return v;
    }
    // Looks k points back from the tester's current index in the first group's first series, the
    // bid. At index 3, value(5) gives at = -2, so the script gets null. A missing value at a valid
    // index also becomes null.
    static void value(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        int k = host.readOne().toInteger();
        int at = host.tester.CurrentIndex - k;
        double bid =
            at >= 0 ? host.set.Groups.Items[0]->Series.Items[0]->ValueAt(at) : MissingValue;
        result = bid == MissingValue ? Variant::null() : Variant::fromReal(bid);
    }
    // Trades the quantity in the first argument, and the script gets 0 back.
    static void buy(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        host.tester.Buy(host.readOne().toInteger());
        result = Variant::fromInteger(0);
    }
    static void sell(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        host.tester.Sell(host.readOne().toInteger());
        result = Variant::fromInteger(0);
    }
};

// Each pass starts a test, then runs one Step and one script run per point. Any Run result other
// than 1 stops the benchmark with an error. ChangePosition(0) after the loop brings the position
// back to zero.
void BM_TesterPointsWithStrategy(benchmark::State& state) {
    const int points = pointCount();
    Host host(points);
    for (auto _ : state) {
        host.tester.StartTest(5);
        // With 2000 points the script runs 1999 times per pass, yet items are counted as 2000.
        for (int c = 0; c < points - 1; ++c) {
            host.tester.Step();
            if (host.interp.Run() != 1) {
                state.SkipWithError("script failed");
                return;
            }
        }
        host.tester.ChangePosition(0);
    }
    state.SetItemsProcessed(state.iterations() * points);
    // The counters hold the tester's state after the last pass.
    state.counters["trades"] = host.tester.Trades.Count;
    state.counters["balance"] = host.tester.Balance;
}
// A single pass, reported in milliseconds.
BENCHMARK(BM_TesterPointsWithStrategy)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
