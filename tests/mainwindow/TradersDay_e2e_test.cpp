// A trader's day end to end: the main window in this process under the offscreen platform, the
// real exchange libraries and Ambrel, the simulated QUIK terminal and MetaTrader side as
// processes, and at the end the program itself as a process. The day starts on a project of a
// QUIK leg and a MetaTrader leg, connects both terminals, trades from the panel and from the
// script, clears the data, changes a leg and the time frame, connects each terminal again, opens
// another project and comes back, runs the tester, quits with the window's close, starts again
// on what it saved, and ends a run with a signal while the start dialog waits for an answer.
// Positions, files and menu states are checked at each step.
#include "MainFormFixture.h"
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
#include "script/forms/TTesterForm.h"
#include "support/ModalDialogDriver.h"
#include "support/ProgramRun.h"
#include "support/SpawnedProgram.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <pthread.h>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

constexpr int MetaTraderKey = 7;

const char* const DayScript = "// Holds two units once started.\r\n"
                              "main() {\r\n"
                              "  if (getbalancedquantity() < 2) { buyspread(1); }\r\n"
                              "  return 0;\r\n"
                              "}\r\n";

class TradersDay : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        if (!GuiProgramsBuilt)
            GTEST_SKIP() << "ambrel is built only with the GUI";
        LinkExchangeLibraries();
        LinkFromBuild("ambrel");
        CopyLanguage("Russian");
        CopyLanguage("English");
        quikFolder = program.File("quik");
        mtFolder = program.File("mt");
        std::filesystem::create_directories(mtFolder);
        std::filesystem::create_directories(program.File("Day"));
        std::filesystem::create_directories(program.File("Other"));
        day = program.File("Day/Day.ini");
        other = program.File("Other/Other.ini");
        std::ofstream(day)
            << "[Common]\r\nQuikPath=" << quikFolder
            << "\r\nClientCode=CL1\r\nMicexAccount=L01\r\n"
               "DdeServiceName=Kalvoris\r\nSystemID=1\r\nTransID=1\r\n"
               "SignalInstrument=-1\r\nQuikHistorySource=0\r\n"
               "DataFileName=DayData.txt\r\nTimeFrame=1\r\nChartUpdateMode=1\r\n"
               "ChartUpdatePeriod=500\r\nScriptFileName=DayScript.txt\r\n"
               "MaxQuantity=5\r\nTradeQuantity=1\r\nSessionOpenTime=0\r\n"
               "SessionCloseTime=235959\r\n"
               "[TQBR_SBER]\r\nTerminal=0\r\nClassCode=TQBR\r\nSecCode=SBER\r\n"
               "LotSize=10\r\nMinPriceStep=0.01\r\nWeight=1\r\n"
               "MinSharesCountStep=1\r\nSpredSide=-1\r\nCollectData=1\r\n"
               "[7_EURUSD]\r\nTerminal=1\r\nClassCode=\r\nSecCode=EURUSD\r\nAccount=7\r\n"
               "MinPriceStep=0.00001\r\nWeight=1\r\nMinSharesCountStep=0.1\r\n"
               "SpredSide=1\r\nCollectData=1\r\n";
        std::ofstream(program.File("Day/DayScript.txt")) << DayScript;
        std::ofstream(other) << "[Common]\r\nDdeServiceName=Kalvoris\r\nSystemID=1\r\n"
                                "[TQBR_GAZP]\r\nTerminal=0\r\nClassCode=TQBR\r\nSecCode=GAZP\r\n"
                                "SpredSide=1\r\n";
        std::ofstream(program.File("Kalvoris.ini"))
            << "[CurrentSettings]\r\nLanguage=Russian\r\nSettingsFile=Day/Day.ini\r\n";
    }
    void TearDown() override {
        terminal.Stop();
        metaTrader.Stop();
        MainFormFixture::TearDown();
    }

    // The window as the program makes it; the start dialog, when it comes, opens the day's
    // project, and the file dialogs choose the project the day goes to next.
    TMainForm& Start() {
        startDialogShown = false;
        Build();
        answered->startDialog = [this](const std::vector<std::string>& recent, bool, int& choice) {
            startDialogShown = !recent.empty();
            choice = 2;
            return next;
        };
        answered->fileDialog = [this](bool, const FileDialogRequest&) { return next; };
        form->FormCreate();
        return *form;
    }

    int Points() {
        std::lock_guard series(form->engine().Locks().SeriesLock);
        return form->engine().Series().Dates.Count;
    }

    TradeInstrument* Leg(const char* code, int account) {
        return form->engine().Structure().FindInstrument(code, account);
    }

    // The positions of the QUIK and the MetaTrader leg, and the balanced units.
    struct Book {
        double sber = 0, eurusd = 0, balanced = 0;
        bool operator==(const Book&) const = default;
    };
    Book Held() {
        TradeInstrument* sber = Leg("SBER", 0);
        TradeInstrument* eurusd = Leg("EURUSD", MetaTraderKey);
        if (!sber || !eurusd)
            return {-99, -99, -99};
        return {sber->PositionLots(), eurusd->PositionLots(),
                static_cast<double>(form->engine().Structure().BalancedQuantity.load())};
    }
    std::string Show(const Book& b) {
        return "SBER " + std::to_string(b.sber) + ", EURUSD " + std::to_string(b.eurusd) +
               ", balanced " + std::to_string(b.balanced) + "\n" +
               form->LogMemo->toPlainText().toStdString();
    }

    // Both legs quoted and every QUIK table taken afresh.
    bool Fed() {
        for (const auto& waiting : form->engine().QuikHandlers().QuikTableWaiting) {
            if (waiting)
                return false;
        }
        return !form->CurBidE->text().isEmpty() && !form->CurOfferE->text().isEmpty();
    }

    bool Logged(const char* text) {
        return form->LogMemo->toPlainText().contains(QString::fromUtf8(text));
    }

    // The lines in which Ambrel said it reached the QUIK terminal.
    static int AmbrelReachedQuik(TMainForm& f) {
        return f.LogMemo->toPlainText().count(QString::fromUtf8("Соединение с Quik установлено"));
    }

    // Each terminal connected from its menu, then the QUIK user restarts the tables' export.
    void ConnectBoth(TMainForm& f) {
        ASSERT_TRUE(f.ConnectAction(TerminalQuik)->isEnabled());
        const int reached = AmbrelReachedQuik(f);
        f.ConnectAction(TerminalQuik)->trigger();
        ASSERT_TRUE(f.engine().Connections().Connected(TerminalQuik)) << Show(Held());
        // Ambrel's own word that it reached the terminal comes to the log; orders go after it.
        ASSERT_TRUE(ServeUntil([&] { return AmbrelReachedQuik(f) > reached; }, 60000))
            << Show(Held());
        EXPECT_FALSE(f.ConnectAction(TerminalQuik)->isEnabled());
        EXPECT_TRUE(f.DisconnectAction(TerminalQuik)->isEnabled());
        ASSERT_TRUE(f.ConnectAction(TerminalMetaTrader)->isEnabled());
        f.ConnectAction(TerminalMetaTrader)->trigger();
        ASSERT_TRUE(f.engine().Connections().Connected(TerminalMetaTrader));
        EXPECT_FALSE(f.ConnectAction(TerminalMetaTrader)->isEnabled());
        EXPECT_TRUE(f.DisconnectAction(TerminalMetaTrader)->isEnabled());
        ASSERT_TRUE(ServeUntil([&] { return Fed(); }, 60000)) << FedState() << Show(Held());
    }

    // What Fed waits for, for a failure's message.
    std::string FedState() {
        std::string state = "tables waiting:";
        for (const auto& waiting : form->engine().QuikHandlers().QuikTableWaiting)
            state += " " + std::to_string(waiting.load());
        for (TradeInstrument* leg : {Leg("SBER", 0), Leg("EURUSD", MetaTraderKey)}) {
            if (leg)
                state += "; " + leg->SecCode + " " + std::to_string(leg->Bid) + "/" +
                         std::to_string(leg->Offer);
        }
        return state + "\n";
    }

    // A new quote of the QUIK leg, and the spread point it makes.
    bool NewPoint() {
        const int before = Points();
        terminal.Signal(SIGUSR1);
        return ServeUntil([&] { return Points() > before; });
    }

    // The QUIK user restarts the tables' export, as the notice after a reconfiguration asks
    // and as a program started again needs; the terminal says when its blocks were taken.
    void RestartExport() {
        terminal.Signal(SIGUSR2);
        std::string line;
        // The main thread must serve while the terminal pokes: its server takes the blocks.
        ASSERT_TRUE(ServeUntil(
            [&] {
                line = terminal.ReadLine(1);
                return line == "restarted";
            },
            60000))
            << line;
    }

    // The menus after a reconfiguration: QUIK stays connected, MetaTrader was disconnected
    // through its action and can be connected again.
    void ExpectReconfigured(TMainForm& f) {
        EXPECT_TRUE(f.engine().Connections().Connected(TerminalQuik));
        EXPECT_FALSE(f.engine().Connections().Connected(TerminalMetaTrader));
        EXPECT_TRUE(f.ConnectAction(TerminalMetaTrader)->isEnabled())
            << "MetaTrader cannot be connected again";
        EXPECT_FALSE(f.DisconnectAction(TerminalMetaTrader)->isEnabled());
    }

    IpcTestNamespace longWaits{60000};
    std::string quikFolder, mtFolder, day, other;
    // The project the start dialog and the file dialogs choose.
    std::string next;
    bool startDialogShown = false;
    SpawnedProgram terminal;
    SpawnedProgram metaTrader;
};

