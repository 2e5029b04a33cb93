// The demo of the first run end to end: set up by the demo script, fed and served by the simulated
// QUIK terminal with its random walk, traded by the demo strategy through Ambrel, closed, and
// started again on what the first run saved.
#include "core/execution/PositionDispatch.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "engine/TerminalConnections.h"
#include "platform/thread/WorkerThread.h"
#include "script/ScriptThread.h"
#include "support/CommandsTestKit.h"
#include "support/QuikBroadcast.h"
#include "support/SpawnedProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace kalvoris;
using kalvoris::test::CommandsProgram;
using WallClock = std::chrono::steady_clock;

namespace {

// Serves the main thread's calls until the condition holds or the time is up.
bool ServeUntil(CommandsProgram& program, const std::function<bool()>& condition,
                int timeoutMs = 60000) {
    const auto deadline = WallClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (WallClock::now() >= deadline)
            return condition();
        program.dispatcher.WaitAndServe(5);
    }
    return true;
}

int Points(Engine& engine) {
    std::lock_guard series(engine.Locks().SeriesLock);
    return engine.Series().Dates.Count;
}

double Ms(WallClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

TEST(ProgramDemo, TradesOnTheRandomWalkSavesEverythingAndStartsAgainWhereItStopped) {
    if (!test::GuiProgramsBuilt)
        GTEST_SKIP() << "Ambrel is a window program";
    TempFolder folder;
    const std::string setUp =
        "bash '" KALVORIS_SOURCE_DIR "/scripts/demo.sh' set-up '" + folder.Path() + "' > /dev/null";
    ASSERT_EQ(std::system(setUp.c_str()), 0);
    const std::string demo = folder.File("Demo");
    // A faster feed, and a band of 0, so the strategy trades as soon as its average stands.
    TempFolder::Replace(demo + "/quik-walk.txt", "walk SBER 300 SBERP 298 4",
                        "walk SBER 300 SBERP 298 100 7");
    TempFolder::Replace(demo + "/Demo.ini", "Value=0.15", "Value=0");

    std::vector<std::string> firstLog;
    int savedPoints = 0;
    int pointsBeforeClose = 0;
    {
        CommandsProgram program(KALVORIS_BIN_DIR, folder.Path());
        Engine& engine = *program.engine;
        test::SpawnedProgram terminal;
        ASSERT_TRUE(
            terminal.Start("quik-terminal", {"--service", "KalvorisDemo", "--connect-wait", "60000",
                                             "--quik-folder", demo + "/QUIK", "--print-arrivals",
                                             "--scenario", demo + "/quik-walk.txt"}));
        const auto started = WallClock::now();
        program.commands->StartUp();
        ASSERT_NE(engine.Orders(), nullptr);
        PositionDispatch& dispatch = *engine.Orders();
        // However the test ends, the order threads end before the dispatch they report to.
        struct JoinWorkers {
            ~JoinWorkers() { WorkerThread::ShutdownAll(); }
        } joinWorkers;
        EXPECT_EQ(program.window.title, "Kalvoris 2.2 - ID:1 - [SBER - SBERP]");
        EXPECT_EQ(engine.ChartFunctions().Count, 1);
        ASSERT_TRUE(ServeUntil(program, [&] { return Points(engine) > 0; }));
        const auto firstPoint = WallClock::now() - started;

        // The terminal's lines are read beside the main thread, which keeps serving.
        std::atomic<bool> ready{false}, traded{false}, stopReading{false};
        std::thread reader([&] {
            // Reads until the trade, the end of the terminal or the test's giving up; a quiet
            // terminal is no end.
            while (!stopReading) {
                const std::string line = terminal.ReadLine(200);
                if (line.empty() && !terminal.Running())
                    return;
                if (line == "ready")
                    ready = true;
                if (line.rfind("transaction", 0) == 0) {
                    traded = true;
                    return;
                }
            }
        });
        if (!ServeUntil(program, [&] { return ready.load(); })) {
            stopReading = true;
            reader.join();
            FAIL() << "the terminal never connected";
        }
        engine.Connections().Connect(TerminalQuik);
        ASSERT_TRUE(engine.Connections().Connected(TerminalQuik));
        // Trading starts once Ambrel is up and has reached the terminal.
        ASSERT_TRUE(test::WaitForQuikBroadcast(engine.Gorrick(), engine.Connections().QuikSystem(),
                                               exchange::QUIK_REPLY_CONNECTION_STATUS, 10, 60000));
        program.commands->StartScript();
        const bool sawTrade = ServeUntil(program, [&] { return traded.load(); });
        stopReading = true;
        reader.join();
        if (!sawTrade) {
            for (const std::string& line : program.services.LogLines())
                std::printf("log: %s\n", line.c_str());
        }
        ASSERT_TRUE(sawTrade) << "no transaction reached the terminal";
        // The order is carried out before the program closes.
        ASSERT_TRUE(ServeUntil(program, [&] { return dispatch.SignalBusy == 0; }));

        program.window.log = program.services.LogLines();
        firstLog = program.window.log;
        pointsBeforeClose = Points(engine);
        const auto closing = WallClock::now();
        program.commands->ShutDown();
        const auto shutDown = WallClock::now() - closing;
        std::printf("start-up to the first spread point: %.0f ms; shut-down: %.0f ms\n",
                    Ms(firstPoint), Ms(shutDown));
        ::testing::Test::RecordProperty("FirstSpreadPointMs", static_cast<int>(Ms(firstPoint)));
        ::testing::Test::RecordProperty("ShutDownMs", static_cast<int>(Ms(shutDown)));

        EXPECT_EQ(WorkerThread::RunningCount(), 0);
        // Ambrel leaves once its terminal's last system has gone; the terminal's feed stops once
        // the program no longer takes its quotes.
        EXPECT_NE(engine.Connections().Bridge(TerminalQuik).Wait(20000), -1);
        EXPECT_NE(terminal.Wait(20000), -1);
    }
    const std::string log = TempFolder::Read(demo + "/Demo.log");
    EXPECT_NE(log.find("Demo: "), std::string::npos);
    EXPECT_NE(TempFolder::Read(demo + "/Demo.ini").find("[Function_0]"), std::string::npos);
    EXPECT_NE(TempFolder::Read(demo + "/DemoScript.txt").find("main()"), std::string::npos);
    const std::string data = TempFolder::Read(demo + "/DemoData.txt");
    EXPECT_NE(data.find("<0_SBER_BID>"), std::string::npos);
    // Points that came while the program closed were never saved: the file counts.
    savedPoints = static_cast<int>(std::count(data.begin(), data.end(), '\n')) - 1;
    // How many came depends on the machine's speed; every point held at the close is saved.
    EXPECT_GT(pointsBeforeClose, 0);
    EXPECT_GE(savedPoints, pointsBeforeClose);
    EXPECT_NE(TempFolder::Read(folder.File("Kalvoris.ini")).find("SettingsFile=Demo/Demo.ini"),
              std::string::npos);

    // The second run offers the recent project and comes back to the same project, data and log.
    CommandsProgram again(KALVORIS_BIN_DIR, folder.Path());
    again.window.startChoice = 2;
    again.window.startPath = demo + "/Demo.ini";
    again.commands->StartUp();
    EXPECT_TRUE(again.window.Called("StartDialog new 1"));
    EXPECT_EQ(again.window.title, "Kalvoris 2.2 - ID:1 - [SBER - SBERP]");
    EXPECT_EQ(Points(*again.engine), savedPoints);
    EXPECT_EQ(again.window.log, firstLog);
}

} // namespace
