// Ambrel's logic against the real transaction library and the simulated terminal's transaction
// server, with Gorrick replaced by a recording fake.
#include "bridges/ambrel/AmbrelBridge.h"

#include "peers/trans2quik/QuikTransactionServer.h"
#include "peers/trans2quik/Trans2QuikEntryPoints.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace kalvoris;
using namespace kalvoris::ambrel;

namespace {

// One recorded reply, with its fields in the order SetReply receives them. Broadcasts from
// SetReplyAll are stored with system -1.
struct Reply {
    int system, commandId, terminal, status, replyCode, result;
    double orderNumber;
    std::string message;
    int extendedErrorCode;
    std::string errorMessage;
};

// When readable is false, GetCommandTransStr fails with -2. When voided is true, TakeCommand
// returns 2 with an empty text.
struct Command {
    int system, id;
    std::string text;
    bool readable = true;
    bool voided = false;
};

// The fake Gorrick: one terminal's queue and every reply written.
struct FakeGorrick {
    std::deque<Command> queue;
    std::vector<Reply> replies;
    // Each (terminal, window) pair passed to SetTerminalHandle.
    std::vector<std::pair<int, int>> handles;
};
// The lambdas capture nothing and reach the fixture's fake through this pointer, which is set in
// SetUp and cleared in TearDown.
FakeGorrick* fake = nullptr;

GorrickTerminalApi fakeApi() {
    GorrickTerminalApi api;
    api.SetTerminalHandle = [](std::int32_t terminal, std::int32_t window) {
        fake->handles.emplace_back(terminal, window);
        return 1;
    };
    // GetCommand and GetCommandSystemID look at the front command without removing it; -1 stands
    // for an empty queue.
    api.GetCommand = [](std::int32_t) { return fake->queue.empty() ? -1 : fake->queue[0].id; };
    // NextCommand drops the front command and returns 0 when there was none.
    api.NextCommand = [](std::int32_t) {
        if (fake->queue.empty()) {
            return 0;
        }
        fake->queue.pop_front();
        return 1;
    };
    api.GetCommandSystemID = [](std::int32_t) {
        return fake->queue.empty() ? -1 : fake->queue[0].system;
    };
    api.GetCommandTransStr = [](std::int32_t, char* out) {
        if (fake->queue.empty() || !fake->queue[0].readable) {
            return -2;
        }
        // A size of 255 writes at most 254 characters plus the terminator into the caller's
        // buffer.
        std::snprintf(out, 255, "%s", fake->queue[0].text.c_str());
        return 1;
    };
    // TakeCommand pops and reads in one call. A voided command still hands back its system and id,
    // but with an empty text.
    api.TakeCommand = [](std::int32_t, std::int32_t* system, std::int32_t* id, char* out) {
        if (fake->queue.empty()) {
            return -1;
        }
        const Command c = fake->queue.front();
        fake->queue.pop_front();
        *system = c.system;
        *id = c.id;
        std::snprintf(out, 255, "%s", c.voided ? "" : c.text.c_str());
        return c.voided ? 2 : 1;
    };
    api.SetReply = [](std::int32_t system, std::int32_t id, std::int32_t terminal,
                      std::int32_t status, std::int32_t code, std::int32_t result, double number,
                      const char* message, std::int32_t ext, const char* error) {
        // Null message or error pointers are recorded as "<null>", so tests can tell them apart
        // from empty strings.
        fake->replies.push_back({system, id, terminal, status, code, result, number,
                                 message ? message : "<null>", ext, error ? error : "<null>"});
        return 1;
    };
    api.SetReplyAll = [](std::int32_t id, std::int32_t terminal, std::int32_t status,
                         std::int32_t code, std::int32_t result, double number, const char* message,
                         std::int32_t ext, const char* error) {
        // SetReplyAll has no system parameter, so -1 marks a broadcast; Broadcasts filters on it.
        fake->replies.push_back({-1, id, terminal, status, code, result, number,
                                 message ? message : "<null>", ext, error ? error : "<null>"});
        return 1;
    };
    return api;
}

// A new limit buy order of 2 at 10.5 in transaction-string form, with the given TRANS_ID and
// security code.
std::string order(int transId, const char* secCode = "SBER") {
    return "ACCOUNT=L01; CLIENT_CODE=C1; TYPE=L; TRANS_ID=" + std::to_string(transId) +
           "; CLASSCODE=TQBR; SECCODE=" + secCode +
           "; ACTION=NEW_ORDER; OPERATION=B; PRICE=10.5; QUANTITY=2;";
}

class AmbrelBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &gorrick;
        // Each process and test gets its own folder, so parallel runs do not share one. remove_all
        // clears anything left from an earlier run.
        folder = std::filesystem::temp_directory_path() /
                 ("ambrel-quik-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
    }
    void TearDown() override {
        // The bridge goes first, then the library object it holds a reference to, then the server,
        // and only then is the folder deleted.
        bridge.reset();
        trans2Quik.reset();
        server.reset();
        std::filesystem::remove_all(folder);
        fake = nullptr;
    }

