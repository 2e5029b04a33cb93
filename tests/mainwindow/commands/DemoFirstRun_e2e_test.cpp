// The first run of the program with the demo, in the main window under the offscreen platform:
// the demo as its script sets it up, the simulated QUIK terminal with its random walk and Ambrel
// as processes. Quotes reach the series, QUIK is connected and the script started from the menus,
// the script's trade reaches the terminal, closing the window saves everything and leaves nothing
// running, and the next start comes back to the same project, data and log.
#include "../MainFormFixture.h"
#include "core/execution/PositionDispatch.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "mainwindow/commands/MainCommands.h"
#include "platform/thread/WorkerThread.h"
#include "support/SpawnedProgram.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

using namespace kalvoris;
using namespace kalvoris::test;
using WallClock = std::chrono::steady_clock;

namespace {

class DemoFirstRun : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        if (!GuiProgramsBuilt)
            GTEST_SKIP() << "ambrel is built only with the GUI";
        LinkExchangeLibraries();
        LinkFromBuild("ambrel");
        CopyLanguage("Russian");
        CopyLanguage("English");
        const std::string setUp = "bash '" KALVORIS_SOURCE_DIR "/scripts/demo.sh' set-up '" +
                                  program.Path() + "' > /dev/null";
        ASSERT_EQ(std::system(setUp.c_str()), 0);
        demo = program.File("Demo");
        // A faster feed, and a band of 0, so the strategy trades once its average stands.
        TempFolder::Replace(demo + "/quik-walk.txt", "walk SBER 300 SBERP 298 4",
                            "walk SBER 300 SBERP 298 100 11");
        TempFolder::Replace(demo + "/Demo.ini", "Value=0.15", "Value=0");
    }
    void TearDown() override {
        terminal.Stop();
        MainFormFixture::TearDown();
    }

    int Points() {
        std::lock_guard series(form->engine().Locks().SeriesLock);
        return form->engine().Series().Dates.Count;
    }

    void SavePicture(const char* name) {
        if (const char* pictures = std::getenv("KALVORIS_PICTURES"))
            form->grab().save(QString("%1/%2.png").arg(pictures, name));
    }

    // The window as the program makes it, with the start dialog's answer given.
    TMainForm& Start(const std::string& startPath) {
        startDialogShown = false;
        Build();
        answered->startDialog = [this, startPath](const std::vector<std::string>& recent, bool,
                                                  int& choice) {
            startDialogShown = !recent.empty();
            choice = 2;
            return startPath;
        };
        form->resize(900, 620);
        form->FormCreate();
        return *form;
    }

    // The demo's simulated terminal, as the tests start it: the service of the demo project.
    bool StartTerminal() {
        return terminal.Start("quik-terminal",
                              {"--service", "KalvorisDemo", "--connect-wait", "60000",
                               "--quik-folder", demo + "/QUIK", "--print-arrivals", "--scenario",
                               demo + "/quik-walk.txt"});
    }

    // QUIK connected and the script started from the menus, until the script's first
    // transaction reaches the terminal and its orders are carried out.
    void TradeFromTheScript(TMainForm& f) {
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
        if (!ServeUntil([&] { return ready.load(); })) {
            stopReading = true;
            reader.join();
            FAIL() << "the terminal never connected";
        }
        f.ConnectAction(TerminalQuik)->trigger();
        f.Commands().Action("AStartScriptRunning")->trigger();
        EXPECT_FALSE(f.Commands().Action("AStartScriptRunning")->isEnabled());
        // A transaction sent while Ambrel still starts may wait for its reply's time-out.
        const bool sawTrade = ServeUntil([&] { return traded.load(); }, 150000);
        stopReading = true;
        reader.join();
        ASSERT_TRUE(sawTrade) << "no transaction reached the terminal";
        ASSERT_TRUE(ServeUntil([&] { return f.engine().Orders()->SignalBusy == 0; }));
    }

    // Both legs quoted and every QUIK table taken again after a reconfiguration.
    bool Fed() {
        Engine& engine = form->engine();
        for (const auto& waiting : engine.QuikHandlers().QuikTableWaiting) {
            if (waiting)
                return false;
        }
        for (const char* code : {"SBER", "SBERP"}) {
            TradeInstrument* leg = engine.Structure().FindInstrument(code, 0);
            if (!leg)
                return false;
            leg->Lock();
            const bool quoted = leg->Bid > 0 && leg->Offer > 0;
            leg->Unlock();
            if (!quoted)
                return false;
        }
        return true;
    }

    // The positions of the two legs in lots; NaN for a leg the project lacks.
    std::pair<double, double> Positions() {
        TradingStructure& s = form->engine().Structure();
        auto lots = [&s](const char* code) {
            TradeInstrument* leg = s.FindInstrument(code, 0);
            return leg ? leg->PositionLots() : std::nan("");
        };
        return {lots("SBER"), lots("SBERP")};
    }

    IpcTestNamespace longWaits{60000};
    std::string demo;
    SpawnedProgram terminal;
    bool startDialogShown = false;
};

