// The first run of the program with the demo, in the main window under the offscreen platform:
// the demo as its script sets it up, the simulated QUIK terminal with its random walk and Ambrel
// as processes. Quotes reach the series, QUIK is connected and the script started from the menus,
// the script's trade reaches the terminal, closing the window saves everything and leaves nothing
// running, and the next start comes back to the same project, data and log.
#include "../MainFormFixture.h"
#include "core/execution/PositionDispatch.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/ProjectSettings.h"
#include "mainwindow/commands/MainCommands.h"
#include "platform/thread/WorkerThread.h"
#include "support/SpawnedProgram.h"

#include <QAction>
#include <QPlainTextEdit>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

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
        form = std::make_unique<TMainForm>(TMainForm::Options{
            .ProgramFolder = program.Path(),
            .SystemLanguage = [] { return std::string("Russian"); },
        });
        form->QtServices().Answer = [this](const std::string& text) {
            asked.push_back(text);
            return false;
        };
        form->QtServices().Message = [this](MessageKind, const std::string& text) {
            messages.push_back(text);
        };
        form->Commands().CurrentWindows().StartDialog =
            [this, startPath](const std::vector<std::string>& recent, bool, int& choice) {
                startDialogShown = !recent.empty();
                choice = 2;
                return startPath;
            };
        form->resize(900, 620);
        form->FormCreate();
        return *form;
    }

    IpcTestNamespace longWaits{60000};
    std::string demo;
    SpawnedProgram terminal;
    bool startDialogShown = false;
};

TEST_F(DemoFirstRun, QuotesTradesClosesCleanAndStartsAgainOnTheSameProject) {
    ASSERT_TRUE(
        terminal.Start("quik-terminal", {"--service", "Kalvoris", "--connect-wait", "60000",
                                         "--quik-folder", demo + "/QUIK", "--print-arrivals",
                                         "--scenario", demo + "/quik-walk.txt"}));
    const auto started = WallClock::now();
    TMainForm& f = Start("");
    EXPECT_FALSE(startDialogShown) << "no recent projects at the first run";
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2 - ID:1 - [SBER - SBERP]"));
    ASSERT_TRUE(ServeUntil([&] { return Points() > 0; }));
    const auto firstPoint = WallClock::now() - started;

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
    f.AQuikConnect->trigger();
    f.AStartScriptRunning->trigger();
    EXPECT_FALSE(f.AStartScriptRunning->isEnabled());
    // A transaction sent while Ambrel still starts may wait for its reply's time-out.
    const bool sawTrade = ServeUntil([&] { return traded.load(); }, 150000);
    stopReading = true;
    reader.join();
    ASSERT_TRUE(sawTrade) << "no transaction reached the terminal";
    ASSERT_TRUE(ServeUntil([&] { return f.Dispatch()->SignalBusy == 0; }));
    ServeUntil([&] { return Points() > 400; }, 5000);
    SavePicture("first-run-Russian");
    f.LanguageMIClick(f.findChild<QAction*>("EnglishMI"));
    SavePicture("first-run-English");
    f.LanguageMIClick(f.findChild<QAction*>("RussianMI"));

    Engine& engine = f.engine();
    const int pointsBeforeClose = Points();
    ipc::ChildProgram& ambrel = engine.Connections().Bridge(TerminalKind::Quik);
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
    EXPECT_TRUE(again.AStartScriptRunning->isEnabled()) << "the script waits for its command";
}

} // namespace
