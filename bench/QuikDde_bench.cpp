// Blocks a second from the simulated QUIK terminal (its own process) into the Params table, and
// the time from a poke leaving the terminal to its block being merged into the table (median and
// 99th percentile), at 1,000 and 10,000 blocks a second. The terminal stamps each block's "last"
// with the monotonic clock, which both processes share.
#include "core/QuikTables.h"
#include "core/TDdeExcel.h"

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
        TDdeExcel dde; // handlers on the server's own thread: it only queues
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

} // namespace

BENCHMARK_MAIN();
