// The simulated QUIK terminal runs as its own process and pokes its five tables into a DDE
// server of this process; the blocks are decoded into the tables as the market-data thread does.
#include "core/marketdata/DDEUpdateThread.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TDdeExcel.h"
#include "core/series/SpreadPointWriter.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"

#include "support/ChildProcess.h"
#include "support/OwnerLoop.h"
#include "support/QuikLeg.h"
#include "support/SpawnedProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

using namespace kalvoris;

namespace {

// The same name is given to the DDE server and to the terminal's --service argument, so the
// terminal's pokes reach this process.
const char* const kServiceName = "Kalvoris";

// Each test gets its own IPC namespace, a temporary folder for the scenario and a provider whose
// tables receive the decoded blocks.
class QuikTerminalE2E : public ::testing::Test {
protected:
    kalvoris::test::IpcTestNamespace ns;
    TempFolder folder;
    OwnerLoop owner;
    TQuikDDEProvider provider;
    kalvoris::SharedLocks locks;
    // Counts the blocks ProcessBlock refused, summed over every Drain in a test.
    int dropped = 0;

    // The tables have to exist before Play, because OnPoke finds them by topic.
    void SetUp() override { CreateQuikTables(provider); }

    // Runs the terminal with the scenario while this thread serves DDE and applies the blocks;
    // gives the terminal's exit code.
    int Play(const std::string& scenario) {
        // The server lives only as long as Play and runs on the owner loop, so pokes are handled
        // only while this thread serves it.
        TDdeExcel dde(kServiceName, owner.Executor());
        // A poke whose topic names a table is queued on that table; any other topic is rejected
        // with no queue.
        dde.OnPoke = [this](const std::string& topic, TPokeAction& action, TIncomingQueue*& queue) {
            TQuikTable* table = provider.FindTable(topic);
            action = table ? paAccept : paReject;
            queue = table ? &table->Queue : nullptr;
        };
        kalvoris::test::SpawnedProgram terminal;
        EXPECT_TRUE(terminal.Start("quik-terminal", {"--scenario", folder.Write("s.txt", scenario),
                                                     "--service", kServiceName}));
        // -2 means the terminal has not exited yet. Wait runs on another thread because this
        // thread must keep serving DDE until the exit.
        std::atomic<int> code{-2};
        std::thread waiter([&] { code = terminal.Wait(30000); });
        // Each turn applies whatever has been queued so far, then stops once the exit code is
        // known or after 30000 ms.
        owner.ServeUntil(
            [&] {
                Drain();
                return code != -2;
            },
            30000);
        // One more short serve and drain picks up blocks that arrived just before the exit, so the
        // assertions see them.
        waiter.join();
        owner.Serve(10);
        Drain();
        return code;
    }

    // Applies the queued blocks table by table in arrival order, under the same DDETablesLock the
    // market-data thread uses.
    void Drain() {
        for (int i = 0; i < provider.Count(); ++i) {
            TQuikTable* table = provider.GetTable(i);
            int count;
            while (auto item = table->Queue.TakeFirst(count)) {
                if (!table->ProcessBlock(*item, locks.DDETablesLock))
                    ++dropped;
            }
        }
    }