TEST_F(DemoFirstRun, QuotesTradesClosesCleanAndStartsAgainOnTheSameProject) {
    ASSERT_TRUE(StartTerminal());
    const auto started = WallClock::now();
    TMainForm& f = Start("");
    EXPECT_FALSE(startDialogShown) << "no recent projects at the first run";
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2 - ID:1 - [SBER - SBERP]"));
    ASSERT_TRUE(ServeUntil([&] { return Points() > 0; }));
    const auto firstPoint = WallClock::now() - started;

    TradeFromTheScript(f);
    if (HasFatalFailure())
        return;
    ServeUntil([&] { return Points() > 400; }, 5000);
    SavePicture("first-run-Russian");
    f.LanguageMIClick(f.findChild<QAction*>("EnglishMI"));
    SavePicture("first-run-English");
    f.LanguageMIClick(f.findChild<QAction*>("RussianMI"));

    Engine& engine = f.engine();
    const int pointsBeforeClose = Points();
    ipc::ChildProgram& ambrel = engine.Connections().Bridge(TerminalQuik);
    const auto closing = WallClock::now();
    f.close();
    const auto shutDown = WallClock::now() - closing;
    std::printf("start-up to the first spread point: %.0f ms; shut-down: %.0f ms\n",
                std::chrono::duration<double, std::milli>(firstPoint).count(),
                std::chrono::duration<double, std::milli>(shutDown).count());
    EXPECT_TRUE(asked.empty()) << "a named project closes without a question";
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
    EXPECT_NE(ambrel.Wait(20000), -1) << "Ambrel ends once its last system has gone";
    EXPECT_NE(terminal.Wait(20000), -1) << "the feed ends once the program takes no quotes";
    const std::vector<std::string> firstLog(f.Log().Lines().begin(), f.Log().Lines().end());
    form.reset();

    const std::string data = TempFolder::Read(demo + "/DemoData.txt");
    const int savedPoints = static_cast<int>(std::count(data.begin(), data.end(), '\n')) - 1;
    // How many came depends on the machine's speed; every point held at the close is saved.
    EXPECT_GT(pointsBeforeClose, 0);
    EXPECT_GE(savedPoints, pointsBeforeClose);
    const std::string log = TempFolder::Read(demo + "/Demo.log");
    EXPECT_NE(log.find("Demo: "), std::string::npos);
    EXPECT_NE(TempFolder::Read(demo + "/Demo.ini").find("[Function_0]"), std::string::npos);
    EXPECT_NE(TempFolder::Read(demo + "/DemoScript.txt").find("main()"), std::string::npos);
    const std::string settings = TempFolder::Read(program.File("Kalvoris.ini"));
    EXPECT_NE(settings.find("SettingsFile=Demo/Demo.ini"), std::string::npos);
    EXPECT_NE(settings.find("Language=Russian"), std::string::npos);

    TMainForm& again = Start(demo + "/Demo.ini");
    EXPECT_TRUE(startDialogShown);
    EXPECT_TRUE(again.windowTitle().startsWith("Kalvoris 2.2 - ID:1 - [SBER - SBERP]"));
    EXPECT_EQ(Points(), savedPoints);
    const std::vector<std::string> secondLog(again.Log().Lines().begin(),
                                             again.Log().Lines().end());
    EXPECT_EQ(secondLog, firstLog);
    EXPECT_TRUE(again.Commands().Action("AStartScriptRunning")->isEnabled())
        << "the script waits for its command";
}

} // namespace

