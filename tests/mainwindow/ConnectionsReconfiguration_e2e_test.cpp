// The "Связь" menu across the commands that change the data set-up: each disconnects the
// terminals through their disconnect actions, so afterwards every one of them connects again from
// the menu. The window runs offscreen with the real exchange libraries; the CQG and MetaTrader
// terminals are the simulated ones, the bridges stand-ins that only end.
#include "MainFormFixture.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "mainwindow/commands/MainCommands.h"
#include "project/files/ProjectFile.h"
#include "project/files/ProjectObjects.h"
#include "support/SpawnedProgram.h"

#include <QAction>
#include <QPlainTextEdit>

#include <algorithm>
#include <deque>
#include <fstream>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

// Used both as the MetaTrader leg's account and as the key the simulated MetaTrader side starts
// with, so the two meet.
constexpr int MetaTraderKey = 7;

// Every kind the menu offers once its library and bridge are there.
constexpr TerminalCode Connectable[] = {
    TerminalQuik, TerminalMetaTrader, TerminalSaxoTrader, TerminalIntegral,
    TerminalCqg,  TerminalRithmic,    TerminalDxFeed,     TerminalLmax,
};

// Indexed by the terminal code's numeric value, so the entries must stay in TerminalCode order.
// The table also names QuoteSpeed, which Connectable leaves out.
std::string NameOf(TerminalCode kind) {
    static const char* const names[] = {"QUIK",       "MetaTrader", "SaxoTrader",
                                        "QuoteSpeed", "Integral",   "CQG",
                                        "Rithmic",    "dxFeed",     "LMAX"};
    return names[static_cast<std::size_t>(kind)];
}

class ConnectionsAcrossReconfiguration : public MainFormFixture {
protected:
    // Links the exchange libraries and puts a stub program under each bridge's file name, so every
    // kind in Connectable is offered. The mt folder is the simulated MetaTrader side's working
    // folder.
    void SetUp() override {
        MainFormFixture::SetUp();
        LinkExchangeLibraries();
        for (const char* bridge : {"torvane", "pellwick", "brindlet/brindlet", "sorrelin/sorrelin",
                                   "sorrelin/ostrixserv", "hobbard/hobbard"})
            AddProgram(bridge);
        mtFolder = program.File("mt");
        std::filesystem::create_directories(mtFolder);
    }
    // The simulated terminals are stopped before the fixture's own teardown runs.
    void TearDown() override {
        cqg.Stop();
        metaTrader.Stop();
        MainFormFixture::TearDown();
    }

