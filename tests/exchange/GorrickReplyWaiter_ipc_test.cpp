// Waiters for Gorrick replies that sleep until the bridge of another process answers: woken for
// their own reply, losing none, and still reached by bridges of an older build that wake nobody.
#include "exchange/ExchangeSection.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace kalvoris;
using namespace kalvoris::exchange;
using kalvoris::ipc::MessageWindow;
using kalvoris::ipc::WindowMessage;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;
using kalvoris::test::WaitFor;

namespace {

int arg(const std::vector<std::string>& args, std::size_t i) {
    return std::atoi(args.at(i).c_str());
}

// Loads Gorrick; with "old", the build whose bridges know no wake-up (they only post their
// window message, as an older build does).
bool loadGorrick(GorrickLibrary& g, bool old) {
    if (!old) {
        return g.load(std::string(KALVORIS_BIN_DIR) + "/" + GorrickLibrary::fileName);
    }
    setenv("KALVORIS_TEST_NO_WAKE_UP", "1", 1);
    return g.load(std::string(KALVORIS_FAULT_LIBRARIES) + "/" + GorrickLibrary::fileName);
}

// Sleeps in WaitReply for command 5 of system args[0], then takes the reply.
int waiterMain(const std::vector<std::string>& args) {
    GorrickLibrary g;
    kalvoris::test::loadExchangeLibrary(g);
    const int system = arg(args, 0);
    const int rc = g.WaitReply(system, 5, 600000);
    TransReplyEntry reply{};
    const int taken = g.GetReply(system, 5, &reply);
    std::printf("%d %d %g\n", rc, taken, reply.orderNumber);
    return 0;
}

// The QUIK bridge of the "new" or "old" build for terminal args[1]: answers every queued
// transaction as its window message comes (order number 1000 + id), until told to close. The
// old build says what WaitReply gives it first.
int bridgeMain(const std::vector<std::string>& args) {
    GorrickLibrary g;
    if (!loadGorrick(g, args.at(0) == "old")) {
        return 2;
    }
    const int terminal = arg(args, 1);
    MessageWindow w;
    if (!w.create() || g.SetTerminalHandle(terminal, w.handle()) != 1) {
        return 1;
    }
    if (args.at(0) == "old") {
        std::printf("wait %d\n", g.WaitReply(0, 1, 0));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    WindowMessage m{};
    while (w.waitReceive(m, 60000)) {
        if (m.message != WM_QUIK_COMMAND) {
            continue;
        }
        if (m.wParam == 1) {
            return 0;
        }
        int system = -1;
        int id = -1;
        char text[255];
        while (g.TakeCommand(terminal, &system, &id, text) == 1) {
            g.SetReply(system, id, terminal, QUIK_REPLY_TRANSACTION, 3, 0, 1000.0 + id, text, 0,
                       nullptr);
        }
    }
    return 3;
}

const bool childRoles =
    kalvoris::test::runChildRoles({{"waiter", waiterMain}, {"bridge", bridgeMain}});

// The word that waiters for a system's replies sleep on, as the library keeps it beside its
// section: one cache line per system.
class ReplyWakeWords {
public:
    ReplyWakeWords() {
        const std::string path = kalvoris::ipc::RuntimeDir::objectPath("libgorrick.so.wake");
        fd_ = open(path.c_str(), O_RDONLY);
        if (fd_ >= 0) {
            data_ = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, 0);
        }
    }
    ~ReplyWakeWords() {
        if (mapped()) {
            munmap(data_, 4096);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool mapped() const { return data_ != MAP_FAILED && data_ != nullptr; }
    bool sleeperOf(int system) const {
        const auto* word = reinterpret_cast<const std::atomic<std::uint32_t>*>(
            static_cast<const char*>(data_) + 64 * system);
        return word->load() == 1;
    }

private:
    int fd_ = -1;
    void* data_ = nullptr;
};

class GorrickReplyWaiter : public ::testing::Test {
protected:
    void SetUp() override {
        kalvoris::test::loadExchangeLibrary(g);
        system = g.SetRelation("/opt/quik", &terminal);
        ASSERT_GE(system, 0);
    }
    IpcTestNamespace ns{2000};
    GorrickLibrary g;
    int system = -1;
    int terminal = -1;
};

// A waiter asleep in another process sleeps through replies to other commands and broadcasts,
// wakes for its own, which it takes; the others stay for their getters.
TEST_F(GorrickReplyWaiter, WakesForItsOwnReplyOnly) {
    ReplyWakeWords words;
    ASSERT_TRUE(words.mapped());
    ChildProcess waiter = ChildProcess::spawn("waiter", {std::to_string(system)});
    ASSERT_TRUE(WaitFor([&] { return words.sleeperOf(system); }));
    ASSERT_EQ(g.SetReply(system, 6, terminal, QUIK_REPLY_TRANSACTION, 3, 0, 6.0, "", 0, ""), 1);
    ASSERT_EQ(g.SetReplyAll(0, terminal, QUIK_REPLY_CONNECTION_STATUS, 0, 0, 0, "", 0, ""), 1);
    // Woken by them, it goes back to sleep.
    ASSERT_TRUE(WaitFor([&] { return words.sleeperOf(system); }));
    ASSERT_EQ(g.SetReply(system, 5, terminal, QUIK_REPLY_TRANSACTION, 3, 0, 5.0, "", 0, ""), 1);
    EXPECT_EQ(waiter.readLine(), "1 1 5");
    EXPECT_EQ(waiter.wait(), 0);
    TransReplyEntry r{};
    EXPECT_EQ(g.GetReply(system, 6, &r), 1);
    EXPECT_EQ(g.GetReply(system, 0, &r), 1);
}

TEST_F(GorrickReplyWaiter, TellsRepliesWaitingTimeOutsAndWrongSystems) {
    EXPECT_EQ(g.WaitReply(system, 7, 0), 0) << "nothing there";
    EXPECT_EQ(g.WaitReply(system, 7, 20), 0) << "nothing came";
    ASSERT_EQ(g.SetReply(system, 7, terminal, QUIK_REPLY_TRANSACTION, 3, 0, 7.0, "", 0, ""), 1);
    EXPECT_EQ(g.WaitReply(system, 7, 600000), 1) << "a reply already there";
    EXPECT_EQ(g.WaitReply(system, 7, 0), 1) << "left in its list";
    EXPECT_EQ(g.WaitReply(system, 8, 0), 0) << "another command";
    EXPECT_EQ(g.WaitReply(20, 7, 0), -1);
    EXPECT_EQ(g.WaitReply(-1, 7, 0), -1);
}

// Transaction after transaction, each waited for without a time-out worth the name while the
// bridge of another process answers: every reply wakes its waiter, none is lost.
TEST_F(GorrickReplyWaiter, EveryReplyOfTheBridgeWakesItsWaiter) {
    constexpr int Count = 300;
    ChildProcess bridge = ChildProcess::spawn("bridge", {"new", std::to_string(terminal)});
    ASSERT_EQ(bridge.readLine(), "ready");
    for (int id = 1; id <= Count; ++id) {
        ASSERT_EQ(g.SetCommand(system, terminal, id, "ACTION=NEW_ORDER;"), 1);
        ASSERT_EQ(g.WaitReply(system, id, 60000), 1) << "transaction " << id;
        TransReplyEntry r{};
        ASSERT_EQ(g.GetReply(system, id, &r), 1);
        EXPECT_EQ(r.orderNumber, 1000.0 + id);
    }
    ASSERT_EQ(g.DeleteRelation(system, terminal), 1);
    EXPECT_EQ(bridge.wait(), 0);
}

// A bridge of an older build wakes nobody: its replies are found by waiters that sleep in short
// turns, and the old build itself has no wait to offer.
TEST_F(GorrickReplyWaiter, OldBridgeIsHeardByWaitersInTurns) {
    ChildProcess bridge = ChildProcess::spawn("bridge", {"old", std::to_string(terminal)});
    ASSERT_EQ(bridge.readLine(), "wait -2");
    ASSERT_EQ(bridge.readLine(), "ready");
    for (int id = 1; id <= 20; ++id) {
        ASSERT_EQ(g.SetCommand(system, terminal, id, "ACTION=NEW_ORDER;"), 1);
        TransReplyEntry r{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (g.GetReply(system, id, &r) != 1 && std::chrono::steady_clock::now() < deadline) {
            ASSERT_GE(g.WaitReply(system, id, 10), 0);
        }
        EXPECT_EQ(r.orderNumber, 1000.0 + id) << "transaction " << id;
    }
    ASSERT_EQ(g.DeleteRelation(system, terminal), 1);
    EXPECT_EQ(bridge.wait(), 0);
}

} // namespace
