// Transactions through Gorrick to a bridge in another process and their replies back: the
// program's wait for each reply sleeping on the library's wake-up, against looking every
// millisecond as the realisation thread once did. Latency and this process's CPU per transaction.
#include "exchange/Gorrick.h"
#include "platform/ipc/MessageWindow.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace kalvoris;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The bridge: answers every queued transaction as its window message comes, until told to close.
int bridgeMain(const std::vector<std::string>& args) {
    // The bridge loads its own copy of the library and links the terminal handle, passed by the
    // parent as the first argument, to its message window.
    exchange::GorrickLibrary g;
    test::loadExchangeLibrary(g);
    const int terminal = std::atoi(args.at(0).c_str());
    ipc::MessageWindow w;
    // On failure this returns before printing "ready", so the parent's readLine sees something
    // else and the benchmark is skipped.
    if (!w.create() || g.SetTerminalHandle(terminal, w.handle()) != 1) {
        return 1;
    }
    // The flush is needed because the parent blocks reading this line from a pipe.
    std::printf("ready\n");
    std::fflush(stdout);
    ipc::WindowMessage m{};
    // Each wait is capped at 60 s; a timeout leaves the loop and the bridge exits with 2.
    while (w.waitReceive(m, 60000)) {
        if (m.message != exchange::WM_QUIK_COMMAND) {
            continue;
        }
        // A command message with wParam 1 ends the bridge with status 0.
        if (m.wParam == 1) {
            return 0;
        }
        int system = -1;
        int id = -1;
        char text[255];
        // Every queued command is drained per message, not just one, and each gets a reply
        // carrying its own id.
        while (g.TakeCommand(terminal, &system, &id, text) == 1) {
            g.SetReply(system, id, terminal, exchange::QUIK_REPLY_TRANSACTION, 3, 0, id, text, 0,
                       nullptr);
        }
    }
    return 2;
}

const bool childRoles = test::runChildRoles({{"bridge", bridgeMain}});

double ProcessCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Nearest rank with rounding: for 2000 values and p = 0.99, 0.99 × 1999 + 0.5 = 1979.51, giving
// index 1979.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Arg 0: looks every millisecond; 1: sleeps on WaitReply in 10 ms turns.
void BM_GorrickReply(benchmark::State& state) {
    const bool wakeUp = state.range(0) == 1;
    const int transactions = std::getenv("KALVORIS_BENCH_QUICK") != nullptr ? 20 : 2000;
    test::IpcTestNamespace ns(60000);
    exchange::GorrickLibrary g;
    test::loadExchangeLibrary(g);
    int terminal = -1;
    // SetRelation returns the system number and fills in the terminal handle; a negative system
    // means the link failed.
    const int system = g.SetRelation("/bench/quik", &terminal);
    test::ChildProcess bridge = test::ChildProcess::spawn("bridge", {std::to_string(terminal)});
    if (system < 0 || bridge.readLine() != "ready") {
        state.SkipWithError("rig not available");
        return;
    }
    std::vector<double> latencies;
    double cpuUs = 0;
    int id = 0;
    // With one iteration the loop runs once; the id keeps rising, so every transaction gets an id
    // of its own.
    for (auto _ : state) {
        const double cpuStart = ProcessCpuUs();
        for (int i = 0; i < transactions; ++i) {
            ++id;
            // Latency runs from just before the command is queued until GetReply succeeds, so it
            // includes the granularity of the chosen wait.
            const auto start = SteadyClock::now();
            g.SetCommand(system, terminal, id, "ACTION=NEW_ORDER;");
            exchange::TransReplyEntry reply{};
            while (g.GetReply(system, id, &reply) != 1) {
                if (wakeUp) {
                    // WaitReply returns after at most 10 ms, and the loop then checks GetReply
                    // again.
                    g.WaitReply(system, id, 10);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            latencies.push_back(
                std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count());
        }
        // This is CPU time for the whole process, bridge excluded, which the counter below divides
        // per transaction.
        cpuUs += ProcessCpuUs() - cpuStart;
    }
    g.DeleteRelation(system, terminal);
    bridge.wait();
    state.counters["transactions"] = static_cast<double>(latencies.size());
    state.counters["latency_p50_us"] = Percentile(latencies, 0.5);
    state.counters["latency_p99_us"] = Percentile(latencies, 0.99);
    state.counters["cpu_us_per_transaction"] = cpuUs / static_cast<double>(latencies.size());
}

BENCHMARK(BM_GorrickReply)
    ->ArgName("wake_up")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
