#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A poster keeps a socket per window it posts to; whatever became of the window since, a post
// reaches whoever is bound at the window's path now, or fails.
TEST_F(MessageWindowIpc, PostsFollowWindowsWhoseSocketsComeAndGo) {
    // More windows than sockets are kept, posted to in turn twice.
    std::vector<std::unique_ptr<MessageWindow>> windows(12);
    for (auto& w : windows) {
        w = std::make_unique<MessageWindow>();
        ASSERT_TRUE(w->create());
    }
    WindowMessage m{};
    for (int round = 0; round < 2; ++round) {
        for (auto& w : windows) {
            ASSERT_TRUE(MessageWindow::post(w->handle(), 1026, round, 0));
            ASSERT_TRUE(w->receive(m)) << "window " << w->handle() << " round " << round;
            EXPECT_EQ(m.wParam, round);
        }
    }

    // The window last posted to goes and another socket is bound at its path: the post goes
    // to that one.
    MessageWindow& w = *windows.back();
    const WindowHandle h = w.handle();
    const std::string path = MessageWindow::socketPath(h);
    w.destroy();
    EXPECT_FALSE(MessageWindow::post(h, 1026, 5, 0));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_TRUE(MessageWindow::post(h, 1026, 6, 0));
    WindowMessage got{};
    EXPECT_EQ(recv(fd, &got, sizeof got, 0), static_cast<ssize_t>(sizeof got));
    EXPECT_EQ(got.wParam, 6);
    close(fd);
    unlink(path.c_str());

    // Its owner killed, a window's socket that was posted to before takes no more posts.
    ChildProcess owner = ChildProcess::spawn("window");
    const WindowHandle other = std::atoi(owner.readLine().c_str());
    ASSERT_GT(other, 0);
    EXPECT_TRUE(MessageWindow::post(other, 1026, 0, 0));
    owner.kill();
    owner.wait();
    EXPECT_FALSE(MessageWindow::post(other, 1026, 1, 0));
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
