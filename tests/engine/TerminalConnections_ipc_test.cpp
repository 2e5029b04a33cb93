// The connect and disconnect commands against the real exchange libraries of this process, with
// a program folder of stand-in bridge programs that write down how they were started.
#include "engine/TerminalConnections.h"

#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace kalvoris;

namespace {

// Tests TerminalConnections against exchange libraries loaded in this process, with every part it
// needs owned by the fixture. A test adds legs to the trading structure, builds
// TerminalConnections from Parts(), and issues connect and disconnect commands. It then checks the
// family flag, the update events in the shared locks, the log keys recorded by the services, and
// the libraries' own state. Bridge programs are small shell scripts in a temporary program folder
// that append a line to started.txt, and the tests poll that file to see which bridges started and
// how.
class TerminalConnectionsTest : public ::testing::Test {
protected:
    // SystemID is set before any TerminalConnections is built. Only these three libraries are
    // loaded, so a library object created later in a test stays unloaded.
    void SetUp() override {
        structure.SystemID = 4;
        test::loadExchangeLibrary(ostrix);
        test::loadExchangeLibrary(venlow);
        test::loadExchangeLibrary(gorrick);
    }

    // Parts holds pointers to fixture members, so each TerminalConnections must not outlive the
    // fixture. A test may replace single parts before constructing, as the missing-library test
    // does.
    TerminalConnections::Parts Parts() {
        TerminalConnections::Parts parts;
        parts.Structure = &structure;
        parts.Locks = &locks;
        parts.Settings = &settings;
        parts.Services = &services;
        parts.Flags = &flags;
        parts.Gorrick = &gorrick;
        parts.Ostrix = &ostrix;
        parts.Venlow = &venlow;
        // The log shows the keys, so a line names its text.
        parts.Text = [](const std::string& key) { return key; };
        // Bridges are looked up under the temporary folder, so only the scripts a test writes
        // there can start.
        parts.ProgramFolder = programs.Path();
        return parts;
    }

