// Round trips of a QUIK order: from SetSpreadPosition to the transaction text reaching the
// simulated terminal, and to the confirmed fill coming back, through Gorrick, the Ambrel program
// and the transaction library. The terminal's transaction server runs in this process so both
// moments are read on one clock; its order list reaches the Orders table directly.
#include "core/DynTable.h"
#include "core/PlainMainWindowServices.h"
#include "core/PositionDispatch.h"
#include "core/SharedLocks.h"
#include "core/TradeInstrument.h"
#include "core/TradingStructure.h"
#include "exchange/Gorrick.h"
#include "peers/trans2quik/QuikOrdersTableFeed.h"
#include "peers/trans2quik/QuikTransactionServer.h"
#include "platform/MainThreadDispatcher.h"
#include "platform/WorkerThread.h"
#include "platform/ipc/MessageWindow.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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

void BM_OrderRoundTrip(benchmark::State& state) {
    const bool quick = std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
    const int trips = quick ? 20 : 1000;
    const std::string ns = "bench-orders-" + std::to_string(getpid());
    setenv("KALVORIS_IPC_NS", ns.c_str(), 1);
    const std::string bin = KALVORIS_BIN_DIR;
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("bench-quik-" + std::to_string(getpid())))
            .string();

    std::string error;
    trans2quik::QuikTransactionServer server(folder);
    exchange::GorrickLibrary gorrick;
    ipc::MessageWindow window;
    if (!trans2quik::QuikTransactionServer::PrepareFolder(folder, bin + "/libtrans2quik.so",
                                                          error) ||
        !server.Start(error) || !gorrick.load(bin + "/libgorrick.so") || !window.create() ||
        access((bin + "/ambrel").c_str(), X_OK) != 0) {
        state.SkipWithError(("rig not available: " + error).c_str());
        return;
    }
    int terminal = -1;
    const int system = gorrick.SetRelation(folder.c_str(), &terminal);
    gorrick.SetHandle(system, window.handle());
    const std::string ambrelPath = bin + "/ambrel";
    const std::string argument = std::to_string(terminal) + "," + folder;
    char* argv[] = {const_cast<char*>(ambrelPath.c_str()), const_cast<char*>(argument.c_str()),
                    nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pid_t ambrel = -1;
    posix_spawn(&ambrel, ambrelPath.c_str(), nullptr, nullptr, argv, environ);
    // Ambrel is ready once it reports its connection to the terminal.
    bool connected = false;
    for (const auto until = SteadyClock::now() + std::chrono::seconds(20);
         !connected && SteadyClock::now() < until;) {
        exchange::TransReplyEntry reply{};
        if (gorrick.GetReply(system, 0, &reply) == 1) {
            connected =
                reply.status == exchange::QUIK_REPLY_CONNECTION_STATUS && reply.result == 10;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    SharedLocks locks;
    DynTable orders;
    trans2quik::QuikOrdersTableFeed::MakeColumns(orders);
    TradingStructure structure;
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
    trans2quik::QuikOrdersTableFeed feed(folder, orders, locks.DDETablesLock, structure);
    server.SetOrdersChanged([&] { feed.Apply(server.Book().Orders()); });
    std::atomic<SteadyClock::rep> arrived{0};
    server.SetTransactionReceived([&] {
        SteadyClock::rep expected = 0;
        arrived.compare_exchange_strong(expected, SteadyClock::now().time_since_epoch().count());
    });

    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher scopedDispatcher(dispatcher);
    PlainMainWindowServices services(&dispatcher);
    PositionDispatch::Context ctx;
    ctx.Structure = &structure;
    ctx.Services = &services;
    ctx.SignalLock = &locks.SignalLock;
    ctx.DDETablesLock = &locks.DDETablesLock;
    ctx.OrdersTable = &orders;
    ctx.Entries.GorrickSetCommand = gorrick.SetCommand;
    ctx.Entries.GorrickGetReply = gorrick.GetReply;
    ctx.Dispatcher = &dispatcher;
    PositionDispatch dispatch(ctx);
    dispatch.QuikSystem = system;
    dispatch.QuikTerminal = terminal;

    std::vector<double> toTerminal;
    std::vector<double> toFill;
    bool failed = !connected;
    for (auto _ : state) {
        for (int i = 0; i < trips && !failed; ++i) {
            services.ClearCalls();
            arrived = 0;
            const auto start = SteadyClock::now();
            dispatch.SignalBusy = 1;
            dispatch.SetSpreadPosition(i % 2 == 0 ? 1 : 0);
            while (dispatch.SignalBusy != 0) {
                dispatcher.WaitAndServe(1);
            }
            const auto end = SteadyClock::now();
            WorkerThread::ReapFinished();
            if (leg->PositionLots() != (i % 2 == 0 ? 1 : 0) || arrived == 0) {
                failed = true;
                break;
            }
            const auto at = SteadyClock::time_point(SteadyClock::duration(arrived.load()));
            toTerminal.push_back(std::chrono::duration<double, std::micro>(at - start).count());
            toFill.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    WorkerThread::ShutdownAll();
    gorrick.DeleteRelation(system, terminal);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(ambrel, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(ambrel, SIGKILL);
    waitpid(ambrel, &status, 0);
    server.Stop();
    std::filesystem::remove_all(folder);
    if (failed) {
        state.SkipWithError("a round trip failed");
        return;
    }
    state.counters["trips"] = static_cast<double>(toFill.size());
    state.counters["to_terminal_p50_us"] = Percentile(toTerminal, 0.5);
    state.counters["to_terminal_p99_us"] = Percentile(toTerminal, 0.99);
    state.counters["to_fill_p50_us"] = Percentile(toFill, 0.5);
    state.counters["to_fill_p99_us"] = Percentile(toFill, 0.99);
}

BENCHMARK(BM_OrderRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