    // A terminal serving the folder, with the library and info.exe installed in it.
    void StartTerminal() {
        std::string error;
        ASSERT_TRUE(quikpeer::QuikTransactionServer::PrepareFolder(
            folder, std::string(KALVORIS_BIN_DIR) + "/libtrans2quik.so", error))
            << error;
        // The server is kept in the fixture so tests can change its connection state and read its
        // order book.
        server = std::make_unique<quikpeer::QuikTransactionServer>(folder);
        ASSERT_TRUE(server->Start(error)) << error;
    }

    void StartBridge(int terminal = 4) {
        trans2Quik = std::make_unique<Trans2Quik>();
        // The terminal number and the folder reach the bridge as one comma-separated command line.
        bridge = std::make_unique<AmbrelBridge>(
            AmbrelCommandLine::Parse(std::to_string(terminal) + "," + folder.string()), *trans2Quik,
            [this](std::function<void()> call) {
                // Calls posted from the library's thread are only queued here; ServeUntil runs
                // them on the test thread.
                std::lock_guard<std::mutex> guard(postedMutex);
                posted.push_back(std::move(call));
            });
        // 77 is the window handle passed on to SetTerminalHandle, which the first test checks.
        ASSERT_TRUE(bridge->Create(fakeApi(), 77));
    }

    // Runs what the library's thread posted, as the GUI loop would, until `done` holds.
    template <class Pred> bool ServeUntil(Pred done) {
        // Up to 5000 rounds with a 1 ms sleep each, so at least about five seconds pass before it
        // gives up.
        for (int i = 0; i < 5000; ++i) {
            std::vector<std::function<void()>> calls;
            {
                std::lock_guard<std::mutex> guard(postedMutex);
                // Swapping under the lock and running the calls outside it lets the library's
                // thread post again while they run.
                calls.swap(posted);
            }
            for (auto& call : calls) {
                call();
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<Reply> Broadcasts(int status) const {
        std::vector<Reply> out;
        for (const Reply& r : gorrick.replies) {
            // Only broadcasts with the given status are kept, in the order they were recorded.
            if (r.system == -1 && r.status == status) {
                out.push_back(r);
            }
        }
        return out;
    }

    test::IpcTestNamespace ns;
    FakeGorrick gorrick;
    std::filesystem::path folder;
    std::unique_ptr<quikpeer::QuikTransactionServer> server;
    std::unique_ptr<Trans2Quik> trans2Quik;
    std::unique_ptr<AmbrelBridge> bridge;
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
};

} // namespace

TEST_F(AmbrelBridgeTest, ConnectsAndBroadcastsTheConnectionEvents) {
    StartTerminal();
    StartBridge();
    // Create alone registers the window with the fake, as terminal 4 with handle 77.
    EXPECT_EQ(gorrick.handles, (std::vector<std::pair<int, int>>{{4, 77}}));
    bridge->Connect();
    // Connect switches the enabled commands at once, before any posted event is served.
    EXPECT_FALSE(bridge->ConnectEnabled());
    EXPECT_TRUE(bridge->DisconnectEnabled());
    // The connection events arrive as posted calls, so they must be served before they can be
    // read.
    ASSERT_TRUE(ServeUntil([&] { return Broadcasts(QUIK_REPLY_CONNECTION_STATUS).size() >= 2; }));
    const auto events = Broadcasts(QUIK_REPLY_CONNECTION_STATUS);
    // Result 10 is the connection to the terminal and 8 is the terminal's connection to its
    // server.
    EXPECT_EQ(events[0].result, 10);
    EXPECT_EQ(events[0].message, "Соединение с Quik установлено");
    EXPECT_EQ(events[1].result, 8);
    EXPECT_EQ(events[1].message, "Соединение Quik с сервером установлено");
    EXPECT_EQ(events[1].commandId, 0);
    EXPECT_EQ(events[1].terminal, 4);

    // Dropping only the server side gives the third event while the bridge stays connected.
    server->SetServerConnected(false);
    ASSERT_TRUE(ServeUntil([&] { return Broadcasts(QUIK_REPLY_CONNECTION_STATUS).size() >= 3; }));
    EXPECT_EQ(Broadcasts(QUIK_REPLY_CONNECTION_STATUS)[2].message,
              "Соединение Quik с сервером разорвано");

    bridge->Disconnect();
    EXPECT_TRUE(bridge->ConnectEnabled());
    ASSERT_TRUE(ServeUntil([&] { return Broadcasts(QUIK_REPLY_CONNECTION_STATUS).size() >= 4; }));
    EXPECT_EQ(Broadcasts(QUIK_REPLY_CONNECTION_STATUS)[3].message, "Соединение с Quik разорвано");
    // A run without failures broadcasts no connect error.
    EXPECT_TRUE(Broadcasts(QUIK_REPLY_CONNECT_ERROR).empty());
}

TEST_F(AmbrelBridgeTest, ServesEveryQueuedCommandInOrder) {
    StartTerminal();
    StartBridge();
    bridge->Connect();
    // Command 12 has no valid system and command 14 is voided, which covers the two skipped paths.
    // Command 13 is readable but has an empty text.
    gorrick.queue = {{2, 11, order(11)},
                     {-1, 12, order(12)},            // no valid system: dropped without a reply
                     {5, 13, "", true},              // an empty text still goes to the library
                     {5, 14, order(14), true, true}, // given up by its sender: an error
                                                     // reply, never sent
                     {2, 15, order(15, "GAZP")}};
    // One message with code 2 drains the whole queue.
    EXPECT_EQ(bridge->HandleCommandMessage(2), AmbrelBridge::CommandAction::Processed);
    EXPECT_TRUE(gorrick.queue.empty());

    std::vector<Reply> replies;
    for (const Reply& r : gorrick.replies) {
        if (r.system != -1) {
            replies.push_back(r);
        }
    }
    // Five commands give four replies, because command 12 gets none.
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].system, 2);
    EXPECT_EQ(replies[0].commandId, 11);
    EXPECT_EQ(replies[0].status, QUIK_REPLY_TRANSACTION);
    EXPECT_EQ(replies[0].result, 0);
    // Here code 3 goes with an order placed in the book; the refusal test expects 2.
    EXPECT_EQ(replies[0].replyCode, 3);
    EXPECT_GT(replies[0].orderNumber, 0);
    EXPECT_FALSE(replies[0].message.empty());