    // The leg goes into the instrument list and, by the sign of side, into the short or long legs;
    // a side of 0 counts as long.
    TradeInstrument* AddLeg(const std::string& code, int side, int account, TerminalCode kind) {
        auto* leg = new TradeInstrument;
        leg->SecCode = code;
        leg->SpredSide = side;
        leg->Account = account;
        leg->Terminal = static_cast<uint8_t>(kind);
        structure.Instruments.Append(leg);
        (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
        return leg;
    }

    // A stand-in bridge: appends its working folder and arguments to started.txt.
    void AddBridge(const std::string& file) {
        // Names such as sorrelin/sorrelin need their subfolder created before the script can be
        // written.
        const std::string path = programs.File(file);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // $(pwd) records the folder the bridge was started in and $* its arguments. With no
        // arguments the line ends in a space, e.g. "brindlet/brindlet <programs>/brindlet ".
        std::ofstream(path) << "#!/bin/sh\necho \"" << file << " $(pwd) $*\" >> "
                            << programs.File("started.txt") << "\n";
        // Without the owner's execute bit the script could not be started.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // The whole file is reread on each poll until it has count lines. If the wait times out, the
    // lines read so far are returned and the caller's comparison reports the shortfall.
    std::vector<std::string> Started(size_t count) {
        std::vector<std::string> lines;
        test::WaitFor([&] {
            lines.clear();
            std::ifstream in(programs.File("started.txt"));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines.size() >= count;
        });
        return lines;
    }

    test::IpcTestNamespace ns;
    TempFolder programs;
    TradingStructure structure;
    SharedLocks locks;
    ProjectSettings settings;
    PlainMainWindowServices services;
    TerminalFlags flags;
    exchange::GorrickLibrary gorrick;
    exchange::OstrixLibrary ostrix;
    exchange::VenlowLibrary venlow;
};

// MetaTrader, LMAX and Rithmic share one family flag, which must stay 1 while any of the three is
// connected.
TEST_F(TerminalConnectionsTest, MetaTraderFamilyStaysConnectedUntilItsLastKindLeaves) {
    AddLeg("EURUSD", -1, 7, TerminalMetaTrader);
    AddLeg("GBPUSD", 1, 73, TerminalLmax);
    AddLeg("ES", 1, 71, TerminalRithmic);
    TerminalConnections connections(Parts());
    for (TerminalCode kind : {TerminalMetaTrader, TerminalLmax, TerminalRithmic})
        connections.Connect(kind);
    EXPECT_EQ(flags.MetaTraderFamilyConnected, 1);
    EXPECT_TRUE(locks.MTUpdateEvent.IsSet());
    EXPECT_FALSE(locks.SaxoUpdateEvent.IsSet());

    connections.Connect(TerminalLmax); // already connected: nothing, not even a line
    connections.Disconnect(TerminalLmax);
    EXPECT_EQ(flags.MetaTraderFamilyConnected, 1) << "MetaTrader is still up";
    connections.Disconnect(TerminalMetaTrader);
    EXPECT_EQ(flags.MetaTraderFamilyConnected, 1) << "Rithmic is still up";
    connections.Disconnect(TerminalRithmic);
    EXPECT_EQ(flags.MetaTraderFamilyConnected, 0);
    // A second disconnect of a closed kind adds no log line: the expected log holds one Rithmic
    // disconnect.
    connections.Disconnect(TerminalRithmic);
    // Text returns the key itself, so the log holds the raw keys in command order.
    EXPECT_EQ(services.LogLines(),
              (std::vector<std::string>{"RS_MT4_Connect", "RS_LMAX_Connect", "RS_Rithmic_Connect",
                                        "RS_LMAX_Disconnect", "RS_MT4_Disconnect",
                                        "RS_Rithmic_Disconnect"}));
    for (TerminalCode kind : {TerminalMetaTrader, TerminalLmax, TerminalRithmic})
        EXPECT_FALSE(connections.Connected(kind));
    // The relations are gone: the symbols have no subscriber left.
    EXPECT_EQ(ostrix.GetSymbolSubscribersCount(7, "EURUSD"), 0);
}

// Both legs use account 7 on the MetaTrader library.
TEST_F(TerminalConnectionsTest, TwoMetaTraderLegsQueueTheirCommandsWithConsecutiveIds) {
    AddLeg("GBPUSD", 1, 7, TerminalMetaTrader);
    AddLeg("EURUSD", -1, 7, TerminalMetaTrader); // short legs come first
    TerminalConnections connections(Parts());
    // TransID is read before Connect, because the queued commands take their ids from it in
    // sequence.
    const int firstId = structure.TransID;
    connections.Connect(TerminalMetaTrader);

    struct Command {
        int id;
        int type;
        std::string symbol;
        bool operator==(const Command&) const = default;
    };
    std::vector<Command> queued;
    // The queue is walked until GetCommand returns no positive id. GetCommand is called again
    // inside the loop to record that id before NextCommand moves on.
    while (ostrix.GetCommand(7) > 0) {
        char symbol[16] = {};
        ostrix.GetCommandSymbol(7, symbol);
        queued.push_back({ostrix.GetCommand(7), ostrix.GetCommandType(7), symbol});
        ostrix.NextCommand(7);
    }
    // Each symbol gets type 101 and then 103. The short leg EURUSD comes first, and the four ids
    // run from firstId to firstId + 3.
    const std::vector<Command> expected = {{firstId, 101, "EURUSD"},
                                           {firstId + 1, 103, "EURUSD"},
                                           {firstId + 2, 101, "GBPUSD"},
                                           {firstId + 3, 103, "GBPUSD"}};
    ASSERT_EQ(queued.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(queued[i].id, expected[i].id) << i;
        EXPECT_EQ(queued[i].type, expected[i].type) << i;
        EXPECT_EQ(queued[i].symbol, expected[i].symbol) << i;
    }
}

TEST_F(TerminalConnectionsTest, MissingLibraryOrRefusedRelationLeavesTheKindDisconnected) {
    AddLeg("EUR/USD", -1, 0, TerminalIntegral);
    // These library objects are never loaded. Integral fails with the Venlow error and QUIK with
    // the Gorrick error, as the log below shows.
    exchange::VenlowLibrary missing;
    exchange::GorrickLibrary noGorrick;
    TerminalConnections::Parts parts = Parts();
    parts.Venlow = &missing;
    parts.Gorrick = &noGorrick;
    TerminalConnections withoutLibraries(parts);
    withoutLibraries.Connect(TerminalIntegral);
    withoutLibraries.Connect(TerminalQuik);
    EXPECT_FALSE(withoutLibraries.Connected(TerminalIntegral));
    EXPECT_FALSE(withoutLibraries.Connected(TerminalQuik));

    // A system number beyond the library's table is refused.
    structure.SystemID = 1000;
    // This leg joins the same structure, so the Integral leg is still present for the second
    // TerminalConnections.
    AddLeg("EURUSD", 1, 7, TerminalMetaTrader);
    TerminalConnections connections(Parts());
    connections.Connect(TerminalMetaTrader);
    EXPECT_FALSE(connections.Connected(TerminalMetaTrader));
    EXPECT_EQ(flags.MetaTraderFamilyConnected, 0);
    EXPECT_FALSE(locks.MTUpdateEvent.IsSet());
    // Both TerminalConnections objects log into the same services, so the lines of the two halves
    // appear together in order.
    EXPECT_EQ(services.LogLines(), (std::vector<std::string>{"RS_Venlow_Error", "RS_Gorrick_Error",
                                                             "RS_MT4_Connection_Failure"}));
}

// Before any Connect, the three data messages are still claimed as handled, but they must not set
// an update event.
TEST_F(TerminalConnectionsTest, PollersAreWokenOnlyWhileTheirConnectionsAreUp) {
    AddLeg("EUR/USD", -1, 0, TerminalIntegral);
    AddLeg("EURUSD", 1, 7, TerminalMetaTrader);
    TerminalConnections connections(Parts());
    EXPECT_TRUE(connections.OnWindowMessage(exchange::WM_MT_DATA));
    EXPECT_TRUE(connections.OnWindowMessage(exchange::WM_SAXO_DATA));
    EXPECT_TRUE(connections.OnWindowMessage(exchange::WM_QUIK_REPLY));
    EXPECT_FALSE(connections.OnWindowMessage(exchange::WM_USER_BASE + 1));
    EXPECT_FALSE(locks.MTUpdateEvent.IsSet());
    EXPECT_FALSE(locks.SaxoUpdateEvent.IsSet());

    connections.Connect(TerminalIntegral);
    connections.Connect(TerminalMetaTrader);
    // Connect itself can set the events, so they are cleared to make sure the data calls set them.
    locks.MTUpdateEvent.Reset();
    locks.SaxoUpdateEvent.Reset();
    connections.OnMtData();
    connections.OnSaxoData();
    EXPECT_TRUE(locks.MTUpdateEvent.IsSet());
    EXPECT_TRUE(locks.SaxoUpdateEvent.IsSet());

    // This leaves neither the MetaTrader nor the Integral connection up, so the same calls must no
    // longer wake the pollers.
    connections.DisconnectAllButQuik();
    locks.MTUpdateEvent.Reset();
    locks.SaxoUpdateEvent.Reset();
    connections.OnMtData();
    connections.OnSaxoData();
    EXPECT_FALSE(locks.MTUpdateEvent.IsSet());
    EXPECT_FALSE(locks.SaxoUpdateEvent.IsSet());
}

TEST_F(TerminalConnectionsTest, QuikReplyLogsOnlyTheBroadcastsWithText) {
    TempFolder quik;
    // QUIK needs a folder to connect; an empty temporary one is enough here.
    settings.QuikPath = quik.Path();
    TerminalConnections connections(Parts());
    connections.Connect(TerminalQuik);
    ASSERT_TRUE(connections.Connected(TerminalQuik));
    const int system = connections.QuikSystem();
    const int terminal = connections.QuikTerminal();
    ASSERT_GE(system, 0);
    // Three replies are queued for this terminal. Only the first two carry text, so the log must
    // hold just those two texts.
    ASSERT_EQ(gorrick.SetReply(system, 0, terminal, exchange::QUIK_REPLY_CONNECT_ERROR, 0, 2, 0, "",
                               2, "no info.exe"),
              1);
    ASSERT_EQ(gorrick.SetReply(system, 0, terminal, exchange::QUIK_REPLY_CONNECTION_STATUS, 0, 10,
                               0, "connected", 0, ""),
              1);
    ASSERT_EQ(gorrick.SetReply(system, 0, terminal, exchange::QUIK_REPLY_CONNECTION_STATUS, 0, 11,
                               0, "", 0, ""),
              1);
    // Clearing the calls first means only the lines written by OnQuikReply are compared.
    services.ClearCalls();
    connections.OnQuikReply();
    EXPECT_EQ(services.LogLines(), (std::vector<std::string>{"no info.exe", "connected"}));

    connections.Disconnect(TerminalQuik);
    EXPECT_FALSE(connections.Connected(TerminalQuik));
    EXPECT_EQ(connections.QuikSystem(), system) << "kept after the disconnect";
    // The QUIK disconnect logs under the Ambrel key.
    EXPECT_EQ(services.LogLines().back(), "RS_Ambrel_Disconnect");
}

// The order side hears of every connection that closes, whichever command closed it, once.
TEST_F(TerminalConnectionsTest, EveryClosedConnectionIsToldOnce) {
    TempFolder quik;
    // QUIK must be connectable so the shut-down below has it to close first.
    settings.QuikPath = quik.Path();
    AddLeg("EURUSD", -1, 7, TerminalMetaTrader);
    AddLeg("GBPUSD", 1, 73, TerminalLmax);
    TerminalConnections connections(Parts());
    std::vector<TerminalCode> closed;
    // The handler records each closed kind in order; a duplicate entry would mean a connection was
    // reported twice.
    connections.SetClosedHandler([&](TerminalCode kind) { closed.push_back(kind); });
    for (TerminalCode kind : {TerminalQuik, TerminalMetaTrader, TerminalLmax})
        connections.Connect(kind);
    ASSERT_TRUE(connections.Connected(TerminalMetaTrader));

    // QUIK stays up, and MetaTrader then LMAX are reported in the order they were connected.
    connections.DisconnectAllButQuik(); // as a reconfiguration does
    EXPECT_EQ(closed, (std::vector<TerminalCode>{TerminalMetaTrader, TerminalLmax}));
    connections.Connect(TerminalMetaTrader);
    closed.clear();
    // LMAX was already closed and is not reported again; only QUIK and the reconnected MetaTrader
    // are.
    connections.DisconnectAll(); // as the shut-down does
    EXPECT_EQ(closed, (std::vector<TerminalCode>{TerminalQuik, TerminalMetaTrader}));
    connections.Disconnect(TerminalMetaTrader); // not connected: nothing closes
    EXPECT_EQ(closed.size(), 2u);
}

// A program that ends leaves its bridges running: another program may share them.
TEST_F(TerminalConnectionsTest, BridgesOutliveTheConnectionsThatStartedThem) {
    const char* files[] = {"ambrel",
                           "torvane",
                           "pellwick",
                           "brindlet/brindlet",
                           "sorrelin/sorrelin",
                           "sorrelin/ostrixserv",
                           "hobbard/hobbard"};
    for (const char* file : files) {
        const std::string path = programs.File(file);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Each script writes its own pid and then execs sleep, so that pid stays the pid of the
        // long-running bridge.
        std::ofstream(path) << "#!/bin/sh\necho $$ >> " << programs.File("started.txt")
                            << "\nexec sleep 600\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    TempFolder quik;
    settings.QuikPath = quik.Path();
    // A QUIK leg is added so the QUIK connection has an instrument to work with.
    AddLeg("SBER", -1, 0, TerminalQuik);
    {
        // The connections are destroyed at the end of this block, so the check below also covers
        // their destructor.
        TerminalConnections connections(Parts());
        for (TerminalCode kind : {TerminalQuik, TerminalSaxoTrader, TerminalIntegral,
                                  TerminalRithmic, TerminalDxFeed, TerminalLmax}) {
            connections.Connect(kind);
            ASSERT_TRUE(connections.Connected(kind)) << static_cast<int>(kind);
        }
        connections.DisconnectAll();
    }
    // One pid line is expected per file; a bridge that never started would leave the count short.
    const std::vector<std::string> started = Started(std::size(files));
    ASSERT_EQ(started.size(), std::size(files));
    for (const std::string& line : started) {
        const pid_t pid = std::stoi(line);
        int status = 0;
        // WNOHANG returns 0 while the child is still running, so any other result means the bridge
        // ended with its connection.
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "bridge " << pid << " has ended";
        // Killing and reaping each bridge keeps sleeping processes from staying behind for 600
        // seconds.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

struct BridgeCase {
    const char* name;
    TerminalCode kind;
    std::vector<std::string> programs; // present in the program folder
    std::vector<std::string> started;  // "file folder args"; $P the program folder, $C ours
};

void PrintTo(const BridgeCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture's setup and helpers are reused for each parameter.
class BridgeStart : public TerminalConnectionsTest,
                    public ::testing::WithParamInterface<BridgeCase> {};

TEST_P(BridgeStart, FoundBridgesStartFromTheirFolderWithTheirArguments) {
    const BridgeCase& c = GetParam();
    for (const std::string& program : c.programs)
        AddBridge(program);
    // Kinds that go through Venlow use account 0; the others use 71.
    AddLeg("X", 1, ThroughVenlow(c.kind) ? 0 : 71, c.kind);
    TerminalConnections connections(Parts());
    connections.Connect(c.kind);
    EXPECT_TRUE(connections.Connected(c.kind)) << "a missing bridge is not an error";
    std::vector<std::string> expected;
    for (const std::string& line : c.started) {
        std::string text = line;
        for (const auto& [mark, folder] :
             {std::pair<std::string, std::string>{"$P", programs.Path()},
              {"$C", std::filesystem::current_path().string()}}) {
            const auto at = text.find(mark);
            if (at != std::string::npos)
                text.replace(at, mark.size(), folder);
        }
        expected.push_back(text);
    }
    // Sorting makes the comparison independent of the order in which a server and its bridge write
    // their lines.
    std::sort(expected.begin(), expected.end());
    if (expected.empty()) {
        // When nothing should start, no bridge may be running and started.txt must never have been
        // created.
        EXPECT_FALSE(connections.Bridge(c.kind).Running());
        EXPECT_FALSE(std::filesystem::exists(programs.File("started.txt")));
        return;
    }
    // The bridge process is waited on with a limit of 10000 and must end with status 0 before its
    // lines are read.
    EXPECT_EQ(connections.Bridge(c.kind).Wait(10000), 0);
    std::vector<std::string> started = Started(expected.size());
    // A server and its bridge run side by side: their lines may come in either order.
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, expected);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalConnections, BridgeStart,
    ::testing::Values(
        BridgeCase{
            "Rithmic", TerminalRithmic, {"brindlet/brindlet"}, {"brindlet/brindlet $P/brindlet "}},
        BridgeCase{
            "DxFeedWithItsServer",
            TerminalDxFeed,
            {"sorrelin/sorrelin", "sorrelin/ostrixserv"},
            {"sorrelin/ostrixserv $P/sorrelin /regserver", "sorrelin/sorrelin $P/sorrelin "}},
        BridgeCase{"DxFeedWithoutItsServer", TerminalDxFeed, {"sorrelin/sorrelin"}, {}},
        BridgeCase{"LmaxMissing", TerminalLmax, {"brindlet/brindlet"}, {}},
        BridgeCase{"SaxoTrader", TerminalSaxoTrader, {"torvane"}, {"torvane $C "}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
