// Blocks a second from the simulated QUIK terminal (its own process) into the Params table, and
// the time from a poke leaving the terminal to its block being merged into the table (median and
// 99th percentile), at 1,000 and 10,000 blocks a second. The terminal stamps each block's "last"
// with the monotonic clock, which both processes share.
//
// StreamToScript: the same stream through the market-data thread and the table handlers of a
// two-leg spread: blocks a second turned into spread points, and for every block that changes a
// quote the time from its poke leaving the terminal to the first script pass that sees it (a pass
// woken once for several blocks counts each of them against its own stamp).
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TDdeExcel.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"

#include "core/marketdata/DDEUpdateThread.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/SharedLocks.h"
#include "support/QuikLeg.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

extern char** environ;

namespace {

double MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void StreamBlocks(benchmark::State& state) {
    const long rate = state.range(0);
    const bool quick = std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
    const long count = quick ? 200 : rate * 3;
    std::string ns = "bench" + std::to_string(getpid()) + "_" + std::to_string(rate);
    setenv("KALVORIS_IPC_NS", ns.c_str(), 1);
    std::string scenario = "/tmp/kalvoris-quikdde-" + ns + ".txt";
    std::ofstream(scenario) << "param SBER Sber 100 100.02 0 0.01\nparam GAZP Gazprom 100 100.02 0 "
                               "0.01\nexport Params\nstream SBER GAZP "
                            << count << " " << rate << "\n";

    for (auto _ : state) {
        TQuikDDEProvider provider;
        CreateQuikTables(provider);
        TQuikTable* params = provider.GetTable(qtParams);
        std::vector<double> latencies;
        latencies.reserve(static_cast<size_t>(count));
        std::mutex tablesLock;
        std::atomic<bool> done{false};
        double firstStamp = 0, lastMerge = 0;
        TDdeExcel dde("Kalvoris"); // handlers on the server's own thread: it only queues
        dde.OnPoke = [&](const std::string& topic, TPokeAction& action, TIncomingQueue*& queue) {
            TQuikTable* table = provider.FindTable(topic);
            action = table ? paAccept : paReject;
            queue = table ? &table->Queue : nullptr;
        };
        // The market-data thread's part: take blocks and merge them.
        std::thread consumer([&] {
            while (!done || params->Queue.Count() > 0) {
                int n;
                auto item = params->Queue.TakeFirst(n);
                if (!item) {
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                    continue;
                }
                if (!params->ProcessBlock(*item, tablesLock) || params->Table.RowCount < 2)
                    continue;
                double now = MonotonicMicros();
                auto* block = item->DataAs<TDdeQueItem>();
                int row = block->Item[1] - '2'; // R2.. or R3..: the row of the stamped block
                double stamp = params->Table.GetDouble(4, row, 0);
                if (stamp <= 0 || block->Item == "R1C1:R3C6")
                    continue;
                if (latencies.empty())
                    firstStamp = stamp;
                lastMerge = now;
                latencies.push_back(now - stamp);
            }
        });
        std::string program = std::string(KALVORIS_BIN_DIR) + "/quik-terminal";
        const char* argv[] = {program.c_str(), "--scenario", scenario.c_str(), nullptr};
        pid_t pid = -1;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn(&pid, program.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        waitpid(pid, &status, 0);
        done = true;
        consumer.join();
        // From the first stamped poke to the last merge: the stream's own pace.
        double seconds = (lastMerge - firstStamp) / 1e6;
        std::sort(latencies.begin(), latencies.end());
        auto pct = [&](double p) {
            return latencies.empty() ? 0.0
                                     : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
        };
        state.counters["blocks"] = static_cast<double>(latencies.size());
        state.counters["blocks_per_s"] =
            seconds > 0 ? static_cast<double>(latencies.size()) / seconds : 0.0;
        state.counters["latency_p50_us"] = pct(0.5);
        state.counters["latency_p99_us"] = pct(0.99);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the terminal failed");
    }
    unlink(scenario.c_str());
}

BENCHMARK(StreamBlocks)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The simulated terminal streaming count blocks at rate a second into this process.
struct TerminalRun {
    std::string scenario;
    pid_t pid = -1;

    TerminalRun(long rate, long count) {
        std::string ns = "bench" + std::to_string(getpid()) + "_s" + std::to_string(rate);
        setenv("KALVORIS_IPC_NS", ns.c_str(), 1);
        scenario = "/tmp/kalvoris-quikdde-" + ns + ".txt";
        std::ofstream(scenario) << "param SBER Sber 100 100.02 0 0.01\nparam GAZP Gazprom 100 "
                                   "100.02 0 0.01\nexport Params\nstream SBER GAZP "
                                << count << " " << rate << "\n";
    }
    void Start() {
        std::string program = std::string(KALVORIS_BIN_DIR) + "/quik-terminal";
        const char* argv[] = {program.c_str(), "--scenario", scenario.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn(&pid, program.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
    }
    bool Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~TerminalRun() { unlink(scenario.c_str()); }
};

// The stamps of the blocks that change a leg's quote, in the order the market-data thread merged
// them: written by that thread alone, read by the script thread up to the published count.
class StampLog {
public:
    explicit StampLog(size_t capacity) : stamps_(capacity) {}
    void Add(double stamp) {
        size_t n = count_.load(std::memory_order_relaxed);
        if (n == stamps_.size())
            return;
        stamps_[n] = stamp;
        count_.store(n + 1, std::memory_order_release);
    }
    size_t Count() const { return count_.load(std::memory_order_acquire); }
    double operator[](size_t i) const { return stamps_[i]; }

private:
    std::vector<double> stamps_;
    std::atomic<size_t> count_{0};
};

// The host's services without their record of every call: nothing here reads it, and three
// lines a block would grow through the whole run.
class QuietServices : public kalvoris::PlainMainWindowServices {
public:
    void UpdateTradePanel() override {}
    void ShowQueueLength(int, int) override {}
    void ShowLastQuoteTime(int) override {}
};

void StreamToScript(benchmark::State& state) {
    const long rate = state.range(0);
    const bool quick = std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
    const long count = quick ? 200 : rate * 3;
    TerminalRun run(rate, count);

    for (auto _ : state) {
        QuietServices services;
        kalvoris::Engine engine(services, {.ProgramFolder = KALVORIS_BIN_DIR});
        TradingStructure& structure = engine.Structure();
        kalvoris::SharedLocks& locks = engine.Locks();
        TradeInstrument* legs[2] = {kalvoris::test::AddQuikLeg(structure, "SBER", 1),
                                    kalvoris::test::AddQuikLeg(structure, "GAZP", -1)};
        // The whole day is the session, so the run does not depend on the hour it is made at:
        // outside the session the quotes make no points and wake no script.
        engine.Settings().SessionOpenTime = 0;
        engine.Settings().SessionCloseTime = 240000;
        engine.Start();
        engine.MarketData()->InSession = true;
        TTimeSeriesSet& series = engine.Series();
        series.TimeFrame = 0;

        std::string error;
        if (!engine.StartQuik(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Every block that changes a leg's quote is logged before the handler applies it, so
        // a script pass that sees a leg's stamp finds that block and the ones before it logged.
        StampLog log(static_cast<size_t>(count));
        TQuikTable* params = engine.QuikProvider().GetTable(qtParams);
        params->OnUpdate = [&log, legs, apply = params->OnUpdate](TQuikTable& table) {
            // Runs on the market-data thread, the only writer of the cells and the quotes.
            const DynTable& cells = table.Table;
            int newest = -1;
            for (int r = 0; r < cells.RowCount; ++r) {
                if (newest < 0 || cells.GetDouble(4, r, 0) > cells.GetDouble(4, newest, 0))
                    newest = r;
            }
            if (newest >= 0 && cells.GetDouble(4, newest, 0) > 0) {
                for (TradeInstrument* leg : legs) {
                    if (leg->SecCode == cells.GetString(1, newest, "") &&
                        (leg->Bid != cells.GetDouble(2, newest, 0) ||
                         leg->Offer != cells.GetDouble(3, newest, 0)))
                        log.Add(cells.GetDouble(4, newest, 0));
                }
            }
            apply(table);
        };

        // The script thread: woken by the event, it reads the legs' stamps; every logged block
        // up to the newest stamp it sees is measured against this pass, the first that saw it.
        std::vector<double> latencies;
        latencies.reserve(static_cast<size_t>(count));
        std::atomic<bool> stop{false};
        std::atomic<size_t> seen{0};
        int passes = 0;
        double firstStamp = 0, lastWake = 0;
        std::thread script([&] {
            size_t next = 0;
            while (!stop) {
                if (locks.ScriptEvent.WaitFor(50) != kalvoris::WaitResult::Signaled)
                    continue;
                locks.ScriptEvent.Reset();
                double now = MonotonicMicros();
                double stamp = 0;
                for (TradeInstrument* leg : legs) {
                    leg->Lock();
                    stamp = std::max(stamp, leg->Last);
                    leg->Unlock();
                }
                ++passes;
                const size_t logged = log.Count();
                if (next < logged && log[next] <= stamp)
                    lastWake = now;
                for (; next < logged && log[next] <= stamp; ++next) {
                    if (latencies.empty())
                        firstStamp = log[next];
                    latencies.push_back(now - log[next]);
                }
                seen = next;
            }
        });
        // The export's point, then one for every block but the first two, which repeat it.
        const int expected = static_cast<int>(count) - 1;
        int points = 0;
        run.Start();
        if (!run.Wait())
            state.SkipWithError("the terminal failed");
        double deadline = MonotonicMicros() + 60e6;
        while ((points < expected || seen < log.Count()) && MonotonicMicros() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<kalvoris::CriticalSection> lock(locks.SeriesLock);
            points = series.Dates.Count;
        }
        engine.ShutDown();
        stop = true;
        script.join();
        std::sort(latencies.begin(), latencies.end());
        auto pct = [&](double p) {
            return latencies.empty() ? 0.0
                                     : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
        };
        double seconds = (lastWake - firstStamp) / 1e6;
        state.counters["points"] = points;
        state.counters["blocks"] = static_cast<double>(latencies.size());
        state.counters["wakeups"] = passes;
        state.counters["points_per_s"] = seconds > 0 ? (points - 1) / seconds : 0.0;
        state.counters["latency_p50_us"] = pct(0.5);
        state.counters["latency_p99_us"] = pct(0.99);
        state.counters["latency_max_us"] = latencies.empty() ? 0.0 : latencies.back();
        if (points < expected)
            state.SkipWithError("points missing");
        else if (static_cast<long>(latencies.size()) != count - 2)
            state.SkipWithError("blocks the script never saw");
    }
}

BENCHMARK(StreamToScript)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
