#include "platform/ipc/NamedMutex.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace kalvoris;

using namespace kalvoris::ipc;

namespace {

// Threads of one process share the named mutex as processes do: one handle per name, mutual
// exclusion, a wait that times out while another thread holds it.
TEST(NamedMutexThreads, ExcludesThreadsOfOneProcess) {
    kalvoris::test::IpcTestNamespace ns(200);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < 2000; ++i) {
                NamedMutexLock lock(NamedMutex::open("OstrixCommandMutex7"));
                ASSERT_TRUE(lock.held());
                ++counter;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 8000);
}

TEST(NamedMutexThreads, OtherThreadTimesOutWhileHeld) {
    kalvoris::test::IpcTestNamespace ns(200);
    NamedMutex* m = NamedMutex::open("VenlowReplyMutex1");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->lock(), LockResult::Acquired);
    LockResult other = LockResult::Acquired;
    std::thread([&other] { other = NamedMutex::open("VenlowReplyMutex1")->lock(30); }).join();
    EXPECT_EQ(other, LockResult::TimedOut);
    m->unlock();
}

} // namespace
