// The commands bound to a main window's actions, timer and log under the offscreen platform.
#include "mainwindow/commands/MainCommands.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"
#include "mainwindow/TSplashScreenForm.h"
#include "mainwindow/commands/QtFileDialogs.h"
#include "support/AnsweringWindow.h"
#include "support/CommandsTestKit.h"
#include "support/DesktopCaption.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace kalvoris;

namespace {

// A main window with the four menus as the program makes them, the chart timer and the log, as
// the commands find them by name. The commands reach the window through answered, where a test
// answers its dialogs.
class CommandsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's services answer, the commands run against this window.
        program.engine->Start();
        // The actions are added one menu at a time from kMenus, and EnableActions runs only after
        // all four menus have their actions; the first test reads the enabled state this call
        // leaves.
        commands = std::make_unique<MainCommands>(window, *program.engine, program.Folder.Path());
        for (const auto& [menu, caption] : kMenus)
            commands->AddActions(menu, *window.menuBar()->addMenu(caption));
        commands->EnableActions();
        // The timer and the log are made after the commands and given the object names "Timer" and
        // "LogMemo"; the tests reach them with findChild. Nothing here starts the timer; its
        // interval starts at 1000 ms.
        auto* timer = new QTimer(&window);
        timer->setObjectName("Timer");
        timer->setInterval(1000);
        auto* log = new QPlainTextEdit(&window);
        log->setObjectName("LogMemo");
        window.setCentralWidget(log);
        // answered is built on the commands and must exist before SetWindow takes it. It lives in
        // the fixture, so it stays alive for every call the commands make during the test.
        answered = std::make_unique<test::AnsweringWindow>(*commands);
        commands->Program().SetWindow(*answered);
        // The shared services are pointed at this fixture's commands for one test. TearDown
        // restores program.commands, so the services no longer name commands that the fixture
        // destroys.
        program.services.commands = &commands->Program();
    }
    void TearDown() override { program.services.commands = program.commands.get(); }

    // The array order is the order in which the menus are added to the bar. The captions are the
    // program's Russian menu titles.
    static constexpr std::pair<CommandMenu, const char*> kMenus[] = {
        {CommandMenu::File, "Файл"},
        {CommandMenu::Script, "Скрипт"},
        {CommandMenu::Settings, "Настройки"},
        {CommandMenu::Help, "Справка"},
    };

    // findChild searches all descendants of the window, so it finds actions that sit inside the
    // menus. It returns null when no action has that object name.
    QAction* Action(const char* name) { return window.findChild<QAction*>(name); }
    // Counts the recorded service calls that begin with prefix. rfind(prefix, 0) matches only at
    // position 0, so "ShowMessage Error" counts "ShowMessage Error RS_Help_File_Absence" but not a
    // call where that text comes later.
    int Calls(const std::string& prefix) {
        const auto calls = program.services.Calls();
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const auto& c) { return c.rfind(prefix, 0) == 0; }));
    }

    // program is declared first, so it is destroyed last. commands holds a reference to its engine
    // and is gone by then.
    test::CommandsProgram program;
    // The application is initialized before window because members are built in declaration order,
    // and a QMainWindow needs the QApplication to exist first.
    QApplication& app = test::TestApplication();
    QMainWindow window;
    // Members are destroyed in reverse order: answered first, then commands, then window, so
    // nothing outlives what it refers to.
    std::unique_ptr<MainCommands> commands;
    std::unique_ptr<test::AnsweringWindow> answered;
};

