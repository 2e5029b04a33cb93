// A trading day of quotes through the program's QUIK path, for memory: the simulated QUIK
// terminal (its own process) exports Params and Changes and then streams a million quotes of a
// two-leg spread, each one a Params row and a new Changes row, into an engine set up as the demo
// project is (both legs collecting their history, a moving average on the spread, Params the
// history source, every quote a point). Reported: the resident memory the day added at its peak
// and at its end, against the bytes the kept points need (the point axis, the spread, the legs'
// history and the indicator, eight bytes a value), and what that makes per kept point and per
// minute at 200 quotes a second.
#include "bench/ProcessStatus.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/series/InstrumentSeries.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "engine/Engine.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "support/QuikLeg.h"
#include "support/SeriesTestKit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kalvoris;

extern char** environ;

namespace {

using kalvoris::bench::StatusKb;

// The main window of a headless run: the refreshes a quote asks for cost nothing and are not
// recorded, as the program's own window keeps no record of them.
class QuietWindow : public PlainMainWindowServices {
public:
    using PlainMainWindowServices::PlainMainWindowServices;
    void UpdateTradePanel() override {}
    void ShowQueueLength(int, int) override {}
    void ShowLastQuoteTime(int) override {}
    void RefreshChart() override {}
};

// Sets the peak resident memory back to the current one.
bool ResetPeak() {
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    const bool reset = clear && std::fputs("5", clear) >= 0;
    if (clear)
        std::fclose(clear);
    return reset;
}

// The bytes the series' values take: every point of the axis (date and time) and of each series.
double KeptBytes(const TTimeSeriesSet& set) {
    double bytes = 2.0 * set.Dates.Count * sizeof(double);
    for (int g = 0; g < set.Groups.Count; ++g) {
        const TMultiTimeSerie* group = set.Groups.Items[g];
        for (int i = 0; i < group->Series.Count; ++i)
            bytes += static_cast<double>(group->Series.Items[i]->Data.Count) * sizeof(double);
    }
    return bytes;
}

void QuoteDay(benchmark::State& state) {
    const long quotes = state.range(0);
    const long rate = state.range(1);
    const std::string ns = "benchday" + std::to_string(getpid());
    setenv("KALVORIS_IPC_NS", ns.c_str(), 1);
    const std::string scenario = "/tmp/kalvoris-quikday-" + ns + ".txt";
    std::ofstream(scenario) << "param SBER Sber 100 100.02 0 0.01\n"
                               "param SBERP Sber-p 100 100.02 0 0.01\n"
                               "export all\n"
                               "stream SBER SBERP "
                            << quotes << " " << rate << "\n";

    for (auto _ : state) {
        MainThreadDispatcher mainThread;
        ScopedMainDispatcher asMain(mainThread);
        QuietWindow window(&mainThread);
        Engine engine(window, {.ProgramFolder = KALVORIS_BIN_DIR});
        TradingStructure& structure = engine.Structure();
        TTimeSeriesSet& series = engine.Series();
        engine.Settings().SessionOpenTime = 0;
        engine.Settings().SessionCloseTime = 240000;
        engine.Start();
        // After the spread's own groups, which the start makes.
        for (auto [code, side] : {std::pair{"SBER", -1}, std::pair{"SBERP", 1}}) {
            TradeInstrument* leg = test::AddQuikLeg(structure, code, side);
            leg->CollectData = 1;
            CreateInstrumentSeries(series, leg);
        }
        series.TimeFrame = 0;
        auto* average = new TMASerieFunction;
        engine.ChartFunctions().Append(average);
        AttachOutputs(*average, series);
        SetSource(*average, 0, series.BidSerie());
        average->Inputs.Items[1]->Value = 40;

        std::string error;
        if (!engine.StartQuik(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const long before = StatusKb("VmRSS");
        if (before < 0 || !ResetPeak()) {
            state.SkipWithError("peak memory cannot be reset here");
            break;
        }
        const std::string program = std::string(KALVORIS_BIN_DIR) + "/quik-terminal";
        const char* argv[] = {program.c_str(), "--scenario", scenario.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        posix_spawn(&pid, program.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        // The main thread serves the window's calls while the terminal streams.
        while (waitpid(pid, &status, WNOHANG) == 0)
            mainThread.WaitAndServe(5);
        // Until the market-data thread has taken every block: the queues empty for a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int idle = 0;
        while (idle < 20 && std::chrono::steady_clock::now() < deadline) {
            int queued = 0;
            for (int t = 0; t < engine.QuikProvider().Count(); ++t)
                queued += engine.QuikProvider().GetTable(t)->Queue.Count();
            idle = queued == 0 ? idle + 1 : 0;
            mainThread.WaitAndServe(5);
        }
        const long peak = StatusKb("VmHWM");
        const long after = StatusKb("VmRSS");
        double kept = 0;
        int points = 0;
        {
            std::lock_guard<CriticalSection> lock(engine.Locks().SeriesLock);
            kept = KeptBytes(series);
            points = series.Dates.Count;
        }
        engine.ShutDown();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the terminal failed");
            break;
        }
        if (points < quotes / 2) {
            state.SkipWithError("quotes missing");
            break;
        }
        const double peakBytes = (peak - before) * 1024.0;
        const double grownBytes = (after - before) * 1024.0;
        state.counters["quotes"] = static_cast<double>(quotes);
        state.counters["points"] = points;
        state.counters["kept_MB"] = kept / (1024.0 * 1024.0);
        state.counters["peak_MB"] = peakBytes / (1024.0 * 1024.0);
        state.counters["end_MB"] = grownBytes / (1024.0 * 1024.0);
        state.counters["peak_per_kept"] = peakBytes / kept;
        state.counters["bytes_per_point"] = peakBytes / points;
        // 200 quotes a second are 12,000 points a minute.
        state.counters["MB_per_min_at_200"] = peakBytes / points * 12000 / (1024.0 * 1024.0);
    }
    unlink(scenario.c_str());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool quick = std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
    // Quotes of the day and quotes a second.
    benchmark::RegisterBenchmark("QuoteDay", QuoteDay)
        ->Args({quick ? 20000 : 1000000, 10000})
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
