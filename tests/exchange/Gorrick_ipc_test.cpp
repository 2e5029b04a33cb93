#include "exchange/ExchangeSection.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace kalvoris;

using namespace kalvoris::exchange;
using kalvoris::ipc::MessageWindow;
using kalvoris::ipc::WindowMessage;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

// The QUIK bridge's side: registers its window for a terminal, waits for WM_QUIK_COMMAND,
// executes the queued transactions and replies, and stops on wParam 1.
int bridgeMain(const std::vector<std::string>& args) {
    GorrickLibrary g;
    kalvoris::test::loadExchangeLibrary(g);
    const int terminal = std::atoi(args.at(0).c_str());
    MessageWindow w;
    if (!w.create() || g.SetTerminalHandle(terminal, w.handle()) != 1) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    WindowMessage m{};
    while (w.waitReceive(m, 10000)) {
        if (m.message != WM_QUIK_COMMAND) {
            continue;
        }
        if (m.wParam == 1) {
            std::printf("closing\n");
            return 0;
        }
        for (int id = g.GetCommand(terminal); id > 0; id = g.GetCommand(terminal)) {
            char text[255];
            g.GetCommandTransStr(terminal, text);
            const int system = g.GetCommandSystemID(terminal);
            g.SetReply(system, id, terminal, QUIK_REPLY_TRANSACTION, 3, 0, 1000.0 + id, text, 0,
                       nullptr);
            g.NextCommand(terminal);
        }
    }
    return 2;
}

