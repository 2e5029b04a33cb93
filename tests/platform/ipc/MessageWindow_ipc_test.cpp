#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace kalvoris;

using namespace kalvoris::ipc;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

// Posts `count` messages 1026 with wParam 0..count-1 to the window, reports how many calls
// said sent.
int postMain(const std::vector<std::string>& args) {
    const WindowHandle window = std::atoi(args.at(0).c_str());
    const int count = std::atoi(args.at(1).c_str());
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        sent += MessageWindow::post(window, 1026, i, 7) ? 1 : 0;
    }
    std::printf("sent %d\n", sent);
    return 0;
}

// Makes a window, reports its handle, then lives until killed.
int windowMain(const std::vector<std::string>&) {
    MessageWindow w;
    if (!w.create()) {
        return 1;
    }
    std::printf("%d\n", w.handle());
    std::fflush(stdout);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

const bool childRoles = kalvoris::test::runChildRoles({{"post", postMain}, {"window", windowMain}});

class MessageWindowIpc : public ::testing::Test {
protected:
    IpcTestNamespace ns;
};

TEST_F(MessageWindowIpc, PostedMessageArrivesFromAnotherProcess) {
    MessageWindow w;
    ASSERT_TRUE(w.create()) << w.error();
    ChildProcess poster = ChildProcess::spawn("post", {std::to_string(w.handle()), "3"});
    EXPECT_EQ(poster.readLine(), "sent 3");
    std::set<std::int64_t> wParams;
    WindowMessage m{};
    while (w.waitReceive(m, 2000)) {
        EXPECT_EQ(m.window, w.handle());
        EXPECT_EQ(m.message, 1026u);
        EXPECT_EQ(m.lParam, 7);
        wParams.insert(m.wParam);
        if (wParams.size() == 3) {
            break;
        }
    }
    EXPECT_EQ(wParams, (std::set<std::int64_t>{0, 1, 2}));

    struct stat st {};
    ASSERT_EQ(stat(MessageWindow::socketPath(w.handle()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(RuntimeDir::namespaceDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MessageWindowIpc, IdenticalUnhandledMessageIsSentOnce) {
    MessageWindow w;
    ASSERT_TRUE(w.create());
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(MessageWindow::post(w.handle(), 1027, 0, 0));
    }
    EXPECT_TRUE(MessageWindow::post(w.handle(), 1029, 1, 0));
    WindowMessage m{};
    ASSERT_TRUE(w.receive(m));
    EXPECT_EQ(m.message, 1027u);
    ASSERT_TRUE(w.receive(m));
    EXPECT_EQ(m.message, 1029u);
    EXPECT_FALSE(w.receive(m));

    // Once handled, the same message is sent again.
    EXPECT_TRUE(MessageWindow::post(w.handle(), 1027, 0, 0));
    EXPECT_TRUE(w.receive(m));
}

TEST_F(MessageWindowIpc, PostingToAGoneWindowFailsQuicklyWithoutBlocking) {
    ChildProcess owner = ChildProcess::spawn("window");
    const WindowHandle h = std::atoi(owner.readLine().c_str());
    ASSERT_GT(h, 0);
    owner.kill();
    owner.wait();
    // The killed owner left its socket file behind: nobody reads it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(MessageWindow::post(h, 1026, 0, 0));
    EXPECT_FALSE(MessageWindow::post(h + 1000, 1026, 0, 0));
    EXPECT_FALSE(MessageWindow::post(0, 1026, 0, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(MessageWindowIpc, FullMailboxDropsWithoutBlocking) {
    MessageWindow w;
    ASSERT_TRUE(w.create());
    ChildProcess poster = ChildProcess::spawn("post", {std::to_string(w.handle()), "5000"});
    const std::string line = poster.readLine();
    ASSERT_EQ(line.rfind("sent ", 0), 0u);
    const int sent = std::atoi(line.c_str() + 5);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 5000);
    int received = 0;
    WindowMessage m{};
    while (w.receive(m)) {
        ++received;
    }
    EXPECT_EQ(received, sent);
}

// Once a message has been handled, the next identical post from another process wakes the
// waiting owner again, each time.
TEST_F(MessageWindowIpc, OwnerWaitingForAKnownMessageIsWokenByEveryNewPost) {
    MessageWindow w;
    ASSERT_TRUE(w.create());
    WindowMessage m{};
    for (int round = 0; round < 3; ++round) {
        ChildProcess poster = ChildProcess::spawn("post", {std::to_string(w.handle()), "1"});
        EXPECT_EQ(poster.readLine(), "sent 1");
        ASSERT_TRUE(w.waitReceive(m, 10000)) << "round " << round;
        EXPECT_EQ(m.window, w.handle());
        EXPECT_EQ(m.message, 1026u);
        EXPECT_EQ(m.wParam, 0);
        EXPECT_EQ(m.lParam, 7);
        EXPECT_FALSE(w.receive(m)) << "one message for one post";
        poster.wait();
    }
}

TEST_F(MessageWindowIpc, PostingAfterTheWindowClosedFails) {
    MessageWindow w;
    ASSERT_TRUE(w.create());
    WindowMessage m{};
    ASSERT_TRUE(MessageWindow::post(w.handle(), 1026, 0, 0));
    ASSERT_TRUE(w.receive(m));
    const WindowHandle h = w.handle();
    w.destroy();
    EXPECT_FALSE(MessageWindow::post(h, 1026, 0, 0));
}

TEST_F(MessageWindowIpc, HandlesAreNeverReused) {
    std::set<WindowHandle> seen;
    for (int i = 0; i < 20; ++i) {
        MessageWindow w;
        ASSERT_TRUE(w.create());
        EXPECT_TRUE(seen.insert(w.handle()).second);
    }
    ChildProcess owner = ChildProcess::spawn("window");
    const WindowHandle h = std::atoi(owner.readLine().c_str());
    EXPECT_TRUE(seen.insert(h).second);
}

} // namespace
