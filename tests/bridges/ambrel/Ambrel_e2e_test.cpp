// Ambrel as a program between Gorrick and the simulated QUIK terminal.
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "engine/TerminalConnections.h"
#include "peers/trans2quik/QuikOrdersSnapshot.h"
#include "platform/ipc/MessageWindow.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/QuikBroadcast.h"
#include "support/SpawnedProgram.h"
#include "support/WaitFor.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace kalvoris;
using kalvoris::exchange::TransReplyEntry;

namespace {

class AmbrelProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GuiProgramsBuilt) {
            GTEST_SKIP() << "ambrel is built only with the GUI";
        }
        ASSERT_TRUE(test::SpawnedProgram::Built("ambrel"));
        folder = (std::filesystem::temp_directory_path() /
                  ("ambrel-e2e-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::remove_all(folder);
        test::loadExchangeLibrary(gorrick);
        ASSERT_TRUE(window.create()) << window.error();
        TerminalConnections::Parts parts;
        parts.Structure = &structure;
        parts.Locks = &locks;
        parts.Settings = &settings;
        parts.Services = &services;
        parts.Flags = &flags;
        parts.Gorrick = &gorrick;
        parts.Ostrix = &ostrix;
        parts.Venlow = &venlow;
        parts.ProgramFolder = KALVORIS_BIN_DIR;
        parts.Window = window.handle();
        connection = std::make_unique<TerminalConnections>(parts);
    }
    void TearDown() override {
        if (connection) {
            Disconnect();
        }
        connection.reset();
        terminal.Stop();
        std::filesystem::remove_all(folder);
    }

    void StartTerminal() {
        ASSERT_TRUE(terminal.Start("quik-transactions", {folder}));
        ASSERT_EQ(terminal.ReadLine(), "ready");
    }

    void Connect() {
        settings.QuikPath = folder;
        connection->Connect(TerminalQuik);
        ASSERT_TRUE(connection->Connected(TerminalQuik))
            << ::testing::PrintToString(services.LogLines());
    }
    // The disconnect command; Ambrel then closes by itself: its exit status.
    int Disconnect() {
        connection->Disconnect(TerminalQuik);
        return connection->Bridge(TerminalQuik).Wait(10000);
    }
    bool WaitForConnectionStatus() {
        return test::WaitForQuikBroadcast(gorrick, connection->QuikSystem(),
                                          exchange::QUIK_REPLY_CONNECTION_STATUS, 10);
    }

    bool WaitReply(int id, TransReplyEntry& reply) {
        for (int i = 0; i < 10000; ++i) {
            if (gorrick.GetReply(connection->QuikSystem(), id, &reply) == 1) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    test::IpcTestNamespace ns;
    exchange::GorrickLibrary gorrick;
    exchange::OstrixLibrary ostrix;
    exchange::VenlowLibrary venlow;
    ipc::MessageWindow window;
    std::string folder;
    test::SpawnedProgram terminal;
    TradingStructure structure;
    SharedLocks locks;
    ProjectSettings settings;
    PlainMainWindowServices services;
    TerminalFlags flags;
    std::unique_ptr<TerminalConnections> connection;
};

} // namespace

TEST_F(AmbrelProgram, PassesTransactionsAndEndsWhenTheLastSystemLeaves) {
    StartTerminal();
    Connect();
    ASSERT_TRUE(WaitForConnectionStatus());

    const char* texts[] = {
        "ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=41; CLASSCODE=TQBR; SECCODE=SBER; "
        "ACTION=NEW_ORDER; OPERATION=B; PRICE=101.5; QUANTITY=3;",
        "ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=42; CLASSCODE=TQBR; SECCODE=GAZP; "
        "ACTION=NEW_ORDER; OPERATION=S; PRICE=99; QUANTITY=1;",
    };
    ASSERT_EQ(
        gorrick.SetCommand(connection->QuikSystem(), connection->QuikTerminal(), 41, texts[0]), 1);
    ASSERT_EQ(
        gorrick.SetCommand(connection->QuikSystem(), connection->QuikTerminal(), 42, texts[1]), 1);
    TransReplyEntry first{};
    TransReplyEntry second{};
    ASSERT_TRUE(WaitReply(41, first));
    ASSERT_TRUE(WaitReply(42, second));
    EXPECT_EQ(first.status, exchange::QUIK_REPLY_TRANSACTION);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.replyCode, 3);
    EXPECT_GT(first.orderNumber, 0);
    EXPECT_GT(std::strlen(first.message), 0u);
    EXPECT_EQ(second.orderNumber, first.orderNumber + 1);

    // The replies woke the registered window.
    ipc::WindowMessage m{};
    ASSERT_TRUE(window.waitReceive(m, 5000));
    EXPECT_EQ(m.message, exchange::WM_QUIK_REPLY);

    EXPECT_EQ(Disconnect(), 0);
}