    DynTable& T(QuikTableIndex i) { return provider.GetTable(i)->Table; }
};

// The last two raw lines are the malformed blocks the scenario comment describes, and both must be
// refused, hence dropped == 2.
TEST_F(QuikTerminalE2E, ExportedTablesAndLaterRowsReachTheTables) {
    int code = Play(R"(
date 15.12.2026
time 10:00:00
param SBER Sber 250.1 250.2 250.15 1
param GAZP Gazprom 160 160.05 160 0.5
spot SBER 250
futures SiZ6 -3
order 1001 SBER B 10 4 ACTIVE
order 1002 GAZP S 5 0 KILLED
export all
quote SBER 250.3 250.4 250.35
time 10:00:01
quote GAZP 160.1 160.15
order 1001 SBER B 10 0 FILLED
spot GAZP 30
# malformed: a header cut short at the header row, and a block far smaller than its range
raw Params R1C1:R3C6 10000400
raw Params R1C1:R99999C6 1000040001000100010008000000000000000000
)");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dropped, 2);

    DynTable& params = T(qtParams);
    // The later SBER quote overwrites row 0's columns 2 to 4 in place, while GAZP's column 5 keeps
    // the 0.5 from its param line.
    ASSERT_EQ(params.RowCount, 2);
    EXPECT_EQ(params.GetString(0, 0, "?"), "Sber");
    EXPECT_EQ(params.GetString(1, 0, "?"), "SBER");
    EXPECT_EQ(params.GetDouble(2, 0, 0), 250.3);
    EXPECT_EQ(params.GetDouble(3, 0, 0), 250.4);
    EXPECT_EQ(params.GetDouble(4, 0, 0), 250.35);
    EXPECT_EQ(params.GetString(1, 1, "?"), "GAZP");
    EXPECT_EQ(params.GetDouble(2, 1, 0), 160.1);
    EXPECT_EQ(params.GetDouble(5, 1, 0), 0.5);

    DynTable& changes = T(qtChanges);
    // The two quote lines after the export give one row each, and each row is stamped with the
    // clock time in force when it was written.
    ASSERT_EQ(changes.RowCount, 2);
    EXPECT_EQ(changes.GetString(0, 0, "?"), "10:00:00");
    EXPECT_EQ(changes.GetString(1, 0, "?"), "SBER");
    EXPECT_EQ(changes.GetString(2, 0, "?"), "15.12.2026");
    EXPECT_EQ(changes.GetDouble(3, 0, 0), 250.3);
    EXPECT_EQ(changes.GetString(0, 1, "?"), "10:00:01");
    EXPECT_EQ(changes.GetDouble(4, 1, 0), 160.15);

    DynTable& spot = T(qtSpot);
    ASSERT_EQ(spot.RowCount, 2);
    EXPECT_EQ(spot.GetString(1, 0, "?"), "SBER");
    EXPECT_EQ(spot.GetInt(2, 0, 0), 250);
    EXPECT_EQ(spot.GetInt(0, 1, 0), 2);
    EXPECT_EQ(spot.GetInt(2, 1, 0), 30);

    DynTable& futures = T(qtFutures);
    ASSERT_EQ(futures.RowCount, 1);
    EXPECT_EQ(futures.GetString(1, 0, "?"), "SiZ6");
    EXPECT_EQ(futures.GetInt(2, 0, 0), -3);

    DynTable& orders = T(qtOrders);
    // Order 1001 is updated in place to FILLED with balance 0, so only two rows remain.
    ASSERT_EQ(orders.RowCount, 2);
    EXPECT_EQ(orders.GetDouble(1, 0, 0), 1001.0);
    EXPECT_EQ(orders.GetString(3, 0, "?"), "B");
    EXPECT_EQ(orders.GetInt(4, 0, 0), 10);
    EXPECT_EQ(orders.GetInt(5, 0, -1), 0);
    EXPECT_EQ(orders.GetString(6, 0, "?"), "FILLED");
    EXPECT_EQ(orders.GetString(6, 1, "?"), "KILLED");
}

// The two quotes of 15.12 are gone after newday, leaving only the 10:00 quote of the next day.
TEST_F(QuikTerminalE2E, NewDayStartsTheChangesTableAfresh) {
    int code = Play(R"(
date 15.12.2026
time 18:00:00
param SBER Sber 250 251 250 1
export all
quote SBER 252 253
quote SBER 254 255
newday 16.12.2026
time 10:00:00
quote SBER 260 261
)");
    EXPECT_EQ(code, 0);
    DynTable& changes = T(qtChanges);
    ASSERT_EQ(changes.RowCount, 1);
    EXPECT_EQ(changes.GetString(2, 0, "?"), "16.12.2026");
    EXPECT_EQ(changes.GetDouble(3, 0, 0), 260.0);
}

// The handlers are bound to the provider, so each block Drain applies also updates the legs. In
// the expected values, spot 80 gives position 8, and order 1's fills go from 10-4=6 to 10-1=9. The
// base stays 5-6=-1. For SiZ6, the sell orders count negative: the filled order gives -2 and the
// open order gives -4.
TEST_F(QuikTerminalE2E, PositionsAndOrderVolumesReachTheLegs) {
    TradingStructure structure;
    kalvoris::PlainMainWindowServices services;
    TTimeSeriesSet series;
    TSerieFunctionSet functions;
    kalvoris::ProjectSettings settings;
    SpreadPointWriter points(series, functions, structure, settings);
    QuikTableHandlers handlers(structure, locks, series, settings, points);
    // Not started: this thread applies the blocks in its place.
    auto thread = kalvoris::WorkerThread::Create<DDEUpdateThread>(
        DDEUpdateContext{structure, points, provider, locks, settings, services, {}, nullptr});
    handlers.Bind(provider, *thread);
    TradeInstrument* sber = kalvoris::test::AddQuikLeg(structure, "SBER", 1, 10);
    TradeInstrument* si = kalvoris::test::AddQuikLeg(structure, "SiZ6", -1);
    int code = Play(R"(
spot SBER 50
futures SiZ6 -3
order 1 SBER B 10 4 ACTIVE
order 2 SiZ6 S 2 0 FILLED
export all
order 1 SBER B 10 1 KILLED
order 3 SiZ6 S 4 4 ACTIVE
spot SBER 80
)");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sber->Position, 8);
    EXPECT_EQ(sber->FilledVolume, 9); // the cancelled order keeps its filled part
    EXPECT_EQ(sber->ActiveVolume, 0);
    EXPECT_EQ(sber->BasePosition, 5 - 6); // the position follows the fills: the base stays
    EXPECT_EQ(si->Position, -3);
    EXPECT_EQ(si->FilledVolume, -2);
    EXPECT_EQ(si->ActiveVolume, -4);
}

// With no server and a short --connect-wait, the terminal gives up and exits with code 3.
TEST(QuikTerminal, ReportsAMissingServer) {
    kalvoris::test::IpcTestNamespace ns;
    TempFolder folder;
    kalvoris::test::SpawnedProgram terminal;
    ASSERT_TRUE(
        terminal.Start("quik-terminal", {"--scenario", folder.Write("s.txt", "export all\n"),
                                         "--connect-wait", "100"}));
    EXPECT_EQ(terminal.Wait(10000), 3);
}

// A terminal started for a program that never serves its tables (the user opened another
// project) still ends on SIGTERM, so whoever started it is not left waiting.
TEST(QuikTerminal, StopsWhileWaitingForItsServer) {
    kalvoris::test::IpcTestNamespace ns;
    TempFolder folder;
    kalvoris::test::SpawnedProgram terminal;
    ASSERT_TRUE(
        terminal.Start("quik-terminal", {"--scenario", folder.Write("s.txt", "export all\n"),
                                         "--connect-wait", "2000000000"}));
    // Signal only once its handler is in place; before that SIGTERM would kill it outright.
    const std::string status = "/proc/" + std::to_string(terminal.Pid()) + "/status";
    // Reads the hex SigCgt mask from /proc, where bit SIGTERM-1 is set once a handler is
    // installed; SIGTERM is 15, so that is bit 14.
    const auto caught = [&] {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
        return false;
    };
    // Polls for up to 2000 × 5 ms, about 10 s.
    for (int i = 0; i < 2000 && !caught(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(caught());
    terminal.Signal(SIGTERM);
    // Exit code 0 shows the handler ended the terminal rather than the default action killing it.
    EXPECT_EQ(terminal.Wait(10000), 0);
}

} // namespace