TEST_F(CommandsWindow, ActionsRunTheirCommandsAndEveryWindowIsOffered) {
    for (const char* name : {"ACodeEditor", "AGlobalVarsEditor", "ATestScript", "ACommonSettings",
                             "AComplexInstrumentSettings"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_TRUE(Action("AStartScriptRunning")->isEnabled());
    // Only one of Start and Stop is enabled at a time; before anything runs, Stop is off.
    EXPECT_FALSE(Action("AStopScriptRunning")->isEnabled());

    Action("AStartScriptRunning")->trigger();
    EXPECT_FALSE(Action("AStartScriptRunning")->isEnabled());
    EXPECT_TRUE(Action("AStopScriptRunning")->isEnabled());
    Action("AStopScriptRunning")->trigger();
    EXPECT_TRUE(Action("AStartScriptRunning")->isEnabled());

    Action("AClearData")->trigger();
    // Clearing data raises exactly one information message, keyed RS_Real_Time_Conditions, and
    // leaves the timer active.
    EXPECT_EQ(Calls("ShowMessage Information RS_Real_Time_Conditions"), 1);
    EXPECT_TRUE(window.findChild<QTimer*>("Timer")->isActive()) << "periodic refresh goes on";

    Action("AOpenHelp")->trigger();
    EXPECT_EQ(Calls("ShowMessage Error RS_Help_File_Absence"), 1);

    bool edited = false;
    // The editor lambda receives the script text by reference. What it writes there, "\r\n"
    // included, is what Program().ScriptText() returns afterwards.
    answered->codeEditor = [&](std::string& text, std::string&, std::string&) {
        edited = true;
        text = "main() {\r\n}";
    };
    Action("ACodeEditor")->trigger();
    EXPECT_TRUE(edited);
    EXPECT_EQ(commands->Program().ScriptText(), "main() {\r\n}");
}

// What the commands set is what the window shows: the title as the desktop's caption, the log
// lines in the log pane, the refresh period on the chart's timer; and what a user changes there
// is what the commands read.
TEST_F(CommandsWindow, TitleLogAndTimerReachTheWindowsOwnParts) {
    // The window is shown so that the desktop has a caption to read. With SystemID 3, UpdateTitle
    // gives "Kalvoris 2.2 - ID:3".
    window.show();
    program.engine->Structure().SystemID = 3;
    commands->Program().UpdateTitle();
    EXPECT_EQ(test::DesktopCaption::Of(window), "Kalvoris 2.2 - ID:3");

    auto* log = window.findChild<QPlainTextEdit*>("LogMemo");
    ASSERT_NE(log, nullptr);
    // Set lines appear in the pane joined by "\n" with no trailing newline. A line appended in the
    // pane itself then counts in LogLines: 2 set plus 1 appended gives 3.
    commands->SetLogLines({"01.01.2026 10:00:00: one", "01.01.2026 10:00:01: two"});
    EXPECT_EQ(log->toPlainText().toStdString(),
              "01.01.2026 10:00:00: one\n01.01.2026 10:00:01: two");
    log->appendPlainText("01.01.2026 10:00:02: three");
    EXPECT_EQ(commands->LogLines().size(), 3u);

    auto* timer = window.findChild<QTimer*>("Timer");
    ASSERT_NE(timer, nullptr);
    // The interval is set before enabling. Setting 1000 directly on the timer and reading it back
    // shows that ChartTimerInterval reflects the timer itself.
    commands->SetChartTimerInterval(250);
    commands->SetChartTimerEnabled(true);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 250);
    timer->setInterval(1000);
    EXPECT_EQ(commands->ChartTimerInterval(), 1000);
    commands->SetChartTimerEnabled(false);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(CommandsWindow, StartUpShowsTheSplashAndClosesIt) {
    // Kalvoris.ini names p.ini as the settings file. StartUp is expected to take SystemID=5 from
    // p.ini for the title and the log lines from p.log, which shares its stem.
    program.Folder.Write("p.ini", "[Common]\r\nSystemID=5\r\n");
    program.Folder.Write("Kalvoris.ini", "[CurrentSettings]\r\nSettingsFile=p.ini\r\n");
    program.Folder.Write("p.log", "a line\r\n");
    bool splashDuringLanguage = false;
    // availableTerminals is answered while StartUp runs. The lambda records whether the splash
    // exists at that moment; once StartUp returns, the splash must be gone.
    answered->availableTerminals = [&] { splashDuringLanguage = commands->Splash() != nullptr; };
    commands->Program().StartUp();
    EXPECT_TRUE(splashDuringLanguage);
    EXPECT_EQ(commands->Splash(), nullptr);
    EXPECT_EQ(window.windowTitle().toStdString(), "Kalvoris 2.2 - ID:5");
    EXPECT_EQ(commands->LogLines(), std::vector<std::string>{"a line"});
    EXPECT_TRUE(commands->ChartTimerEnabled());
}

// A "description|pattern|..." filter becomes Qt's form: only the descriptions are kept, joined by
// ";;". Two pairs give "INI files (*.ini);;All (*.*)".
TEST(QtFileFilter, TakesTheDescriptionsOfTheFilter) {
    EXPECT_EQ(QtFileFilter("Text files (*.txt)|*.txt").toStdString(), "Text files (*.txt)");
    EXPECT_EQ(QtFileFilter("INI files (*.ini)|*.ini|All (*.*)|*.*").toStdString(),
              "INI files (*.ini);;All (*.*)");
}

} // namespace