TEST_F(TradersDay, FromTheFirstQuoteToASignalOverTheStartDialog) {
    const std::string scenario = program.File("scenario.txt");
    // Each SIGUSR1 ends a serve: the next quote comes when the test asks for it.
    std::ofstream out(scenario);
    out << "param SBER Sber 250 250.5 250 1\nspot SBER 0 10\nexport all\nserve\n";
    for (int i = 1; i <= 200; ++i)
        out << "quote SBER " << 250 + i * 0.01 << " " << 250.5 + i * 0.01 << "\nserve\n";
    out.close();
    ASSERT_TRUE(
        terminal.Start("quik-terminal", {"--scenario", scenario, "--quik-folder", quikFolder,
                                         "--service", "Kalvoris", "--connect-wait", "60000"}));
    ASSERT_TRUE(metaTrader.Start("metatrader-side", {std::to_string(MetaTraderKey), mtFolder}));
    ASSERT_EQ(metaTrader.ReadLine(), "ready");

    // Start on the project the settings name: no recent projects, no start dialog.
    next = day;
    TMainForm& f = Start();
    EXPECT_FALSE(startDialogShown);
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2 - ID:1 - [SBER - EURUSD]"))
        << f.windowTitle().toStdString();
    EXPECT_TRUE(f.Commands().Action("AStartScriptRunning")->isEnabled());
    EXPECT_FALSE(f.Commands().Action("AStopScriptRunning")->isEnabled());
    ASSERT_EQ(terminal.ReadLine(60000), "ready");

    // Connect both terminals; quotes of both legs reach the panel.
    ConnectBoth(f);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Held(), (Book{0, 0, 0}));

    // Trade from the panel: one unit.
    ASSERT_TRUE(ServeUntil([&] { return f.LongB->isEnabled(); }));
    f.LongB->click();
    ASSERT_TRUE(ServeUntil(
        [&] {
            return f.engine().Orders()->SignalBusy.load() == 0 && Held() == Book{1, -0.1, 1};
        },
        120000))
        << Show(Held());
    ASSERT_TRUE(ServeUntil([&] { return f.BalancedQuantityE->text() == "1"; }));

    // Trade from the script: it holds two units. Its pass comes with the next quote.
    f.Commands().Action("AStartScriptRunning")->trigger();
    EXPECT_FALSE(f.Commands().Action("AStartScriptRunning")->isEnabled());
    EXPECT_TRUE(f.Commands().Action("AStopScriptRunning")->isEnabled());
    terminal.Signal(SIGUSR1);
    ASSERT_TRUE(ServeUntil(
        [&] {
            return f.engine().Orders()->SignalBusy.load() == 0 && Held() == Book{2, -0.2, 2};
        },
        120000))
        << Show(Held());
    f.Commands().Action("AStopScriptRunning")->trigger();
    EXPECT_TRUE(f.Commands().Action("AStartScriptRunning")->isEnabled());
    EXPECT_TRUE(Logged("Обработка скрипта остановлена"));
    const Book held = Held();

    // Clear the data: the points go, the positions stay, the notice asks for the export and the
    // connections again.
    ASSERT_TRUE(ServeUntil([&] { return Points() > 0; }));
    messages.clear();
    f.Commands().Action("AClearData")->trigger();
    EXPECT_EQ(Points(), 0);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
        return text.find("перезапустить экспорт таблиц по DDE в Quik") != std::string::npos;
    }));
    EXPECT_EQ(Held(), held);
    ExpectReconfigured(f);

    // Change a leg (its class code: a structural change, data kept, not recomputed) and the
    // time frame from one minute to every quote (data kept).
    answered->instrumentSettings = [](TradingStructure& copy) {
        copy.FindInstrument("SBER", 0)->ClassCode = "SMAL";
        return 1;
    };
    answers = {false, false};
    f.Commands().Action("AComplexInstrumentSettings")->trigger();
    EXPECT_EQ(Leg("SBER", 0)->ClassCode, "SMAL");
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2 - ID:1 - [SBER - EURUSD]"));
    ExpectReconfigured(f);
    answered->commonSettings = [](int& timeFrame, int&) { timeFrame = 0; };
    answers = {false};
    f.Commands().Action("ACommonSettings")->trigger();
    EXPECT_EQ(f.engine().Series().TimeFrame, 0);
    ExpectReconfigured(f);

    // Connect each terminal again: QUIK through its disconnect and connect, MetaTrader through
    // its connect; the quotes and the positions come back.
    f.DisconnectAction(TerminalQuik)->trigger();
    EXPECT_FALSE(f.engine().Connections().Connected(TerminalQuik));
    RestartExport();
    if (HasFatalFailure())
        return;
    ConnectBoth(f);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(NewPoint());
    ASSERT_TRUE(ServeUntil([&] { return Held() == held; })) << Show(Held());

    // Another project and back. Opening does not save: the day's file is saved first.
    f.Commands().Action("ASaveSettings")->trigger();
    next = other;
    f.Commands().Action("ALoadSettings")->trigger();
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2 - ID:1 - [GAZP]"))
        << f.windowTitle().toStdString();
    EXPECT_EQ(f.engine().Structure().Instruments.Count, 1);
    next = day;
    f.Commands().Action("ALoadSettings")->trigger();
    ASSERT_EQ(f.engine().Structure().Instruments.Count, 2);
    EXPECT_EQ(Leg("SBER", 0)->ClassCode, "SMAL");
    EXPECT_EQ(f.engine().Series().TimeFrame, 0);
    ExpectReconfigured(f);
    f.DisconnectAction(TerminalQuik)->trigger();
    RestartExport();
    if (HasFatalFailure())
        return;
    ConnectBoth(f);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ServeUntil([&] { return Held() == held; })) << Show(Held());

    // The tester replays the recorded points without a live order.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(NewPoint());
    int reportRows = -1;
    OnNextModal<TTesterForm>([&reportRows](TTesterForm* tester) {
        auto* testB = tester->findChild<QPushButton*>("TestB");
        testB->click();
        auto* poll = new QTimer(tester);
        QObject::connect(poll, &QTimer::timeout, [tester, testB, poll, &reportRows] {
            if (!testB->isEnabled())
                return;
            poll->stop();
            reportRows = tester->findChild<QTableWidget*>("CommonReportVLE")->rowCount();
            tester->close();
        });
        poll->start(5);
    });
    f.Commands().Action("ATestScript")->trigger();
    EXPECT_EQ(reportRows, 12);
    EXPECT_TRUE(f.Commands().Action("AStartScriptRunning")->isEnabled())
        << "the script stays as it was";
    EXPECT_EQ(Held(), held);

    // Quit with the window's close: a named project closes without a question and saves
    // everything.
    const int pointsAtClose = Points();
    asked.clear();
    f.close();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
    const std::vector<std::string> logAtClose = f.LogLines();
    form.reset();
    const std::string project = TempFolder::Read(day);
    EXPECT_NE(project.find("ClassCode=SMAL"), std::string::npos) << project;
    EXPECT_NE(project.find("TimeFrame=0"), std::string::npos) << project;
    EXPECT_EQ(TempFolder::Read(program.File("Day/DayScript.txt")), DayScript);
    const std::string data = TempFolder::Read(program.File("Day/DayData.txt"));
    // Every point held at the close is saved, and those that came while it closed.
    const int savedPoints = static_cast<int>(std::count(data.begin(), data.end(), '\n')) - 1;
    EXPECT_GE(savedPoints, pointsAtClose);
    EXPECT_FALSE(TempFolder::Read(program.File("Day/Day.log")).empty());
    const std::string settings = TempFolder::Read(program.File("Kalvoris.ini"));
    EXPECT_NE(settings.find("SettingsFile=Day/Day.ini"), std::string::npos) << settings;

    // Start again: the start dialog offers the day, and everything comes back.
    TMainForm& again = Start();
    EXPECT_TRUE(startDialogShown);
    EXPECT_TRUE(again.windowTitle().startsWith("Kalvoris 2.2 - ID:1 - [SBER - EURUSD]"));
    EXPECT_EQ(Leg("SBER", 0)->ClassCode, "SMAL");
    EXPECT_EQ(again.engine().Series().TimeFrame, 0);
    EXPECT_EQ(Points(), savedPoints);
    EXPECT_EQ(again.LogLines(), logAtClose);
    EXPECT_TRUE(again.ConnectAction(TerminalQuik)->isEnabled());
    EXPECT_TRUE(again.ConnectAction(TerminalMetaTrader)->isEnabled());
    EXPECT_TRUE(again.Commands().Action("AStartScriptRunning")->isEnabled());
    RestartExport();
    if (HasFatalFailure())
        return;
    ConnectBoth(again);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ServeUntil([&] { return Held() == held; })) << Show(Held());
    again.close();
    form.reset();

    // The program itself, ended by a signal while its start dialog waits for an answer: it
    // closes without a person, the start dialog counting as closed, and leaves the day's files
    // as they were.
    const std::string projectBefore = TempFolder::Read(day);
    const std::string dataBefore = TempFolder::Read(program.File("Day/DayData.txt"));
    const std::string kalvoris = program.File("kalvoris");
    std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/kalvoris", kalvoris);
    std::filesystem::permissions(kalvoris, std::filesystem::perms::owner_all);
    // Blocked from the start, the signal waits until the program takes it: in the start
    // dialog's loop at the latest.
    ProgramRun run;
    ProgramRun::Options options;
    options.BlockTerminationSignals = true;
    options.WorkingDirectory = program.Path();
    ASSERT_TRUE(run.Start(kalvoris, {}, options));
    run.Signal(SIGTERM);
    const int status = run.Wait(120000);
    ASSERT_NE(status, -1) << "the program still waits for an answer";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(TempFolder::Read(day), projectBefore);
    EXPECT_EQ(TempFolder::Read(program.File("Day/DayData.txt")), dataBefore);
    EXPECT_NE(TempFolder::Read(program.File("Kalvoris.ini")).find("Day/Day.ini"),
              std::string::npos);
}

} // namespace
