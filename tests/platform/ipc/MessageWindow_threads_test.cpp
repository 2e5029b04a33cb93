#include "platform/ipc/MessageWindow.h"
#include "support/ChildProcess.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace kalvoris;

using namespace kalvoris::ipc;

namespace {

// Posting threads each add work and then post one and the same message, while the owner sleeps
// in waitReceive and takes all the work there is on each message. No wake-up may be lost: the
// pending flag spares identical posts only while a message is still unhandled, so the owner
// always finds a message while work is left.
TEST(MessageWindowThreads, NoPostIsLostWhetherTheOwnerIsAwakeOrAsleep) {
    kalvoris::test::IpcTestNamespace ns;
    MessageWindow w;
    ASSERT_TRUE(w.create());
    constexpr int posters = 3;
    constexpr long perPoster = 20000;
    std::atomic<long> produced{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < posters; ++t) {
        threads.emplace_back([&produced, handle = w.handle(), t] {
            for (long i = 0; i < perPoster; ++i) {
                produced.fetch_add(1);
                ASSERT_TRUE(MessageWindow::post(handle, 1026, 0, 0));
                if (i % 997 == static_cast<long>(t)) {
                    // Now and then the owner catches up and goes to sleep.
                    std::this_thread::yield();
                }
            }
        });
    }
    long consumed = 0;
    long messages = 0;
    WindowMessage m{};
    while (consumed < posters * perPoster) {
        ASSERT_TRUE(w.waitReceive(m, 20000)) << "consumed " << consumed << " of " << produced;
        EXPECT_EQ(m.message, 1026u);
        ++messages;
        consumed = produced.load();
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_LE(messages, posters * perPoster);
}

} // namespace