TEST_F(AmbrelProgram, SecondInstanceForTheSameTerminalEndsAtOnce) {
    StartTerminal();
    Connect();
    ASSERT_TRUE(WaitForConnectionStatus());
    test::SpawnedProgram second;
    ASSERT_TRUE(
        second.Start("ambrel", {std::to_string(connection->QuikTerminal()) + "," + folder}));
    EXPECT_EQ(second.Wait(10000), 0);
    EXPECT_TRUE(connection->Bridge(TerminalQuik).Running());
}

TEST_F(AmbrelProgram, FolderWithoutATerminalIsReportedAsAConnectError) {
    std::filesystem::create_directories(folder);
    Connect();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    TransReplyEntry reply{};
    bool got = false;
    while (!got && std::chrono::steady_clock::now() < deadline) {
        got = gorrick.GetReply(connection->QuikSystem(), 0, &reply) == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(reply.status, exchange::QUIK_REPLY_CONNECT_ERROR);
    EXPECT_EQ(reply.extendedErrorCode, 2);
    EXPECT_STREQ(reply.errorMessage, "Не задан путь к info.exe");
    EXPECT_EQ(Disconnect(), 0);
}

namespace {

// Ambrel started by hand on a terminal where this test holds the system, so transactions can be
// queued before Ambrel runs and Ambrel can be killed in the middle of one.
class AmbrelQueue : public ::testing::Test {
protected:
    static constexpr double FirstOrder = 1000001; // the simulated terminal's first order number

    void SetUp() override {
        if (!test::GuiProgramsBuilt) {
            GTEST_SKIP() << "ambrel is built only with the GUI";
        }
        folder = (std::filesystem::temp_directory_path() /
                  ("ambrel-queue-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::remove_all(folder);
        test::loadExchangeLibrary(gorrick);
        ASSERT_TRUE(terminal.Start("quik-transactions", {folder}));
        ASSERT_EQ(terminal.ReadLine(), "ready");
        system = gorrick.SetRelation(folder.c_str(), &index);
        ASSERT_GE(system, 0);
    }
    void TearDown() override {
        terminal.Stop();
        ambrel.Stop();
        std::filesystem::remove_all(folder);
    }

    void StartAmbrel(test::SpawnedProgram& program) {
        ASSERT_TRUE(program.Start("ambrel", {std::to_string(index) + "," + folder}));
    }
    void Behave(const std::string& text) { std::ofstream(folder + "/transactions.ini") << text; }

    int Queue(int id, const char* code = "SBER") {
        const std::string text =
            "ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=" + std::to_string(id) +
            "; CLASSCODE=TQBR; SECCODE=" + code +
            "; ACTION=NEW_ORDER; OPERATION=B; PRICE=10; QUANTITY=1;";
        return gorrick.SetCommand(system, index, id, text.c_str());
    }
    bool WaitReply(int id, TransReplyEntry& reply) {
        return test::WaitFor([&] { return gorrick.GetReply(system, id, &reply) == 1; });
    }
    // The terminal's last system leaves while Ambrel is held stopped, before it reads the
    // close, and a system of `joinFolder` comes and gets the same index.
    void RejoinWhileAmbrelStopped(const std::string& joinFolder) {
        ambrel.Signal(SIGSTOP);
        ASSERT_EQ(gorrick.DeleteRelation(system, index), 1);
        const int before = index;
        system = gorrick.SetRelation(joinFolder.c_str(), &index);
        ASSERT_GE(system, 0);
        ASSERT_EQ(index, before);
    }
    // True once Ambrel has taken everything off the queue.
    bool QueueTaken() {
        return test::WaitFor([&] { return gorrick.GetCommand(index) == -1; });
    }

    test::IpcTestNamespace ns;
    exchange::GorrickLibrary gorrick;
    std::string folder;
    test::SpawnedProgram terminal;
    test::SpawnedProgram ambrel;
    int system = -1;
    int index = -1;
};

} // namespace

TEST_F(AmbrelQueue, TransactionQueuedBeforeAmbrelStartsIsServedAtOnce) {
    ASSERT_EQ(Queue(1), 1);
    StartAmbrel(ambrel);
    TransReplyEntry reply{};
    ASSERT_TRUE(WaitReply(1, reply)) << "nothing woke Ambrel for the waiting transaction";
    EXPECT_EQ(reply.status, exchange::QUIK_REPLY_TRANSACTION);
    EXPECT_EQ(reply.orderNumber, FirstOrder);
    ASSERT_EQ(gorrick.DeleteRelation(system, index), 1);
    EXPECT_EQ(ambrel.Wait(10000), 0);
}

TEST_F(AmbrelQueue, TransactionIsNeverSentTwiceWhenAmbrelDiesDuringIt) {
    StartAmbrel(ambrel);
    Behave("answer=0\n"); // the terminal executes and keeps its answer
    ASSERT_EQ(Queue(1), 1);
    ASSERT_TRUE(QueueTaken());
    std::vector<quikpeer::QuikOrder> orders;
    ASSERT_TRUE(test::WaitFor(
        [&] { return quikpeer::QuikOrdersSnapshot::Read(folder, orders) && orders.size() == 1; }));
    ambrel.Signal(SIGKILL);
    ASSERT_NE(ambrel.Wait(10000), -1);

    Behave("");
    test::SpawnedProgram second;
    StartAmbrel(second);
    ASSERT_EQ(Queue(2, "GAZP"), 1);
    TransReplyEntry reply{};
    ASSERT_TRUE(WaitReply(2, reply));
    EXPECT_EQ(reply.orderNumber, FirstOrder + 1) << "the first transaction was sent again";
    ASSERT_EQ(gorrick.DeleteRelation(system, index), 1);
    EXPECT_EQ(second.Wait(10000), 0);
}

// The terminal dies with a transaction executed and not yet answered: Ambrel does not report it
// failed (it was placed), so it writes no reply; one sent after the connection was lost never
// reached the terminal and is answered as failed.
TEST_F(AmbrelQueue, ATransactionTheTerminalDiedDuringIsNotAnsweredAsFailed) {
    StartAmbrel(ambrel);
    Behave("answer=0\n");
    ASSERT_EQ(Queue(1), 1);
    std::vector<quikpeer::QuikOrder> orders;
    ASSERT_TRUE(test::WaitFor(
        [&] { return quikpeer::QuikOrdersSnapshot::Read(folder, orders) && orders.size() == 1; }));
    terminal.Signal(SIGKILL);
    ASSERT_NE(terminal.Wait(10000), -1);

    ASSERT_EQ(Queue(2, "GAZP"), 1);
    TransReplyEntry reply{};
    ASSERT_TRUE(WaitReply(2, reply));
    EXPECT_EQ(reply.status, exchange::QUIK_REPLY_TRANSACTION);
    EXPECT_NE(reply.result, 0);
    // Served in order: the first was done with before the second was taken.
    EXPECT_EQ(gorrick.GetReply(system, 1, &reply), 0) << "the executed transaction reported";
    ASSERT_EQ(gorrick.DeleteRelation(system, index), 1);
    EXPECT_EQ(ambrel.Wait(10000), 0);
}

TEST_F(AmbrelQueue, TransactionGivenUpWhileTheTerminalIsFrozenNeverReachesIt) {
    StartAmbrel(ambrel);
    Behave("freeze=1\n");
    ASSERT_EQ(Queue(1), 1);
    ASSERT_TRUE(QueueTaken()); // Ambrel waits on the frozen terminal with it
    ASSERT_EQ(Queue(2, "GAZP"), 1);
    EXPECT_EQ(gorrick.VoidCommand(system, index, 1), 0) << "already on its way";
    EXPECT_EQ(gorrick.VoidCommand(system, index, 2), 1);
    EXPECT_EQ(gorrick.VoidCommand(system, index, 2), 1) << "voiding twice changes nothing";

    Behave("");
    TransReplyEntry first{};
    TransReplyEntry voided{};
    TransReplyEntry third{};
    ASSERT_TRUE(WaitReply(1, first));
    EXPECT_EQ(first.orderNumber, FirstOrder);
    ASSERT_TRUE(WaitReply(2, voided));
    EXPECT_EQ(voided.status, exchange::QUIK_REPLY_TRANSACTION_ERROR);
    EXPECT_EQ(voided.orderNumber, 0);
    ASSERT_EQ(Queue(3, "LKOH"), 1);
    ASSERT_TRUE(WaitReply(3, third));
    EXPECT_EQ(third.orderNumber, FirstOrder + 1) << "the given-up transaction was executed";
    ASSERT_EQ(gorrick.DeleteRelation(system, index), 1);
    EXPECT_EQ(ambrel.Wait(10000), 0);
}

// QUIK connected again at once: the terminal's last system leaves and one of the same folder
// comes back while Ambrel has not yet read its close (held stopped here). The Ambrel the new
// connection starts leaves, finding the first one, so the first one must not end: the close is
// stale and it serves on; it ends once the last system goes. A terminal started again before
// (its connection dropped) is connected again, as the new Ambrel would have.
class AmbrelStaleClose : public AmbrelQueue, public ::testing::WithParamInterface<bool> {};

TEST_P(AmbrelStaleClose, KeepsAmbrelServing) {
    const bool terminalRestarted = GetParam();
    StartAmbrel(ambrel);
    ASSERT_EQ(Queue(1), 1);
    TransReplyEntry reply{};
    ASSERT_TRUE(WaitReply(1, reply));
    if (terminalRestarted) {
        terminal.Signal(SIGKILL);
        ASSERT_NE(terminal.Wait(10000), -1);
        ASSERT_TRUE(terminal.Start("quik-transactions", {folder}));
        ASSERT_EQ(terminal.ReadLine(), "ready");
    }
    ASSERT_NO_FATAL_FAILURE(RejoinWhileAmbrelStopped(folder));
    test::SpawnedProgram second;
    StartAmbrel(second);
    EXPECT_EQ(second.Wait(10000), 0) << "two Ambrels for one terminal";
    // What the number's earlier holder left behind.
    for (TransReplyEntry left{}; gorrick.GetReply(system, 0, &left) == 1;) {
    }
    ambrel.Signal(SIGCONT);
    // The new connection hears that Ambrel reaches QUIK, as from an Ambrel started for it.
    EXPECT_TRUE(
        test::WaitForQuikBroadcast(gorrick, system, exchange::QUIK_REPLY_CONNECTION_STATUS, 10));

    ASSERT_EQ(Queue(2, "GAZP"), 1);
    ASSERT_TRUE(WaitReply(2, reply)) << "nobody serves the new connection";
    EXPECT_EQ(reply.status, exchange::QUIK_REPLY_TRANSACTION);
    EXPECT_EQ(reply.result, 0) << reply.errorMessage;
    // The terminal started again numbers its orders afresh.
    EXPECT_EQ(reply.orderNumber, terminalRestarted ? FirstOrder : FirstOrder + 1);
    EXPECT_EQ(ambrel.Wait(0), -1);
    ASSERT_EQ(gorrick.DeleteRelation(system, index), 1);
    EXPECT_EQ(ambrel.Wait(10000), 0);
}

INSTANTIATE_TEST_SUITE_P(AmbrelQueue, AmbrelStaleClose, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "TerminalStartedAgain" : "SameTerminal";
                         });

// The index taken by another QUIK folder before its Ambrel read the close: that Ambrel ends
// without touching the new terminal's queue, and the one started for the new folder waits for
// it and then serves.
TEST_F(AmbrelQueue, AnIndexTakenByAnotherFolderPassesToThatFoldersAmbrel) {
    StartAmbrel(ambrel);
    ASSERT_EQ(Queue(1), 1);
    TransReplyEntry reply{};
    ASSERT_TRUE(WaitReply(1, reply));
    const std::string other = folder + "-other";
    std::filesystem::remove_all(other);
    test::SpawnedProgram otherTerminal;
    ASSERT_TRUE(otherTerminal.Start("quik-transactions", {other}));
    ASSERT_EQ(otherTerminal.ReadLine(), "ready");

    ASSERT_NO_FATAL_FAILURE(RejoinWhileAmbrelStopped(other));
    test::SpawnedProgram second;
    ASSERT_TRUE(second.Start("ambrel", {std::to_string(index) + "," + other}));
    // Queued while only the first Ambrel's window is registered: the message goes to it.
    ASSERT_EQ(Queue(2, "GAZP"), 1);
    EXPECT_EQ(second.Wait(100), -1) << "the new folder's Ambrel left";
    ambrel.Signal(SIGCONT);
    EXPECT_EQ(ambrel.Wait(10000), 0);

    ASSERT_TRUE(WaitReply(2, reply)) << "nobody serves the new folder";
    EXPECT_EQ(reply.status, exchange::QUIK_REPLY_TRANSACTION);
    EXPECT_EQ(reply.orderNumber, FirstOrder) << "not the new folder's terminal";
    std::vector<quikpeer::QuikOrder> orders;
    ASSERT_TRUE(quikpeer::QuikOrdersSnapshot::Read(folder, orders));
    EXPECT_EQ(orders.size(), 1u) << "the old folder's terminal got the new folder's order";
    ASSERT_EQ(gorrick.DeleteRelation(system, index), 1);
    EXPECT_EQ(second.Wait(10000), 0);
    otherTerminal.Stop();
    std::filesystem::remove_all(other);
}

// Started when the terminal's last system had already left (its close went to nobody): it ends
// by itself.
TEST_F(AmbrelQueue, StartedAfterTheLastSystemLeftItEnds) {
    ASSERT_EQ(gorrick.DeleteRelation(system, index), 1);
    StartAmbrel(ambrel);
    EXPECT_EQ(ambrel.Wait(10000), 0);
}