    EXPECT_EQ(replies[1].commandId, 13);
    // The library refuses the empty text as wrong syntax, and the reply's message stays empty.
    EXPECT_EQ(replies[1].result, quikpeer::WrongSyntax);
    EXPECT_EQ(replies[1].message, "");
    EXPECT_FALSE(replies[1].errorMessage.empty());

    EXPECT_EQ(replies[2].commandId, 14);
    EXPECT_EQ(replies[2].status, QUIK_REPLY_TRANSACTION_ERROR);
    EXPECT_EQ(replies[2].errorMessage, "Ошибка передачи тразакции в Ambrel");
    // The bridge's own error reply carries a null message.
    EXPECT_EQ(replies[2].message, "<null>");

    EXPECT_EQ(replies[3].commandId, 15);
    // Distinct order numbers and two booked orders show that commands 11 and 15 each reached the
    // server, in queue order.
    EXPECT_NE(replies[3].orderNumber, replies[0].orderNumber);
    const auto orders = server->Book().Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].secCode, "SBER");
    EXPECT_EQ(orders[1].secCode, "GAZP");
    // Code 1 asks to close, and code 7 is not handled by the bridge.
    EXPECT_EQ(bridge->HandleCommandMessage(1), AmbrelBridge::CommandAction::Close);
    EXPECT_EQ(bridge->HandleCommandMessage(7), AmbrelBridge::CommandAction::Ignored);
}

TEST_F(AmbrelBridgeTest, TerminalRefusalReachesTheReply) {
    StartTerminal();
    StartBridge();
    bridge->Connect();
    // Writing reject=1 into the served folder makes the simulated server refuse the order. The
    // reply shows this as result 0 with code 2.
    std::ofstream(folder / "transactions.ini") << "reject=1\n";
    gorrick.queue = {{1, 21, order(21)}};
    // ProcessCommands serves the queue directly, without a message code.
    bridge->ProcessCommands();
    ASSERT_EQ(gorrick.replies.size(), 1u);
    EXPECT_EQ(gorrick.replies[0].result, 0);
    EXPECT_EQ(gorrick.replies[0].replyCode, 2);
    EXPECT_FALSE(gorrick.replies[0].message.empty());
}

