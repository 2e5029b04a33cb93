/*
 * Checks the nesting order of the process-wide SharedLocks and of structure and leg locks, along
 * with the helpers that pause or skip work under them. Each CriticalSection carries a rank and a
 * name. Entering one against the order calls a process-wide violation handler, which these tests
 * swap for one that records the report and throws. Each test must restore the previous handler
 * when done, either through OrderReports or by hand. BeginPause, EndPause and RunUnlessPaused pair
 * a lock with a paused flag, and SharedLocks also holds events and a script test flag.
 */
#include "core/structure/SharedLocks.h"

#include "platform/thread/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kalvoris;

namespace kalvoris {
namespace {

// Collects lock-order reports; throwing keeps the offending lock from being taken.
class OrderReports {
public:
    OrderReports() {
        // SetOrderViolationHandler returns the handler it replaces. Keeping it lets the destructor
        // put it back, so the throwing handler does not outlive this object.
        previous_ = CriticalSection::SetOrderViolationHandler([this](const std::string& report) {
            reports.push_back(report);
            throw std::runtime_error(report);
        });
    }
    ~OrderReports() { CriticalSection::SetOrderViolationHandler(previous_); }

    std::vector<std::string> reports;

private:
    CriticalSection::OrderViolationHandler previous_;
};

class SharedLocksTest : public ::testing::Test {
protected:
    SharedLocks shared;
    // Two locks of the same TradeInstrument rank stand for two legs, and holding both at once is a
    // violation.
    CriticalSection structureLock{{.rank = LockRank::TradingStructure, .name = "structure"}};
    CriticalSection legLock{{.rank = LockRank::TradeInstrument, .name = "leg"}};
    CriticalSection otherLegLock{{.rank = LockRank::TradeInstrument, .name = "other leg"}};