// A program that registers a system on the path, queues the transactions given as ids, prints
// "<system> <terminal>" and waits to be killed.
int holderMain(const std::vector<std::string>& args) {
    GorrickLibrary g;
    kalvoris::test::loadExchangeLibrary(g);
    int terminal = -1;
    const int system = g.SetRelation(args.at(0).c_str(), &terminal);
    if (system < 0) {
        return 1;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string text = "TRANS_ID=" + args[i] + ";";
        if (g.SetCommand(system, terminal, std::atoi(args[i].c_str()), text.c_str()) != 1) {
            return 1;
        }
    }
    std::printf("%d %d\n", system, terminal);
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

const bool childRoles =
    kalvoris::test::runChildRoles({{"bridge", bridgeMain}, {"holder", holderMain}});

// A killed holder's system, as its "<system> <terminal>" line gives it.
struct Held {
    int system = -1;
    int terminal = -1;
};

Held KilledHolder(const std::vector<std::string>& args) {
    ChildProcess holder = ChildProcess::spawn("holder", args);
    Held held;
    EXPECT_EQ(std::sscanf(holder.readLine().c_str(), "%d %d", &held.system, &held.terminal), 2);
    holder.kill();
    holder.wait();
    return held;
}

class GorrickIpc : public ::testing::Test {
protected:
    void SetUp() override { kalvoris::test::loadExchangeLibrary(g); }
    IpcTestNamespace ns{300};
    GorrickLibrary g;
};

TEST_F(GorrickIpc, InitialImageSitsAtTheSharedOffsets) {
    const std::string name = kalvoris::ipc::RuntimeDir::objectPath("libgorrick.so");
    const int fd = open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> b(GorrickSection::Size);
    ASSERT_EQ(pread(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
    close(fd);
    auto intAt = [&b](std::size_t offset) {
        std::int32_t value;
        std::memcpy(&value, &b[offset], 4);
        return value;
    };
    const std::pair<std::size_t, std::int32_t> fields[] = {
        {0, 20},
        {164, 0},
        {248, 0},
        {252, -1},
        {256 + 340, 1},
        {256 + 344, -1},
        {256 + 19 * 26748 + 340, 1},
        {535216, 0},
        {535296, 100},
    };
    for (const auto& [offset, value] : fields) {
        EXPECT_EQ(intAt(offset), value) << "offset " << offset;
    }
}

TEST_F(GorrickIpc, TransactionsReachTheBridgeAndRepliesComeBack) {
    int terminal = -1;
    const int system = g.SetRelation("/opt/quik", &terminal);
    ASSERT_EQ(system, 0);
    ASSERT_EQ(terminal, 0);
    MessageWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_EQ(g.SetHandle(system, w.handle()), 1);

    ChildProcess bridge = ChildProcess::spawn("bridge", {"0"});
    ASSERT_EQ(bridge.readLine(), "ready");
    ASSERT_EQ(g.SetCommand(system, terminal, 7, "ACTION=NEW_ORDER; TRANS_ID=7;"), 1);

    WindowMessage m{};
    ASSERT_TRUE(w.waitReceive(m, 5000));
    EXPECT_EQ(m.message, WM_QUIK_REPLY);
    TransReplyEntry r;
    std::memset(&r, '#', sizeof r);
    ASSERT_EQ(g.GetReply(system, 7, &r), 1);
    EXPECT_EQ(r.replyCode, 3);
    EXPECT_EQ(r.orderNumber, 1007.0);
    EXPECT_STREQ(r.message, "ACTION=NEW_ORDER; TRANS_ID=7;");
    EXPECT_STREQ(r.errorMessage, "") << "a null text is stored as empty";

    // The terminal's last system leaves: its bridge is told to close.
    EXPECT_EQ(g.DeleteRelation(system, terminal), 1);
    EXPECT_EQ(bridge.readLine(), "closing");
    EXPECT_EQ(bridge.wait(), 0);
}

TEST_F(GorrickIpc, SystemsAndTerminals) {
    int t1 = -1, t2 = -1, t3 = -1;
    EXPECT_EQ(g.SetRelation("C:\\QUIK", &t1), 0);
    EXPECT_EQ(g.SetRelation("C:\\QUIK", &t2), 1);
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(g.SetRelation("c:\\quik", &t3), 2) << "paths compare exactly";
    EXPECT_NE(t3, t1);

    MessageWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_EQ(g.SetTerminalHandle(t1, w.handle()), 1);
    EXPECT_EQ(g.DeleteRelation(0, t1), 1);
    WindowMessage m{};
    EXPECT_FALSE(w.receive(m)) << "one system is left";
    EXPECT_EQ(g.DeleteRelation(0, t1), -3) << "no longer handed out";
    EXPECT_EQ(g.DeleteRelation(1, t1), 1);
    ASSERT_TRUE(w.waitReceive(m, 2000));
    EXPECT_EQ(m.message, WM_QUIK_COMMAND);
    EXPECT_EQ(m.wParam, 1);

    for (int i = 0; i < 19; ++i) {
        int t = -1;
        ASSERT_GE(g.SetRelation(("/q" + std::to_string(i % 3)).c_str(), &t), 0);
    }
    int untouched = 77;
    EXPECT_EQ(g.SetRelation("/q0", &untouched), -1);
    EXPECT_EQ(untouched, 77);
}

TEST_F(GorrickIpc, NegativeOrUnknownTerminalsAreRefused) {
    int t = -1;
    const int system = g.SetRelation("/quik", &t);
    ASSERT_EQ(system, 0);
    TransReplyEntry r{};
    char text[255] = "untouched";
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    const Case cases[] = {
        {"SetCommand -1", g.SetCommand(system, -1, 1, "x"), -3},
        {"SetCommand above highest", g.SetCommand(system, 1, 1, "x"), -3},
        {"GetCommand -1", g.GetCommand(-1), -3},
        {"NextCommand -5", g.NextCommand(-5), -3},
        {"GetCommandTransStr -1", g.GetCommandTransStr(-1, text), -3},
        {"SetTerminalHandle -1", g.SetTerminalHandle(-1, 5), -1},
        {"SetReply -1", g.SetReply(system, 1, -1, 0, 0, 0, 0, "m", 0, "e"), -3},
        {"SetReplyAll -1", g.SetReplyAll(1, -1, 0, 0, 0, 0, "m", 0, "e"), -3},
        {"DeleteRelation -1", g.DeleteRelation(system, -1), -3},
        {"SetCommand system 20", g.SetCommand(20, t, 1, "x"), -1},
        {"GetReply system -1", g.GetReply(-1, 1, &r), -1},
        {"GetCommandTransStr empty", g.GetCommandTransStr(t, text), -1},
        {"GetCommand empty", g.GetCommand(t), -1},
        {"NextCommand empty", g.NextCommand(t), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(g.GetReply(system, 1, &r), 0) << "nothing was stored";
}

TEST_F(GorrickIpc, LongTransactionsAreRefusedReplyTextsCutAndRepliesBroadcast) {
    int t = -1;
    ASSERT_EQ(g.SetRelation("/quik", &t), 0);
    ASSERT_EQ(g.SetRelation("/other", &t), 1);
    ASSERT_EQ(g.SetRelation("/quik", &t), 2);
    ASSERT_EQ(t, 0);

    // A transaction that does not fit is refused whole; 254 characters still fit.
    const std::string longText(300, 'T');
    const std::string fitting(254, 'F');
    EXPECT_EQ(g.SetCommand(0, 0, 1, longText.c_str()), -1);
    EXPECT_EQ(g.SetCommand(0, 0, 1, std::string(255, 'T').c_str()), -1);
    EXPECT_EQ(g.GetCommand(0), -1) << "nothing was queued";
    ASSERT_EQ(g.SetCommand(0, 0, 1, fitting.c_str()), 1);
    ASSERT_EQ(g.SetCommand(0, 0, 2, "SHORT"), 1);
    char out[300];
    std::memset(out, '#', sizeof out);
    ASSERT_EQ(g.GetCommandTransStr(0, out), 1);
    EXPECT_EQ(std::string(out), fitting);
    EXPECT_EQ(out[255], '#');
    ASSERT_EQ(g.NextCommand(0), 1);
    ASSERT_EQ(g.GetCommandTransStr(0, out), 1);
    EXPECT_STREQ(out, "SHORT");

    MessageWindow w0, w2;
    ASSERT_TRUE(w0.create());
    ASSERT_TRUE(w2.create());
    ASSERT_EQ(g.SetHandle(0, w0.handle()), 1);
    ASSERT_EQ(g.SetHandle(2, w2.handle()), 1);
    ASSERT_EQ(
        g.SetReplyAll(0, 0, QUIK_REPLY_CONNECTION_STATUS, 0, 10, 0, longText.c_str(), 0, "first"),
        1);
    ASSERT_EQ(g.SetReplyAll(0, 0, QUIK_REPLY_CONNECTION_STATUS, 0, 11, 0, "", 0, "second"), 1);
    WindowMessage m{};
    EXPECT_TRUE(w0.waitReceive(m, 2000));
    EXPECT_TRUE(w2.waitReceive(m, 2000));
    TransReplyEntry r{};
    ASSERT_EQ(g.GetReply(2, 0, &r), 1);
    EXPECT_EQ(r.result, 10) << "the oldest broadcast first";
    EXPECT_EQ(std::strlen(r.message), 254u);
    ASSERT_EQ(g.GetReply(2, 0, &r), 1);
    EXPECT_STREQ(r.errorMessage, "second");
    EXPECT_EQ(g.GetReply(1, 0, &r), 0) << "system 1 sits on another terminal";
    EXPECT_EQ(g.GetReply(0, 0, &r), 1);

    for (int id = 1; id <= 101; ++id) {
        ASSERT_EQ(g.SetReply(1, id, 1, 0, 0, 0, 0, "m", 0, "e"), 1);
    }
    EXPECT_EQ(g.GetReply(1, 1, &r), 0) << "the oldest was dropped";
    EXPECT_EQ(g.GetReply(1, 101, &r), 1);
}

} // namespace

namespace {

// What the bridge takes off the queue, as "<result> <system> <id>".
std::vector<std::string> TakeAll(GorrickLibrary& g, int terminal) {
    std::vector<std::string> taken;
    for (;;) {
        int system = 0;
        int id = 0;
        char text[256];
        const int r = g.TakeCommand(terminal, &system, &id, text);
        if (r < 0) {
            return taken;
        }
        taken.push_back(std::to_string(r) + " " + std::to_string(system) + " " +
                        std::to_string(id));
    }
}

} // namespace

// A program killed with transactions queued: the bridge drops them unanswered, while the
// transactions of a living system on the same terminal are sent; the dead system is deleted
// when the next one is handed out.
TEST_F(GorrickIpc, TransactionsOfADeadProcessAreNeverSent) {
    int terminal = -1;
    const int mine = g.SetRelation("/opt/quik", &terminal);
    ASSERT_EQ(mine, 0);
    const Held dead = KilledHolder({"/opt/quik", "11", "12"});
    ASSERT_EQ(dead.system, 1);
    ASSERT_EQ(dead.terminal, terminal);
    ASSERT_EQ(g.SetCommand(mine, terminal, 13, "TRANS_ID=13;"), 1);
    EXPECT_EQ(TakeAll(g, terminal), (std::vector<std::string>{"2 -1 11", "2 -1 12", "1 0 13"}));

    // Queued again by a dead process and never taken: voided when its system is deleted.
    const Held second = KilledHolder({"/opt/quik", "21"});
    ASSERT_EQ(second.system, 1) << "the first dead system was not deleted";
    int t = -1;
    EXPECT_EQ(g.SetRelation("/opt/quik", &t), 1);
    EXPECT_EQ(t, terminal);
    EXPECT_EQ(TakeAll(g, terminal), (std::vector<std::string>{"2 -1 21"}));
}

// Twenty runs killed without a goodbye fill every system: the next one still gets a system, the
// terminal it joins stays (its bridge keeps serving), and the bridge of a terminal whose last
// system was dead is told to close.
TEST_F(GorrickIpc, DeadSystemsAreDeletedBeforeASystemIsRefused) {
    // All alive at once, then all killed.
    std::vector<ChildProcess> holders;
    std::vector<Held> dead(20);
    for (int i = 0; i < 20; ++i) {
        holders.push_back(ChildProcess::spawn("holder", {i % 2 == 0 ? "/opt/quik" : "/opt/other"}));
        ASSERT_EQ(std::sscanf(holders.back().readLine().c_str(), "%d %d", &dead[i].system,
                              &dead[i].terminal),
                  2);
        ASSERT_EQ(dead[i].system, i);
    }
    for (ChildProcess& holder : holders) {
        holder.kill();
        holder.wait();
    }
    const int kept = dead[0].terminal;
    const int gone = dead[1].terminal;
    MessageWindow keptBridge;
    MessageWindow goneBridge;
    ASSERT_TRUE(keptBridge.create());
    ASSERT_TRUE(goneBridge.create());
    ASSERT_EQ(g.SetTerminalHandle(kept, keptBridge.handle()), 1);
    ASSERT_EQ(g.SetTerminalHandle(gone, goneBridge.handle()), 1);

    int terminal = -1;
    EXPECT_EQ(g.SetRelation("/opt/quik", &terminal), 0);
    EXPECT_EQ(terminal, kept);
    WindowMessage m{};
    ASSERT_TRUE(goneBridge.waitReceive(m, 5000));
    EXPECT_EQ(m.message, WM_QUIK_COMMAND);
    EXPECT_EQ(m.wParam, 1);
    EXPECT_FALSE(keptBridge.receive(m)) << "the bridge of the terminal joined was told to close";

    // The living system is never taken for a dead one, and the last one to go still closes
    // its bridge.
    int again = -1;
    EXPECT_EQ(g.SetRelation("/opt/quik", &again), 1);
    EXPECT_EQ(g.DeleteRelation(1, again), 1);
    EXPECT_EQ(g.DeleteRelation(0, terminal), 1);
    ASSERT_TRUE(keptBridge.waitReceive(m, 5000));
    EXPECT_EQ(m.wParam, 1);
}

// A bridge told to close asks whether its terminal is still in use with its folder: a system of
// the folder joining in between makes the close stale; another folder taking the index makes it
// another terminal, whose transactions the bridge never takes.
TEST_F(GorrickIpc, ABridgeLetsGoOnlyOfATerminalNoLongerItsFolders) {
    int calls = 0;
    auto release = [](void* count) { ++*static_cast<int*>(count); };
    int terminal = -1;
    int system = g.SetRelation("/quik/a", &terminal);
    ASSERT_EQ(terminal, 0);
    EXPECT_EQ(g.ReleaseBridge(terminal, "/quik/a", release, &calls), 1);
    EXPECT_EQ(calls, 0) << "its folder still has a system";

    // The last system leaves and one of the same folder comes back before the close is read.
    ASSERT_EQ(g.DeleteRelation(system, terminal), 1);
    system = g.SetRelation("/quik/a", &terminal);
    ASSERT_EQ(terminal, 0);
    EXPECT_EQ(g.ReleaseBridge(terminal, "/quik/a", release, &calls), 1);
    EXPECT_EQ(calls, 0) << "a stale close";

    // Another folder takes the index: a transaction of it is not the bridge's.
    ASSERT_EQ(g.DeleteRelation(system, terminal), 1);
    system = g.SetRelation("/quik/b", &terminal);
    ASSERT_EQ(terminal, 0);
    ASSERT_EQ(g.SetCommand(system, terminal, 5, "TRANS_ID=5;"), 1);
    int taker = -1, id = -1;
    char text[255] = "untouched";
    EXPECT_EQ(g.TakeFolderCommand(terminal, "/quik/a", &taker, &id, text), -3);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(g.ReleaseBridge(terminal, "/quik/a", release, &calls), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g.TakeFolderCommand(terminal, "/quik/b", &taker, &id, text), 1);
    EXPECT_EQ(taker, system);
    EXPECT_EQ(id, 5);
    EXPECT_STREQ(text, "TRANS_ID=5;");
    EXPECT_EQ(g.TakeFolderCommand(terminal, "/quik/b", &taker, &id, text), -1) << "empty";

    // No system at all: the bridge lets go; an index never used is no folder's.
    ASSERT_EQ(g.DeleteRelation(system, terminal), 1);
    EXPECT_EQ(g.ReleaseBridge(terminal, "/quik/b", release, &calls), 0);
    EXPECT_EQ(g.ReleaseBridge(-1, "/quik/b", release, &calls), 0);
    EXPECT_EQ(g.ReleaseBridge(7, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(calls, 3);

    // The bridge reads its folder from its command line without surrounding blanks.
    system = g.SetRelation(" /quik/c\t", &terminal);
    ASSERT_GE(system, 0);
    EXPECT_EQ(g.ReleaseBridge(terminal, "/quik/c", release, &calls), 1);
    EXPECT_EQ(g.TakeFolderCommand(terminal, "/quik/c", &taker, &id, text), -1) << "empty";
    EXPECT_EQ(calls, 3);
}