    // Writes a shell script that exits with status 0 and creates the subfolders that names such as
    // "sorrelin/ostrixserv" need. owner_all gives the script its execute permission.
    void AddProgram(const std::string& file) {
        const std::string path = program.File(file);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // Pushes the leg to Instruments and, by the sign of side, to ShortLegs (negative) or LongLegs
    // (zero or positive). Instruments keeps the order of the calls, and the tests rely on that
    // order: index 4 is the CQG leg.
    TradeInstrument* AddLeg(TerminalCode kind, const char* code, int account, int side) {
        TradingStructure& s = form->engine().Structure();
        auto* leg = new TradeInstrument();
        leg->Terminal = static_cast<std::uint8_t>(kind);
        leg->SecCode = code;
        leg->Account = account;
        leg->SpredSide = side;
        leg->Weight = 1;
        leg->MinSharesCountStep = 1;
        leg->CollectData = 1;
        // Only CQG legs carry item names; the scenarios quote EP under "Bid" and "Ask".
        if (kind == TerminalCqg) {
            leg->BidDDEItem = "Bid";
            leg->AskDDEItem = "Ask";
        }
        s.Instruments.Push(leg);
        (side < 0 ? s.ShortLegs : s.LongLegs).Push(leg);
        return leg;
    }

    // The window with a leg of every kind and the simulated CQG and MetaTrader terminals up.
    TMainForm& CreateWithLegs() {
        TMainForm& f = Create("Russian");
        // The lambda reads fileAnswer at each dialog, so a command can set the file just before it
        // triggers.
        answered->fileDialog = [this](bool, const FileDialogRequest&) { return fileAnswer; };
        // System id 1 here is what the SystemId command later changes to 2.
        f.engine().Structure().SystemID = 1;
        f.engine().Settings().QuikPath = program.File("quik");
        AddLeg(TerminalQuik, "SBER", 0, -1);
        AddLeg(TerminalMetaTrader, "EURUSD", MetaTraderKey, -1);
        AddLeg(TerminalSaxoTrader, "EURGBP", 0, -1);
        AddLeg(TerminalIntegral, "USDJPY", 0, -1);
        AddLeg(TerminalCqg, "EP", 0, 1);
        AddLeg(TerminalRithmic, "ES", 71, 1);
        AddLeg(TerminalDxFeed, "NQ", 72, 1);
        AddLeg(TerminalLmax, "GBPUSD", 73, 1);

        const std::string scenario = program.File("cqg.txt");
        std::ofstream(scenario) << "set EP Bid 4510.25 Ask 4510.5\nserve\n";
        EXPECT_TRUE(cqg.Start("cqg-dde", {"--scenario", scenario}));
        // Each simulated terminal prints "ready" once it is up; the test waits for that line
        // before going on.
        EXPECT_EQ(cqg.ReadLine(), "ready");
        EXPECT_TRUE(metaTrader.Start("metatrader-side", {std::to_string(MetaTraderKey), mtFolder}));
        EXPECT_EQ(metaTrader.ReadLine(), "ready");
        return f;
    }

    std::string Log() const { return form->LogMemo->toPlainText().toStdString(); }

    // Connects the kind from the menu; true when the connection is up and the menu shows it.
    ::testing::AssertionResult ConnectFromMenu(TerminalCode kind) {
        QAction* connect = form->ConnectAction(kind);
        // A hidden or disabled connect action fails at once, without triggering anything.
        if (!connect->isVisible() || !connect->isEnabled())
            return ::testing::AssertionFailure() << NameOf(kind) << ": connect not offered";
        connect->trigger();
        // The whole log is attached, so the failure shows why the connection did not come up.
        if (!form->engine().Connections().Connected(kind))
            return ::testing::AssertionFailure() << NameOf(kind) << " did not connect\n" << Log();
        return MenuShows(kind, true);
    }

    ::testing::AssertionResult MenuShows(TerminalCode kind, bool connected) {
        const bool up = form->engine().Connections().Connected(kind);
        const bool connectOn = form->ConnectAction(kind)->isEnabled();
        const bool disconnectOn = form->DisconnectAction(kind)->isEnabled();
        // Success needs the connection state to match and exactly one action enabled: connect
        // while down, disconnect while up.
        if (up == connected && connectOn == !connected && disconnectOn == connected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << NameOf(kind) << ": connected " << up << ", connect action " << connectOn
               << ", disconnect action " << disconnectOn << "; wanted connected " << connected;
    }

    std::string mtFolder;
    std::string fileAnswer;
    SpawnedProgram cqg;
    SpawnedProgram metaTrader;
};

// What a command's user answers with.
struct Answers {
    // questions, file and windows are references to the fixture's answers, fileAnswer and
    // answering window, so a command's lambda changes what those dialogs will reply. folder is a
    // copy of the program's path.
    std::deque<bool>& questions;
    std::string& file;
    std::string folder;
    AnsweringWindow& windows;
};

struct Reconfiguration {
    const char* name;
    // Gives the command as the user does.
    void (*run)(Answers& answers, TMainForm& form);
    // Only the library kinds go, Ostrix's and Venlow's (a new system id); else every kind but
    // QUIK.
    bool librariesOnly;
};

// Lets gtest print the case by its name.
void PrintTo(const Reconfiguration& r, std::ostream* os) {
    *os << r.name;
}

class ReconfigurationCommand : public ConnectionsAcrossReconfiguration,
                               public ::testing::WithParamInterface<Reconfiguration> {};

TEST_P(ReconfigurationCommand, LeavesEveryTerminalConnectableFromTheMenu) {
    const Reconfiguration& command = GetParam();
    // Every kind is connected first, so each command's disconnects show in the menu.
    TMainForm& f = CreateWithLegs();
    for (TerminalCode kind : Connectable)
        ASSERT_TRUE(ConnectFromMenu(kind));

    Answers user{answers, fileAnswer, program.Path(), *answered};
    command.run(user, f);

    for (TerminalCode kind : Connectable) {
        // QUIK always stays connected. In the library-only case, so does any kind that goes
        // through neither Ostrix nor Venlow, such as CQG. In every other case only QUIK stays.
        const bool stays = kind == TerminalQuik ||
                           (command.librariesOnly && !ThroughOstrix(kind) && !ThroughVenlow(kind));
        EXPECT_TRUE(MenuShows(kind, stays));
    }
    // Each kind the command disconnected must connect again from the menu.
    for (TerminalCode kind : Connectable) {
        if (!f.engine().Connections().Connected(kind)) {
            EXPECT_TRUE(ConnectFromMenu(kind));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ReconfigurationCommand,
    ::testing::Values(
        Reconfiguration{
            "ClearData",
            [](Answers&, TMainForm& f) { f.Commands().Action("AClearData")->trigger(); }, false},
        Reconfiguration{"LoadData",
                        [](Answers& user, TMainForm& f) {
                            // The same file answers both the save dialog and the load dialog that
                            // follows it.
                            user.file = user.folder + "/data.txt";
                            f.Commands().Action("ASaveData")->trigger();
                            f.Commands().Action("ALoadData")->trigger();
                        },
                        false},
        Reconfiguration{"TimeFrame",
                        [](Answers& user, TMainForm& f) {
                            user.windows.commonSettings = [](int& timeFrame, int&) {
                                // Flips between 5 and 15, so the time frame changes whichever
                                // value it had.
                                timeFrame = timeFrame == 5 ? 15 : 5;
                            };
                            // The command's one queued question is answered false.
                            user.questions = {false};
                            f.Commands().Action("ACommonSettings")->trigger();
                        },
                        false},
        Reconfiguration{"LegWeight",
                        [](Answers& user, TMainForm& f) {
                            user.windows.instrumentSettings = [](TradingStructure& copy) {
                                // Doubles the first leg's weight in the copy; returning 1 accepts
                                // the dialog.
                                copy.Instruments[0]->Weight = 2;
                                return 1;
                            };
                            user.questions = {false, false};
                            f.Commands().Action("AComplexInstrumentSettings")->trigger();
                        },
                        false},
        Reconfiguration{"NewProject",
                        [](Answers& user, TMainForm& f) {
                            user.questions = {false};
                            f.Commands().Action("ANewSettings")->trigger();
                        },
                        false},
        Reconfiguration{"OpenProject",
                        [](Answers& user, TMainForm& f) {
                            const std::string path = user.folder + "/Other.ini";
                            // Saves the current project as Other.ini, so the open command has a
                            // file to load. The start dialog returns that path with choice 2.
                            ASSERT_TRUE(SaveProject(path, f.engine().Project()));
                            user.file = path;
                            user.windows.startDialog = [path](const std::vector<std::string>&, bool,
                                                              int& choice) {
                                choice = 2;
                                return path;
                            };
                            f.Commands().Action("ALoadSettings")->trigger();
                            ASSERT_EQ(f.engine().Settings().ProjectFileName, path);
                        },
                        false},
        Reconfiguration{"SystemId",
                        [](Answers& user, TMainForm& f) {
                            // Changes the system id from 1 to 2. No question is queued for this
                            // command.
                            user.windows.commonSettings = [](int&, int& systemId) { systemId = 2; };
                            f.Commands().Action("ACommonSettings")->trigger();
                            ASSERT_EQ(f.engine().Structure().SystemID, 2);
                        },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// A new system id: every library terminal goes through its disconnect action and is named in the
// notice, so none stays "connected" while its quotes go to the old id; connected again, each gets
// its quotes under the new id, and no relation of the old id is left. QUIK and CQG do not depend
// on the id and stay up with their quotes.
TEST_F(ConnectionsAcrossReconfiguration, ANewSystemIdLeavesNoTerminalConnectedButSilent) {
    TMainForm& f = CreateWithLegs();
    // CQG moves its price all along, so a quote that arrives later can be told.
    cqg.Stop();
    const std::string moving = program.File("cqg-moving.txt");
    std::ofstream(moving)
        << "wait-advise 2\nmove EP Bid Ask 4510.25 4510.5 0.25 100000 20\nserve\n";
    ASSERT_TRUE(cqg.Start("cqg-dde", {"--scenario", moving}));
    ASSERT_EQ(cqg.ReadLine(), "ready");
    for (TerminalCode kind : Connectable)
        ASSERT_TRUE(ConnectFromMenu(kind));
    TradingStructure& s = f.engine().Structure();
    // The fifth AddLeg call in CreateWithLegs made the CQG leg.
    TradeInstrument* cqgLeg = s.Instruments[4];
    // Reads Bid between the leg's Lock and Unlock.
    const auto bidOf = [](TradeInstrument* leg) {
        leg->Lock();
        const double bid = leg->Bid;
        leg->Unlock();
        return bid;
    };
    // Waits for a first CQG quote, so the comparison after the change starts from a real price.
    ASSERT_TRUE(ServeUntil([&] { return bidOf(cqgLeg) > 0; })) << Log();

    answered->commonSettings = [](int&, int& systemId) { systemId = 2; };
    // Cleared, so the count below holds only the notice from this command.
    messages.clear();
    f.Commands().Action("ACommonSettings")->trigger();
    ASSERT_EQ(s.SystemID, 2);
    ASSERT_EQ(messages.size(), 1u);
    // The notice names the six library terminals and leaves out QUIK and CQG.
    EXPECT_EQ(messages[0], "Изменился ID терминала.\nДля реал-тайм работы необходимо "
                           "переустановить соединение с терминалами: Meta Trader, SaxoTrader, "
                           "Integral, Rithmic, dxFeed, LMAX");
    for (TerminalCode kind : Connectable)
        EXPECT_TRUE(MenuShows(kind, kind == TerminalQuik || kind == TerminalCqg));
    const double cqgBid = bidOf(cqgLeg);
    // A bid above the one read just after the change proves CQG kept delivering under the new id.
    EXPECT_TRUE(ServeUntil([&] { return bidOf(cqgLeg) > cqgBid; })) << "CQG went silent";

    exchange::OstrixLibrary& ostrix = f.engine().Ostrix();
    exchange::VenlowLibrary& venlow = f.engine().Venlow();
    // Rows of the legs from Instruments: each kind's leg, its key and a price of its own.
    struct Quoted {
        TerminalCode kind;
        int leg;
        double bid;
    };
    // Leg indexes follow the AddLeg order. Each bid differs from the others, so every leg's
    // arrival can be checked on its own.
    const Quoted quoted[] = {
        {TerminalMetaTrader, 1, 1.2345}, // from the simulated terminal
        {TerminalSaxoTrader, 2, 0.8512}, {TerminalIntegral, 3, 151.25},
        {TerminalRithmic, 5, 5012.5},    {TerminalDxFeed, 6, 17890.25},
        {TerminalLmax, 7, 1.2642},
    };
    for (const Quoted& q : quoted) {
        TradeInstrument* leg = s.Instruments[q.leg];
        leg->Lock();
        // Zeroed so a quote from before the change cannot satisfy the wait below.
        leg->Bid = leg->Offer = 0;
        leg->Unlock();
        // Checked before reconnecting: no subscriber may remain for the leg's account and symbol.
        EXPECT_EQ((ThroughOstrix(q.kind)
                       ? ostrix.GetSymbolSubscribersCount(leg->Account, leg->SecCode.c_str())
                       : venlow.GetSymbolSubscribersCount(leg->Account, leg->SecCode.c_str())),
                  0)
            << NameOf(q.kind) << ": a relation of the old id is left";
        ASSERT_TRUE(ConnectFromMenu(q.kind));
    }
    // The bridges' quotes, as they write them; they reach only the systems related now.
    const auto publish = [&] {
        for (const Quoted& q : quoted) {
            if (q.kind == TerminalMetaTrader)
                continue;
            TradeInstrument* leg = s.Instruments[q.leg];
            // Chooses the library the kind goes through; both SetData entries take the same
            // arguments.
            const auto set = ThroughOstrix(q.kind) ? ostrix.SetData : venlow.SetData;
            set(leg->Account, leg->SecCode.c_str(), 16, 12, 2026, 10, 0, 0, q.bid + 0.5, q.bid,
                exchange::QUOTE_STATUS_LIVE);
        }
    };
    // publish runs on every poll until all six legs show their own bids. The MetaTrader leg's bid
    // comes from the simulated terminal instead.
    ASSERT_TRUE(ServeUntil([&] {
        publish();
        return std::all_of(std::begin(quoted), std::end(quoted),
                           [&](const Quoted& q) { return bidOf(s.Instruments[q.leg]) == q.bid; });
    })) << Log();
    // After reconnecting, each symbol has exactly one subscriber.
    for (const Quoted& q : quoted) {
        const TradeInstrument* leg = s.Instruments[q.leg];
        EXPECT_EQ((ThroughOstrix(q.kind)
                       ? ostrix.GetSymbolSubscribersCount(leg->Account, leg->SecCode.c_str())
                       : venlow.GetSymbolSubscribersCount(leg->Account, leg->SecCode.c_str())),
                  1)
            << NameOf(q.kind) << ": related under the new id alone";
    }
}

// The CQG terminal ending its conversations disconnects CQG through its action as well.
TEST_F(ConnectionsAcrossReconfiguration, CqgEndingItsConversationsLeavesItConnectable) {
    TMainForm& f = CreateWithLegs();
    ASSERT_TRUE(ConnectFromMenu(TerminalCqg));
    // Stopping the simulated terminal ends its conversations; the wait lasts until the engine
    // reports CQG disconnected.
    cqg.Stop();
    ASSERT_TRUE(ServeUntil([&] { return !f.engine().Connections().Connected(TerminalCqg); }))
        << Log();
    EXPECT_TRUE(MenuShows(TerminalCqg, false));

    const std::string scenario = program.File("cqg.txt");
    // Reuses the cqg.txt scenario that CreateWithLegs wrote.
    ASSERT_TRUE(cqg.Start("cqg-dde", {"--scenario", scenario}));
    ASSERT_EQ(cqg.ReadLine(), "ready");
    EXPECT_TRUE(ConnectFromMenu(TerminalCqg));
}

} // namespace