namespace {

// A reconfiguration makes every QUIK table wait for a fresh export. The demo's terminal restarts
// its export as a QUIK user would, so quotes come back by themselves, and the balances it sends
// afresh hold the fills, so the positions come back as they were.
TEST_F(DemoFirstRun, QuotesAndPositionsComeBackAfterClearingDataAndAfterAnotherProjectAndBack) {
    ASSERT_TRUE(StartTerminal());
    TMainForm& f = Start("");
    ASSERT_TRUE(ServeUntil([&] { return Points() > 0; }));
    TradeFromTheScript(f);
    if (HasFatalFailure())
        return;
    f.Commands().Action("AStopScriptRunning")->trigger();
    ASSERT_TRUE(ServeUntil([&] { return f.engine().Orders()->SignalBusy == 0; }));
    // The strategy may have come back to flat; the panel's Buy makes a position to keep.
    TradingStructure& s = f.engine().Structure();
    for (int i = 0; i < 2 && s.BalancedQuantity.load() <= 0; ++i) {
        const int before = s.BalancedQuantity.load();
        ASSERT_TRUE(ServeUntil([&] { return f.LongB->isEnabled(); }));
        f.LongB->click();
        ASSERT_TRUE(ServeUntil(
            [&] {
                return f.engine().Orders()->SignalBusy == 0 &&
                       s.BalancedQuantity.load() == before + 1;
            },
            60000))
            << Positions().first << " " << Positions().second << "\n"
            << f.LogMemo->toPlainText().toStdString();
    }
    const auto held = Positions();
    const int balanced = s.BalancedQuantity.load();
    ASSERT_GT(balanced, 0);

    f.Commands().Action("AClearData")->trigger();
    EXPECT_EQ(Points(), 0);
    ASSERT_TRUE(ServeUntil([&] { return Fed() && Points() > 0; }, 60000))
        << "no quotes after clearing the data";
    // Waited for, as the fresh tables' first updates fix the positions.
    EXPECT_TRUE(ServeUntil([&] {
        return Positions() == held && s.BalancedQuantity.load() == balanced;
    })) << Positions().first
        << " " << Positions().second;

    f.Commands().Action("ANewSettings")->trigger();
    EXPECT_EQ(f.engine().Structure().Instruments.Count, 0);
    const std::string project = demo + "/Demo.ini";
    answered->startDialog = [project](const std::vector<std::string>&, bool, int& choice) {
        choice = 2;
        return project;
    };
    answered->fileDialog = [project](bool, const FileDialogRequest&) { return project; };
    f.Commands().Action("ALoadSettings")->trigger();
    ASSERT_EQ(f.engine().Structure().Instruments.Count, 2);
    const int opened = Points();
    ASSERT_TRUE(ServeUntil([&] { return Fed() && Points() > opened; }, 60000))
        << "no quotes after opening the demo again";
    EXPECT_TRUE(ServeUntil([&] {
        return Positions() == held && s.BalancedQuantity.load() == balanced;
    })) << Positions().first
        << " " << Positions().second;
}

// A second start through the start dialog, closed without a choice and the unnamed project not
// saved, leaves settings that no longer name the demo as the last project. The run script's
// feed still runs beside the next start, and feeds it once the start dialog opens the demo.
TEST_F(DemoFirstRun, TheRunScriptFeedsTheDemoChosenInTheStartDialog) {
    LinkFromBuild("quik-terminal");
    Start("");
    form->close();
    form.reset();
    Start("");
    EXPECT_TRUE(startDialogShown);
    EXPECT_EQ(form->engine().Structure().Instruments.Count, 0);
    form->close();
    form.reset();
    EXPECT_EQ(TempFolder::Read(program.File("Kalvoris.ini")).find("SettingsFile=Demo"),
              std::string::npos);

    // The run script's own steps: whether the feed is wanted, then the feed started as it
    // starts it, stopped when it ends.
    SpawnedProgram runScript;
    ASSERT_TRUE(runScript.StartPath(
        "/bin/bash", {"-c",
                      "source \"$1\"; demo_feed_wanted \"$2\" || exit 3; "
                      "demo_start_terminal \"$2\"; trap 'demo_stop_terminal; exit 0' TERM; "
                      "wait \"$demo_terminal_pid\"",
                      "run-script", KALVORIS_SOURCE_DIR "/scripts/demo.sh", program.Path()}));
    TMainForm& f = Start(demo + "/Demo.ini");
    EXPECT_TRUE(startDialogShown);
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2 - ID:1 - [SBER - SBERP]"));
    ASSERT_TRUE(ServeUntil([&] { return Fed() && Points() > 0; }, 60000))
        << "the demo chosen in the start dialog gets no quotes; run script: " << runScript.Wait(0);
    f.close();
    form.reset();
    // The feed ends once the program takes no quotes, and the run script with it.
    EXPECT_NE(runScript.Wait(30000), -1);
}

} // namespace
