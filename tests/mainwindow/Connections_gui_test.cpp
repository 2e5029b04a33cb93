// The "Связь" menu: which connections are offered, and how its actions follow the connections.
#include "MainFormFixture.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/SharedLocks.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "exchange/ExchangeRecords.h"
#include "mainwindow/chart/ChartView.h"
#include "platform/ipc/MessageWindow.h"
#include "widgets/chart/ChartSeries.h"
#include "widgets/chart/ChartWidget.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <fstream>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

// Stubs bridge programs by name and checks how the menu shows each kind.
class ConnectionMenu : public MainFormFixture {
protected:
    // A stand-in bridge program that only ends.
    void AddProgram(const std::string& file) {
        const std::string path = program.File(file);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // A kind counts as offered only when both its connect and disconnect actions are visible.
    bool Offered(TerminalCode kind) {
        return form->ConnectAction(kind)->isVisible() && form->DisconnectAction(kind)->isVisible();
    }
    // Log lines end with the message text after ": ", so the tests compare only that tail.
    QString LastLogLine() { return form->LogMemo->document()->lastBlock().text(); }
};

TEST_F(ConnectionMenu, WithoutLibrariesOnlyQuikAndCqgAreOffered) {
    // The bridges are present but no libraries are linked.
    AddProgram("torvane");
    AddProgram("hobbard/hobbard");
    TMainForm& f = Create();
    EXPECT_TRUE(Offered(TerminalQuik));
    EXPECT_TRUE(Offered(TerminalCqg));
    // Every other kind, QuoteSpeed included, stays hidden.
    for (TerminalCode kind : {TerminalMetaTrader, TerminalSaxoTrader, TerminalIntegral,
                              TerminalRithmic, TerminalDxFeed, TerminalLmax, TerminalQuoteSpeed})
        EXPECT_FALSE(Offered(kind)) << static_cast<int>(kind);

    // QUIK without Gorrick reports the library and stays disconnected.
    f.ConnectAction(TerminalQuik)->trigger();
    // After the failure both actions stay enabled and the connection stays down.
    EXPECT_TRUE(LastLogLine().endsWith(": Ошибка при обращении к Gorrick.dll"));
    EXPECT_TRUE(f.ConnectAction(TerminalQuik)->isEnabled());
    EXPECT_TRUE(f.DisconnectAction(TerminalQuik)->isEnabled());
    EXPECT_FALSE(f.engine().Connections().Connected(TerminalQuik));
}

TEST_F(ConnectionMenu, TheLibrariesAndTheBridgesFoundByNameDecideTheRest) {
    LinkExchangeLibraries();
    AddProgram("torvane");
    AddProgram("hobbard/hobbard");
    AddProgram("sorrelin/sorrelin"); // without its server program: offered all the same
    // This file is not under a name the window looks for, so it offers nothing.
    AddProgram("Pellwick.exe");      // not the bridge's name
    TMainForm& f = Create();
    for (TerminalCode kind : {TerminalQuik, TerminalMetaTrader, TerminalSaxoTrader, TerminalLmax,
                              TerminalDxFeed, TerminalCqg})
        EXPECT_TRUE(Offered(kind)) << static_cast<int>(kind);
    for (TerminalCode kind : {TerminalIntegral, TerminalRithmic, TerminalQuoteSpeed})
        EXPECT_FALSE(Offered(kind)) << static_cast<int>(kind);
    // dxFeed's Available flag is 1 even though the sorrelin server program is missing.
    EXPECT_EQ(f.engine().Flags().Available[static_cast<std::size_t>(TerminalDxFeed)], 1);

    // dxFeed connects; its bridge is not started without the server.
    f.ConnectAction(TerminalDxFeed)->trigger();
    EXPECT_TRUE(f.engine().Connections().Connected(TerminalDxFeed));
    EXPECT_FALSE(f.engine().Connections().Bridge(TerminalDxFeed).Running());
}

TEST_F(ConnectionMenu, ConnectAndDisconnectSwapTheActionsAndTheFamilyFlagFollows) {
    LinkExchangeLibraries();
    AddProgram("hobbard/hobbard");
    TMainForm& f = Create();
    TerminalFlags& flags = f.engine().Flags();

    f.ConnectAction(TerminalMetaTrader)->trigger();
    EXPECT_TRUE(LastLogLine().endsWith(": Соединение с Meta Trader установлено"));
    EXPECT_FALSE(f.ConnectAction(TerminalMetaTrader)->isEnabled());
    EXPECT_TRUE(f.DisconnectAction(TerminalMetaTrader)->isEnabled());
    // Counts the log's lines, so the second connect can be shown to add none.
    const int lines = f.LogMemo->document()->blockCount();
    f.ConnectExecute(TerminalMetaTrader); // a second connect does nothing
    EXPECT_EQ(f.LogMemo->document()->blockCount(), lines);

    f.ConnectAction(TerminalLmax)->trigger();
    EXPECT_TRUE(f.engine().Connections().Connected(TerminalLmax));
    f.DisconnectAction(TerminalLmax)->trigger();
    // The flag stays 1 after LMAX disconnects, because MetaTrader is still connected. It falls to
    // 0 only once MetaTrader disconnects as well.
    EXPECT_EQ(flags.MetaTraderFamilyConnected.load(), 1);
    EXPECT_TRUE(f.ConnectAction(TerminalLmax)->isEnabled());
    EXPECT_FALSE(f.DisconnectAction(TerminalLmax)->isEnabled());
    f.DisconnectAction(TerminalMetaTrader)->trigger();
    EXPECT_EQ(flags.MetaTraderFamilyConnected.load(), 0);
    EXPECT_TRUE(LastLogLine().endsWith(": Соединение с Meta Trader разорвано"));
    EXPECT_TRUE(f.ConnectAction(TerminalMetaTrader)->isEnabled());
    EXPECT_FALSE(f.DisconnectAction(TerminalMetaTrader)->isEnabled());
}

// A library lacking one export: its connections are offered, and connect unless they call it.
struct PartialLibraryCase {
    const char* name;
    const char* file;   // the library taken from the partial build
    const char* folder; // which one: the export it lacks
    TerminalCode kind;
    const char* logged; // the last log line's text after connecting
    bool connected;
};

void PrintTo(const PartialLibraryCase& c, std::ostream* os) {
    *os << c.name;
}

class PartialLibrary : public ConnectionMenu,
                       public ::testing::WithParamInterface<PartialLibraryCase> {};

TEST_P(PartialLibrary, OnlyTheEntriesAConnectionCallsAreRequired) {
    const PartialLibraryCase& c = GetParam();
    // Every library except the one under test is linked from the normal build.
    for (const char* name : {"libgorrick.so", "libostrix.so", "libvenlow.so"}) {
        if (std::string(name) != c.file)
            LinkFromBuild(name);
    }
    const std::string partial =
        std::string(KALVORIS_PARTIAL_LIBRARIES) + "/" + c.folder + "/" + c.file;
    ASSERT_TRUE(std::filesystem::exists(partial)) << partial;
    // The library under test is linked from the partial build folder named for the export it
    // lacks.
    std::filesystem::create_symlink(partial, program.File(c.file));
    AddProgram("torvane");
    TMainForm& f = Create();
    EXPECT_TRUE(Offered(c.kind));

    form->ConnectAction(c.kind)->trigger();
    // The connection comes up only when it does not call the missing export.
    EXPECT_EQ(f.engine().Connections().Connected(c.kind), c.connected);
    EXPECT_TRUE(LastLogLine().endsWith(QString(": ") + c.logged)) << LastLogLine().toStdString();
    EXPECT_EQ(form->ConnectAction(c.kind)->isEnabled(), !c.connected);
    // A connection that came up must also go down through its disconnect action.
    if (c.connected) {
        form->DisconnectAction(c.kind)->trigger();
        EXPECT_FALSE(f.engine().Connections().Connected(c.kind));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionMenu, PartialLibrary,
    ::testing::Values(
        PartialLibraryCase{"OstrixWithoutTheTerminalList", "libostrix.so",
                           "without-GetActiveTerminalList", TerminalMetaTrader,
                           "Соединение с Meta Trader установлено", true},
        PartialLibraryCase{"OstrixWithoutData", "libostrix.so", "without-GetData",
                           TerminalMetaTrader, "Ошибка при обращении к Ostrix.dll", false},
        PartialLibraryCase{"VenlowWithoutReplies", "libvenlow.so", "without-GetReply",
                           TerminalSaxoTrader, "Ошибка при обращении к Venlow.dll", false},
        PartialLibraryCase{"GorrickWithoutReplies", "libgorrick.so", "without-GetReply",
                           TerminalQuik, "Ошибка при обращении к Gorrick.dll", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's mailbox as the exchange libraries and the chart post to it: a number outside the
// message map changes nothing, and the chart's refresh request that follows brings the new
// points onto the chart.
TEST_F(ConnectionMenu, MessagesPostedToTheWindowReachTheirHandlers) {
    TMainForm& f = Create();
    // With the chart timer off, only the posted WM_UPDATE_CHART can refresh the chart.
    f.Commands().SetChartTimerEnabled(false);
    auto* view = qobject_cast<ChartView*>(f.ChartView());
    ASSERT_NE(view, nullptr);
    // The spread's lines are made by the first refresh.
    const auto bids = [view] {
        ChartWidget* chart = view->Chart();
        return chart->SeriesCount() > 0 ? chart->Series(0)->Count() : 0;
    };
    const int before = bids();
    {
        TTimeSeriesSet& set = f.engine().Series();
        // The three points are pushed under SeriesLock, each with its own time.
        std::lock_guard<CriticalSection> lock(f.engine().Locks().SeriesLock);
        for (int i = 0; i < 3; ++i) {
            set.Dates.Push(20260105);
            set.Times.Push(100000 + i);
            set.BidSerie()->Data.Push(100 + i);
            set.OfferSerie()->Data.Push(101 + i);
        }
    }
    // Each number is posted; only the last one, WM_UPDATE_CHART, is expected to bring the points
    // onto the chart.
    for (std::uint32_t message : {1024u, 1029u, 15u, WM_UPDATE_CHART})
        ASSERT_TRUE(ipc::MessageWindow::post(f.WindowHandle(), message, 0, 0)) << message;
    // Exactly three more points must appear.
    EXPECT_TRUE(ServeUntil([&] { return bids() == before + 3; })) << bids();
}

} // namespace
