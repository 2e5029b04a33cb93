// Round trips of a QUIK order: from SetSpreadPosition to the transaction text reaching the
// simulated terminal, and to the confirmed fill coming back by its Orders table, through Gorrick,
// the Ambrel program, the transaction library and the quik-terminal program, whose table is poked
// by DDE into this process and applied by the market-data thread. The terminal stamps each
// arrival with the monotonic clock, which this process reads too.
#include "core/execution/PositionDispatch.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/WorkerThread.h"
#include "support/ChildProcess.h"
#include "support/QuikBroadcast.h"
#include "support/SpawnedProgram.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kalvoris;
using SteadyClock = std::chrono::steady_clock;

namespace {

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double ProcessCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// CPU time of another process of this user so far (its user and system ticks), or -1.
double OtherProcessCpuUs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) {
            ticks += std::strtod(field.c_str(), nullptr);
        }
    }
    return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The arrival stamp the terminal prints ("transaction MICROS"), on this process's steady clock.
bool ArrivalOf(const std::string& line, SteadyClock::time_point& at) {
    const std::string prefix = "transaction ";
    if (line.rfind(prefix, 0) != 0) {
        return false;
    }
    const double micros = std::strtod(line.c_str() + prefix.size(), nullptr);
    at = SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double, std::micro>(micros)));
    return true;
}

void BM_OrderRoundTrip(benchmark::State& state) {
    const bool quick = std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
    const int trips = quick ? 20 : 1000;
    test::IpcTestNamespace ns(60000);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto base =
        std::filesystem::temp_directory_path() / ("bench-orders-" + std::to_string(getpid()));
    const std::string folder = (base / "quik").string();
    const std::string scenario = (base / "scenario.txt").string();
    std::filesystem::create_directories(base);
    std::ofstream(scenario) << "export Orders\nserve\n";

    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher scopedDispatcher(dispatcher);
    PlainMainWindowServices services(&dispatcher);
    ipc::MessageWindow window;
    const bool windowCreated = window.create();
    Engine engine(services, {.ProgramFolder = KALVORIS_BIN_DIR, .Window = window.handle()});
    TradingStructure& structure = engine.Structure();
    structure.ClientCode = "CL1";
    structure.MicexAccount = "L01";
    auto* leg = new TradeInstrument();
    leg->SecCode = "SBER";
    leg->ClassCode = "TQBR";
    leg->SpredSide = -1;
    leg->Bid = 250.0;
    leg->Offer = 250.1;
    structure.Instruments.Push(leg);
    structure.ShortLegs.Push(leg);

    test::SpawnedProgram terminal;
    TerminalConnections& connections = engine.Connections();
    engine.Settings().QuikPath = folder;
    auto connectQuik = [&] {
        connections.Connect(TerminalQuik);
        return connections.Connected(TerminalQuik);
    };
    std::string error;
    engine.Start();
    if (!test::SpawnedProgram::Built("ambrel") || !windowCreated || !engine.StartQuik(error) ||
        !engine.Gorrick().isLoaded() ||
        !terminal.Start("quik-terminal",
                        {"--scenario", scenario, "--quik-folder", folder, "--print-arrivals"}) ||
        terminal.ReadLine() != "ready" || !connectQuik() ||
        !test::WaitForQuikBroadcast(engine.Gorrick(), connections.QuikSystem(),
                                    exchange::QUIK_REPLY_CONNECTION_STATUS, 10)) {
        state.SkipWithError(("rig not available: " + error).c_str());
        return;
    }

    PositionDispatch& dispatch = *engine.Orders();

    std::vector<double> toTerminal;
    std::vector<double> toFill;
    std::string failure;
    // This process's CPU over the trips: the realisation thread's waits for the reply and the
    // fill, and the market-data thread applying the Orders table (the loop below adds its own).
    const double cpuStart = ProcessCpuUs();
    const double terminalCpuStart = OtherProcessCpuUs(terminal.Pid());
    for (auto _ : state) {
        for (int i = 0; i < trips && failure.empty(); ++i) {
            const int target = i % 2 == 0 ? 1 : 0;
            services.ClearCalls();
            const auto start = SteadyClock::now();
            dispatch.SignalBusy = 1;
            dispatch.SetSpreadPosition(target);
            const auto deadline = start + std::chrono::seconds(30);
            while (dispatch.SignalBusy != 0 && SteadyClock::now() < deadline) {
                dispatcher.WaitAndServe(1);
            }
            // The fill counts once the market-data thread has applied it to the leg.
            while (leg->PositionLots() != target && SteadyClock::now() < deadline) {
                dispatcher.WaitAndServe(1);
            }
            const auto end = SteadyClock::now();
            WorkerThread::ReapFinished();
            SteadyClock::time_point at;
            if (dispatch.SignalBusy != 0 || leg->PositionLots() != target ||
                !ArrivalOf(terminal.ReadLine(5000), at)) {
                failure = "round trip " + std::to_string(i) + " failed";
                break;
            }
            toTerminal.push_back(std::chrono::duration<double, std::micro>(at - start).count());
            toFill.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    const double cpuUs = ProcessCpuUs() - cpuStart;
    const double terminalCpuUs = OtherProcessCpuUs(terminal.Pid()) - terminalCpuStart;
    WorkerThread::ShutdownAll();
    terminal.Stop();
    engine.ShutDown();
    std::filesystem::remove_all(base);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["trips"] = static_cast<double>(toFill.size());
    state.counters["to_terminal_p50_us"] = Percentile(toTerminal, 0.5);
    state.counters["to_terminal_p99_us"] = Percentile(toTerminal, 0.99);
    state.counters["to_fill_p50_us"] = Percentile(toFill, 0.5);
    state.counters["to_fill_p99_us"] = Percentile(toFill, 0.99);
    state.counters["cpu_us_per_trip"] = cpuUs / static_cast<double>(toFill.size());
    state.counters["terminal_cpu_us_per_trip"] = terminalCpuUs / static_cast<double>(toFill.size());
}

BENCHMARK(BM_OrderRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
