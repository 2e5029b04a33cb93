// The main window end to end: the window in this process under the offscreen platform, the real
// exchange libraries and Ambrel, the simulated QUIK terminal and MetaTrader side as processes. A
// spread of a QUIK leg and a MetaTrader leg is connected from the "Связь" menu, its quotes reach
// the series and the trading panel, the Buy button's orders reach both terminals, and closing
// the window leaves nothing running.
#include "MainFormFixture.h"
#include "core/base/NumberText.h"
#include "core/execution/PositionDispatch.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "platform/thread/WorkerThread.h"
#include "support/SpawnedProgram.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

constexpr int MetaTraderKey = 7;

class MainWindowE2E : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        if (!GuiProgramsBuilt)
            GTEST_SKIP() << "ambrel is built only with the GUI";
        LinkExchangeLibraries();
        LinkFromBuild("ambrel");
        quikFolder = program.File("quik");
        mtFolder = program.File("mt");
        std::filesystem::create_directories(mtFolder);
    }
    void TearDown() override {
        terminal.Stop();
        metaTrader.Stop();
        MainFormFixture::TearDown();
    }

    TradeInstrument* AddLeg(TradingStructure& s, int terminalCode, const char* code, int side) {
        auto* leg = new TradeInstrument();
        leg->Terminal = terminalCode;
        leg->ClassCode = "TQBR";
        leg->SecCode = code;
        leg->SpredSide = side;
        leg->Account = terminalCode == TerminalMetaTrader ? MetaTraderKey : 0;
        leg->MinSharesCountStep = terminalCode == TerminalMetaTrader ? 0.1 : 1;
        s.Instruments.Push(leg);
        (side < 0 ? s.ShortLegs : s.LongLegs).Push(leg);
        return leg;
    }

    bool Logged(const QString& text) { return form->LogMemo->toPlainText().contains(text); }

    IpcTestNamespace longWaits{60000};
    std::string quikFolder;
    std::string mtFolder;
    SpawnedProgram terminal;
    SpawnedProgram metaTrader;
};

TEST_F(MainWindowE2E, ConnectsQuotesTradesDisconnectsAndClosesClean) {
    CopyLanguage("Russian");
    CopyLanguage("English");
    TMainForm& f = Create("Russian");
    Engine& engine = f.engine();
    ASSERT_TRUE(f.ConnectAction(TerminalQuik)->isVisible());
    ASSERT_TRUE(f.ConnectAction(TerminalMetaTrader)->isVisible());

    // The project as opening it would leave it.
    TradingStructure& s = engine.Structure();
    s.SystemID = 1;
    s.ClientCode = "CL1";
    s.MicexAccount = "L01";
    s.MaxQuantity = 5;
    engine.Settings().SessionOpenTime = 0;
    engine.Settings().SessionCloseTime = 240000;
    engine.Settings().QuikPath = quikFolder;
    engine.Series().TimeFrame = 0;
    TradeInstrument* sber = AddLeg(s, TerminalQuik, "SBER", -1);
    TradeInstrument* eurusd = AddLeg(s, TerminalMetaTrader, "EURUSD", 1);

    const std::string scenario = program.File("scenario.txt");
    std::ofstream(scenario) << "param SBER Sber 250 250.5 250 1\nexport all\nserve\n";
    ASSERT_TRUE(
        terminal.Start("quik-terminal", {"--scenario", scenario, "--quik-folder", quikFolder,
                                         "--service", engine.Settings().DdeServiceName}));
    ASSERT_EQ(terminal.ReadLine(), "ready");
    ASSERT_TRUE(metaTrader.Start("metatrader-side", {std::to_string(MetaTraderKey), mtFolder}));
    ASSERT_EQ(metaTrader.ReadLine(), "ready");

    f.ConnectAction(TerminalQuik)->trigger();
    ASSERT_TRUE(engine.Connections().Connected(TerminalQuik))
        << f.LogMemo->toPlainText().toStdString();
    const int afterConnect = f.LogMemo->document()->blockCount();
    // Ambrel's broadcast of its connection reaches the log through WM_QUIK_REPLY.
    ASSERT_TRUE(ServeUntil([&] { return f.LogMemo->document()->blockCount() > afterConnect; }))
        << f.LogMemo->toPlainText().toStdString();
    f.ConnectAction(TerminalMetaTrader)->trigger();
    ASSERT_TRUE(engine.Connections().Connected(TerminalMetaTrader));
    EXPECT_FALSE(f.ConnectAction(TerminalMetaTrader)->isEnabled());
    EXPECT_TRUE(f.DisconnectAction(TerminalMetaTrader)->isEnabled());

    // Both legs quoted: the spread's points and the panel's prices, and Buy is offered.
    ASSERT_TRUE(ServeUntil([&] {
        return !f.CurBidE->text().isEmpty() && !f.CurOfferE->text().isEmpty() &&
               f.LongB->isEnabled();
    })) << f.LogMemo->toPlainText().toStdString();
    EXPECT_GT(engine.Series().Dates.Count, 0);
    EXPECT_EQ(f.CurBidE->text().toStdString(), FloatToStrFDot(s.SpreadBid.load(), ffFixed, 15, 5));

    f.LongB->click();
    ASSERT_TRUE(ServeUntil([&] { return f.engine().Orders()->SignalBusy.load() == 0; }))
        << f.LogMemo->toPlainText().toStdString();
    ASSERT_TRUE(ServeUntil([&] {
        return sber->PositionLots() == 1 && eurusd->FilledVolume.load() == -0.1;
    })) << "SBER "
        << sber->PositionLots() << ", EURUSD " << eurusd->FilledVolume.load() << "\n"
        << f.LogMemo->toPlainText().toStdString();
    EXPECT_TRUE(Logged(QString::fromUtf8("Отправлен сигнал продать 7:EURUSD")));
    ASSERT_TRUE(ServeUntil([&] { return s.BalancedQuantity.load() == 1; }));
    ASSERT_TRUE(ServeUntil([&] { return f.BalancedQuantityE->text() == "1"; }));

    // The order threads write in the language applied when they write.
    f.LanguageMIClick(f.LanguageMI->findChild<QAction*>("EnglishMI"));
    ASSERT_TRUE(ServeUntil([&] { return f.CloseB->isEnabled(); }));
    f.CloseB->click();
    ASSERT_TRUE(ServeUntil([&] {
        return f.engine().Orders()->SignalBusy.load() == 0 && sber->PositionLots() == 0 &&
               eurusd->FilledVolume.load() == 0;
    })) << f.LogMemo->toPlainText().toStdString();
    EXPECT_TRUE(Logged("Signal sent buy 7:EURUSD")) << f.LogMemo->toPlainText().toStdString();
    f.LanguageMIClick(f.LanguageMI->findChild<QAction*>("RussianMI"));

    f.DisconnectAction(TerminalMetaTrader)->trigger();
    f.DisconnectAction(TerminalQuik)->trigger();
    EXPECT_TRUE(Logged(QString::fromUtf8("Соединение с Meta Trader разорвано")));
    EXPECT_TRUE(Logged(QString::fromUtf8("Соединение с Ambrel разорвано")));
    // Ambrel leaves once its terminal has no system left.
    EXPECT_NE(engine.Connections().Bridge(TerminalQuik).Wait(30000), -1);

    f.close();
    WorkerThread::ReapFinished();
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
    form.reset();
}

} // namespace