    // The nesting order, outermost first.
    std::vector<CriticalSection*> Ordered() {
        // Eight locks. A single leg lock ends the list, because two legs of equal rank have no
        // order between them.
        return {&shared.DDETablesLock, &shared.MTUpdateLock, &shared.QuotesLock, &shared.SignalLock,
                &shared.ScriptLock,    &shared.SeriesLock,   &structureLock,     &legLock};
    }
};

TEST_F(SharedLocksTest, StartsWithFlagsClearAndEventsNotSet) {
    EXPECT_EQ(shared.DDETablesPaused.load(), 0);
    EXPECT_EQ(shared.MTUpdatePaused.load(), 0);
    EXPECT_EQ(shared.ScriptTestMode.load(), 0);
    for (Event* event : {&shared.DDEUpdateEvent, &shared.ScriptEvent, &shared.MTUpdateEvent,
                         &shared.SaxoUpdateEvent}) {
        EXPECT_FALSE(event->IsSet());
    }
}

TEST_F(SharedLocksTest, AllLocksInTheNestingOrderAreAccepted) {
    OrderReports reports;
    auto locks = Ordered();
    for (CriticalSection* lock : locks) {
        lock->Enter();
    }
    // Released innermost first, the mirror of how they were taken.
    for (auto it = locks.rbegin(); it != locks.rend(); ++it) {
        (*it)->Leave();
    }
    EXPECT_TRUE(reports.reports.empty());
}

TEST_F(SharedLocksTest, EveryPairTakenAgainstTheOrderIsReported) {
    auto locks = Ordered();
    // Every pair against the order: with eight locks that is 28 pairs, each taken inner lock
    // first, then outer.
    for (size_t inner = 0; inner < locks.size(); ++inner) {
        for (size_t outer = 0; outer < inner; ++outer) {
            // A fresh OrderReports per pair, so each pair must produce exactly one report of its
            // own.
            OrderReports reports;
            locks[inner]->Enter();
            EXPECT_THROW(locks[outer]->Enter(), std::runtime_error);
            // The throw kept the outer lock from being taken, so only the inner one is left to
            // release.
            locks[inner]->Leave();
            ASSERT_EQ(reports.reports.size(), 1u);
            // The report names the lock whose entry broke the order.
            EXPECT_NE(reports.reports[0].find(locks[outer]->Name()), std::string::npos)
                << reports.reports[0];
        }
    }
}

TEST_F(SharedLocksTest, TwoLegsHeldTogetherAreReported) {
    OrderReports reports;
    structureLock.Enter();
    legLock.Enter();
    // Same rank as legLock, so entering it while legLock is held is reported.
    EXPECT_THROW(otherLegLock.Enter(), std::runtime_error);
    legLock.Leave();
    // One leg at a time, as the balance update does, is fine.
    otherLegLock.Enter();
    otherLegLock.Leave();
    structureLock.Leave();
    EXPECT_EQ(reports.reports.size(), 1u);
}

TEST_F(SharedLocksTest, SynchronisedCallUnderTheTableOrPollerLockIsReported) {
    MainThreadDispatcher dispatcher;
    std::vector<std::string> reports;
    // Installed by hand and restored below, once the worker has finished.
    auto previous = CriticalSection::SetOrderViolationHandler([&](const std::string& report) {
        reports.push_back(report);
        throw std::runtime_error(report);
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (CriticalSection* lock : {&shared.DDETablesLock, &shared.MTUpdateLock}) {
            // CriticalSection meets the lock/unlock requirements of std::lock_guard, which
            // releases it even when Send throws.
            std::lock_guard<CriticalSection> guard(*lock);
            // Send from a worker holding the table or poller lock is reported, and the handler's
            // throw ends the call.
            EXPECT_THROW(dispatcher.Send([] {}), std::runtime_error);
        }
        for (CriticalSection* lock :
             {&shared.QuotesLock, &shared.SignalLock, &shared.ScriptLock, &shared.SeriesLock}) {
            std::lock_guard<CriticalSection> guard(*lock);
            // Under the other four shared locks Send is accepted, and it returns true once the
            // loop below serves it.
            EXPECT_TRUE(dispatcher.Send([] {}));
        }
        done = true;
    });
    while (!done) {
        // Keeps serving until the worker is done, since its accepted Send calls wait on this
        // thread.
        dispatcher.WaitAndServe(1);
    }
    worker.join();
    CriticalSection::SetOrderViolationHandler(previous);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("DDETablesLock"), std::string::npos);
    EXPECT_NE(reports[1].find("MTUpdateLock"), std::string::npos);
}

// A QUIK table update that arrives while the main thread reconfigures is dropped at once.
TEST_F(SharedLocksTest, WorkArrivingDuringAReconfigurationIsDroppedWithoutBlocking) {
    BeginPause(shared.DDETablesLock, shared.DDETablesPaused);
    BeginPause(shared.MTUpdateLock, shared.MTUpdatePaused);
    // Runs on another thread, so that if RunUnlessPaused waited for the paused lock instead of
    // returning, get() below would hang rather than pass.
    auto dropped = std::async(std::launch::async, [&] {
        bool ranTable = false;
        bool ranPosition = false;
        bool table =
            RunUnlessPaused(shared.DDETablesLock, shared.DDETablesPaused, [&] { ranTable = true; });
        bool position = RunUnlessPaused(shared.MTUpdateLock, shared.MTUpdatePaused,
                                        [&] { ranPosition = true; });
        // Both calls must return false, and neither block may have run.
        return !table && !position && !ranTable && !ranPosition;
    });
    EXPECT_TRUE(dropped.get());
    // Pauses end in the reverse of the order they began.
    EndPause(shared.MTUpdateLock, shared.MTUpdatePaused);
    EndPause(shared.DDETablesLock, shared.DDETablesPaused);

    EXPECT_EQ(shared.DDETablesPaused.load(), 0);
    bool ran = false;
    // With the pause over, the work runs and RunUnlessPaused returns true.
    EXPECT_TRUE(RunUnlessPaused(shared.DDETablesLock, shared.DDETablesPaused, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST_F(SharedLocksTest, WorkRunsUnderTheLockWithTheFlagSetAndClearsItAlsoOnError) {
    // Probes from a separate thread. If TryEnter fails there, the lock is held; if it succeeds,
    // the lock is left again at once.
    auto heldElsewhere = [&] {
        return std::async(std::launch::async,
                          [&] {
                              if (!shared.DDETablesLock.TryEnter()) {
                                  return true;
                              }
                              shared.DDETablesLock.Leave();
                              return false;
                          })
            .get();
    };
    bool sawFlag = false;
    bool sawLock = false;
    RunUnlessPaused(shared.DDETablesLock, shared.DDETablesPaused, [&] {
        // Checked from inside the block: the flag reads 1, and the lock stays held for the block's
        // whole run.
        sawFlag = shared.DDETablesPaused.load() == 1;
        sawLock = heldElsewhere();
    });
    EXPECT_TRUE(sawFlag);
    EXPECT_TRUE(sawLock);

    // A throwing block passes its exception out, yet afterwards the flag is back to 0 and the lock
    // is free.
    EXPECT_THROW(RunUnlessPaused(shared.DDETablesLock, shared.DDETablesPaused,
                                 [] { throw std::runtime_error("bad block"); }),
                 std::runtime_error);
    EXPECT_EQ(shared.DDETablesPaused.load(), 0);
    EXPECT_FALSE(heldElsewhere());
}

TEST_F(SharedLocksTest, NoScriptWakeUpFromQuotesWhileTheTesterRuns) {
    // While ScriptTestMode is nonzero, a quote neither wakes the script nor sets ScriptEvent, and
    // the call returns false.
    shared.ScriptTestMode = 1;
    EXPECT_FALSE(shared.WakeScriptForQuote());
    EXPECT_FALSE(shared.ScriptEvent.IsSet());
    shared.ScriptTestMode = 0;
    EXPECT_TRUE(shared.WakeScriptForQuote());
    EXPECT_TRUE(shared.ScriptEvent.IsSet());
}

} // namespace
} // namespace kalvoris
