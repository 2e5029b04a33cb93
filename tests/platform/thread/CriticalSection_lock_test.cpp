/*
 * Tests CriticalSection as a reentrant lock usable with std::lock_guard. A main thread waiting for
 * it still serves calls sent or posted through MainThreadDispatcher. Rank checks hand a report to
 * the order-violation handler when a thread takes a ranked lock it does not hold while holding one
 * of equal or higher rank. A Send made while holding a lock created with forbidsSynchronize is
 * reported the same way. Tests that install a handler put the previous one back before their
 * checks.
 */
#include "platform/thread/CriticalSection.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kalvoris;

namespace kalvoris {
namespace {

// Probes from a fresh thread, since the owner would simply re-enter its own reentrant lock. If the
// probe gets the lock it leaves it again, so probing changes nothing.
bool TakenByAnotherThread(CriticalSection& lock) {
    return std::async(std::launch::async,
                      [&] {
                          if (!lock.TryEnter()) {
                              return true;
                          }
                          lock.Leave();
                          return false;
                      })
        .get();
}

TEST(CriticalSection, IsReentrantAndFreedByTheLastLeave) {
    CriticalSection lock;
    lock.Enter();
    lock.Enter();
    EXPECT_TRUE(TakenByAnotherThread(lock));
    lock.Leave();
    // Two Enters need two Leaves: after only the first Leave, another thread still cannot take it.
    EXPECT_TRUE(TakenByAnotherThread(lock));
    lock.Leave();
    EXPECT_FALSE(TakenByAnotherThread(lock));

    {
        // lock_guard compiles, so CriticalSection provides lock and unlock for it.
        std::lock_guard<CriticalSection> guard(lock);
        EXPECT_TRUE(TakenByAnotherThread(lock));
    }
    EXPECT_FALSE(TakenByAnotherThread(lock));
}

TEST(CriticalSection, GuardsSharedDataBetweenThreads) {
    CriticalSection lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<CriticalSection> guard(lock);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads times 10000 increments; a lost update under the lock would leave the count below
    // 40000.
    EXPECT_EQ(counter, 40000);
}

// The main thread waits beside the dispatcher, the others sleep on the lock: each Leave must wake
// whichever kind waits, also when both do at once.
TEST(CriticalSection, MainThreadAndWorkersTakingTurnsNeverMissALeave) {
    MainThreadDispatcher dispatcher;
    CriticalSection lock;
    long counter = 0;
    constexpr int Workers = 3;
    constexpr int Rounds = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < Workers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < Rounds; ++i) {
                std::lock_guard<CriticalSection> guard(lock);
                ++counter;
                // Each worker posts when i % 500 equals its t, that is 10 times over 5000 rounds,
                // at rounds that differ between workers.
                if (i % 500 == t) {
                    // Served by the main thread while it waits for this very lock.
                    dispatcher.Post([] {});
                }
            }
        });
    }
    for (int i = 0; i < Rounds; ++i) {
        std::lock_guard<CriticalSection> guard(lock);
        ++counter;
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Runs any posted calls the main thread's lock waits left queued.
    dispatcher.ServePending();
    EXPECT_EQ(counter, (Workers + 1) * Rounds);
}

// The stop-script case: a worker holds the lock and waits for a synchronised call while the main
// thread waits for the lock. A plain lock would deadlock here.
TEST(CriticalSection, MainThreadWaitingForTheLockServesSynchronisedCalls) {
    MainThreadDispatcher dispatcher;
    CriticalSection lock;
    std::promise<void> holding;
    std::thread::id callRanOn;
    std::thread worker([&] {
        std::lock_guard<CriticalSection> guard(lock);
        holding.set_value();
        dispatcher.Send([&] { callRanOn = std::this_thread::get_id(); });
    });
    // The worker holds the lock before the main thread tries it, so the Enter below must wait
    // while the Send is pending.
    holding.get_future().wait();

    lock.Enter();
    // The sent call ran here, served from inside the waiting Enter.
    EXPECT_EQ(callRanOn, std::this_thread::get_id());
    lock.Leave();
    worker.join();
}

struct OrderCase {
    const char* name;
    std::vector<int> held; // indexes into the locks below, entered in this order
    // Index of the lock entered last, and whether that Enter must reach the handler.
    int taken;
    bool reported;
};

// Lets gtest print a case by its name.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class CriticalSectionOrder : public ::testing::TestWithParam<OrderCase> {};