TEST_F(AmbrelBridgeTest, ConnectFailuresAreBroadcastAndLeaveConnectAvailable) {
    struct Case {
        bool installFolder;
        bool startTerminal;
        int code;
        const char* text;
    } cases[] = {
        {false, false, 2, "Не задан путь к info.exe"},
        {true, false, 1, nullptr}, // the library's own text: nobody serves the folder
    };
    // Each case rebuilds the folder, the bridge and the library object, so no state carries over
    // between cases.
    for (const Case& c : cases) {
        gorrick.replies.clear();
        std::filesystem::remove_all(folder);
        // Without the folder the bridge has no info.exe path and reports code 2. With the folder
        // but no server, the library fails with code 1 and its own text.
        if (c.installFolder) {
            std::string error;
            ASSERT_TRUE(quikpeer::QuikTransactionServer::PrepareFolder(
                folder, std::string(KALVORIS_BIN_DIR) + "/libtrans2quik.so", error));
        }
        StartBridge();
        bridge->Connect();
        EXPECT_TRUE(bridge->ConnectEnabled());
        EXPECT_FALSE(bridge->DisconnectEnabled());
        const auto errors = Broadcasts(QUIK_REPLY_CONNECT_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].extendedErrorCode, c.code);
        // Connect errors carry a null message, and their text sits in the error field.
        EXPECT_EQ(errors[0].message, "<null>");
        if (c.text != nullptr) {
            EXPECT_EQ(errors[0].errorMessage, c.text);
        } else {
            EXPECT_FALSE(errors[0].errorMessage.empty());
        }
        bridge.reset();
        trans2Quik.reset();
    }
}

TEST_F(AmbrelBridgeTest, WithoutTheLibraryEveryTransactionFails) {
    // info.exe present, library absent.
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "info.exe") << "";
    StartBridge();
    bridge->Connect();
    auto errors = Broadcasts(QUIK_REPLY_CONNECT_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorMessage, "Не загружена TRANS2QUIK.dll");
    // Code -1 marks that the library was not loaded, rather than an error reported by the library.
    EXPECT_EQ(errors[0].extendedErrorCode, -1);

    gorrick.replies.clear();
    gorrick.queue = {{3, 31, order(31)}};
    bridge->ProcessCommands();
    ASSERT_EQ(gorrick.replies.size(), 1u);
    // Without the library, each transaction gets result -1, code 0, no order number and the load
    // error as its text.
    EXPECT_EQ(gorrick.replies[0].result, -1);
    EXPECT_EQ(gorrick.replies[0].replyCode, 0);
    EXPECT_EQ(gorrick.replies[0].orderNumber, 0.0);
    EXPECT_EQ(gorrick.replies[0].message, "");
    EXPECT_EQ(gorrick.replies[0].errorMessage, "Не загружена TRANS2QUIK.dll");

    // A failed disconnect is broadcast too, and leaves disconnect enabled.
    gorrick.replies.clear();
    bridge->Disconnect();
    EXPECT_EQ(Broadcasts(QUIK_REPLY_CONNECT_ERROR).size(), 1u);
    EXPECT_TRUE(bridge->DisconnectEnabled());
}

TEST(AmbrelBridgeTexts, ConnectionStatusTexts) {
    struct Case {
        int event;
        const char* text;
    } cases[] = {{8, "Соединение Quik с сервером установлено"},
                 {9, "Соединение Quik с сервером разорвано"},
                 {10, "Соединение с Quik установлено"},
                 {11, "Соединение с Quik разорвано"},
                 {12, ""},
                 {0, ""}};
    for (const Case& c : cases) {
        // Events 8 to 11 have texts, and others such as 12 and 0 give an empty string.
        EXPECT_EQ(AmbrelBridge::ConnectionStatusText(c.event), c.text);
    }
}

TEST(AmbrelBridgeGorrick, MissingGorrickMeansNoCalls) {
    Trans2Quik t2q;
    AmbrelBridge bridge(AmbrelCommandLine::Parse("1,/nonexistent"), t2q, [](auto) {});
    // A library path that does not load makes Create return false and binds nothing.
    EXPECT_FALSE(bridge.Create("/nonexistent/libgorrick.so", 5));
    EXPECT_FALSE(bridge.GorrickBound());
    // Connect, ProcessCommands and a status event run with no Gorrick bound, and Connect stays
    // enabled.
    bridge.Connect(); // fails, but nothing to broadcast to
    bridge.ProcessCommands();
    bridge.OnConnectionStatus(10);
    EXPECT_TRUE(bridge.ConnectEnabled());
}