// Ranks as the program uses them: lower ranks are outer locks; 0 is not checked.
TEST_P(CriticalSectionOrder, ReportsOnlyALockTakenOutOfOrder) {
    CriticalSection outer({.rank = 1, .name = "Outer"});
    CriticalSection middle({.rank = 2, .name = "Middle"});
    CriticalSection inner({.rank = 3, .name = "Inner"});
    CriticalSection sibling({.rank = 3, .name = "Sibling"});
    // Built without options: rank 0, never checked.
    CriticalSection unranked;
    CriticalSection* locks[] = {&outer, &middle, &inner, &sibling, &unranked};

    std::vector<std::string> reports;
    // Throwing keeps the offending lock from being taken at all.
    auto previous = CriticalSection::SetOrderViolationHandler([&](const std::string& report) {
        reports.push_back(report);
        throw std::runtime_error(report);
    });
    const OrderCase& c = GetParam();
    for (int index : c.held) {
        locks[index]->Enter();
    }
    bool threw = false;
    try {
        locks[c.taken]->Enter();
        // Reached only if Enter returned, so the lock is held and must be left.
        locks[c.taken]->Leave();
    } catch (const std::runtime_error&) {
        threw = true;
    }
    // Leaves the held locks in reverse order, innermost first.
    for (auto it = c.held.rbegin(); it != c.held.rend(); ++it) {
        locks[*it]->Leave();
    }
    CriticalSection::SetOrderViolationHandler(previous);

    EXPECT_EQ(threw, c.reported);
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
        EXPECT_NE(reports[0].find(locks[c.taken]->Name()), std::string::npos) << reports[0];
    }
    // Every lock was left, even after a throw, so this thread tracks no ranked lock any more.
    EXPECT_EQ(CriticalSection::HeldRankedCount(), 0);
}

// For example, OuterAfterInnerDeeper holds ranks 1 and 3, then takes rank 2. That is below the
// held 3, so it is reported although rank 1 is also held.
INSTANTIATE_TEST_SUITE_P(Cases, CriticalSectionOrder,
                         ::testing::Values(OrderCase{"InOrder", {0, 1}, 2, false},
                                           OrderCase{"SkippingOne", {0}, 2, false},
                                           OrderCase{"InnerThenOuter", {2}, 0, true},
                                           OrderCase{"OuterAfterInnerDeeper", {0, 2}, 1, true},
                                           OrderCase{"TwoOfTheSameRank", {2}, 3, true},
                                           OrderCase{
                                               "ReenteringAnOuterLockIsSafe", {0, 2}, 0, false},
                                           OrderCase{"UnrankedIsNeverChecked", {2}, 4, false},
                                           OrderCase{"RankedInsideUnranked", {4, 2}, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The handler only records here, so any report would leave the lock taken and the test going on.
TEST(CriticalSection, OrderIsTrackedPerThreadAndForgottenOnLeave) {
    CriticalSection outer({.rank = 1, .name = "Outer"});
    CriticalSection inner({.rank = 2, .name = "Inner"});
    std::vector<std::string> reports;
    auto previous = CriticalSection::SetOrderViolationHandler(
        [&](const std::string& report) { reports.push_back(report); });

    inner.Enter();
    inner.Leave();
    outer.Enter(); // inner was left: nothing held
    outer.Leave();
    inner.Enter();
    // Another thread holding nothing may take the outer lock.
    std::thread([&] {
        outer.Enter();
        outer.Leave();
    }).join();
    // Reports would show a rank kept after Leave or shared between threads.
    inner.Leave();

    CriticalSection::SetOrderViolationHandler(previous);
    EXPECT_TRUE(reports.empty());
}

TEST(CriticalSection, SynchronisedCallWhileHoldingAForbiddingLockIsReported) {
    MainThreadDispatcher dispatcher;
    // Rank 1 with forbidsSynchronize: holding it forbids a synchronised call.
    CriticalSection tables({.rank = 1, .name = "Tables", .forbidsSynchronize = true});
    CriticalSection series({.rank = 2, .name = "Series"});
    std::vector<std::string> reports;
    // The handler throws, so the forbidden Send raises instead of waiting for the main thread.
    auto previous = CriticalSection::SetOrderViolationHandler([&](const std::string& report) {
        reports.push_back(report);
        throw std::runtime_error(report);
    });

    std::atomic<bool> done{false};
    std::thread worker([&] {
        {
            std::lock_guard<CriticalSection> guard(series);
            EXPECT_TRUE(dispatcher.Send([] {})); // allowed: served below
        }
        {
            std::lock_guard<CriticalSection> guard(tables);
            // The handler's exception comes out of Send to the worker.
            EXPECT_THROW(dispatcher.Send([] {}), std::runtime_error);
        }
        done = true;
    });
    // The main thread keeps serving until the worker is done, or the first Send would never
    // return.
    while (!done) {
        dispatcher.WaitAndServe(1);
    }
    worker.join();
    CriticalSection::SetOrderViolationHandler(previous);

    // Only the Send under Tables was reported; the one under Series passed.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Tables"), std::string::npos);
}

} // namespace
} // namespace kalvoris
