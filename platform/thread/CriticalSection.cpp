/*
 * Implements a re-entrant lock on a futex word whose values mean 0 free, 1 held, and 2 held with
 * possible waiters; owner_ and depth_ track re-entry. A thread-local list of the ranked locks each
 * thread holds drives the lock-order and synchronised-call checks. Both checks report through a
 * replaceable handler. Enter tries one compare-exchange and otherwise waits in WaitAndTake. Leave
 * releases the word only when depth reaches zero, and wakes sleepers when the word was 2.
 */
#include "platform/thread/CriticalSection.h"

#include "platform/thread/Clock.h"
#include "platform/thread/FutexWord.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace kalvoris {

namespace {

// Ranked locks held by this thread, in the order they were entered.
thread_local std::vector<const CriticalSection*> heldRanked;

std::mutex handlerMutex;
CriticalSection::OrderViolationHandler violationHandler;

// Copies the handler under the mutex and calls it after the mutex is released. The handler
// therefore runs without handlerMutex held and may throw or call SetOrderViolationHandler.
void Report(const std::string& report) {
    CriticalSection::OrderViolationHandler handler;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        handler = violationHandler;
    }
    if (handler) {
        handler(report);
        return;
    }
    std::fprintf(stderr, "kalvoris: %s\n", report.c_str());
#ifndef NDEBUG
    std::abort();
#endif
}

bool HeldByThisThread(const CriticalSection* lock) {
    return std::find(heldRanked.begin(), heldRanked.end(), lock) != heldRanked.end();
}

} // namespace

void CriticalSection::CheckOrder() {
    // Re-entering a lock this thread already holds never counts as an order break, whatever was
    // entered since.
    if (options_.rank == 0 || heldRanked.empty() || HeldByThisThread(this)) {
        return;
    }
    for (const CriticalSection* held : heldRanked) {
        // Example: holding rank 20, entering rank 10 or 20 is reported, while entering rank 30 is
        // not. Only the first offending held lock is reported per Enter.
        if (held->Rank() >= options_.rank) {
            Report(std::string("lock order broken: ") + options_.name + " taken while holding " +
                   held->Name());
            return;
        }
    }
}

void CriticalSection::NoteEntered() {
    if (options_.rank != 0) {
        heldRanked.push_back(this);
    }
}

void CriticalSection::Enter() {
    CheckOrder();
    const std::thread::id self = std::this_thread::get_id();
    // Only this thread can have stored its own id, so a relaxed load is enough to recognise
    // re-entry.
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        NoteEntered();
        return;
    }
    uint32_t seen = 0;
    if (!state_.compare_exchange_strong(seen, 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
        WaitAndTake(seen);
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    NoteEntered();
}

void CriticalSection::WaitAndTake(uint32_t seen) {
    // A waiter takes the lock by swapping in 2 (held, maybe awaited): it cannot know whether
    // others still wait, so the Leave after it wakes them to look again.
    if (MainThreadDispatcher::OfCurrentThread() != nullptr) {
        MainThreadDispatcher::WaitServing(
            NoDeadline, [this] { return state_.exchange(2) == 0; }, mainWaiters_);
        return;
    }
    // A seen of 2 already marks waiters. Otherwise, swapping in 2 both marks them and, if the swap
    // returns 0, takes the lock.
    if (seen != 2) {
        seen = state_.exchange(2, std::memory_order_acquire);
    }
    while (seen != 0) {
        // Sleeps only while the word is still 2. A Leave between the swap and this call makes it
        // return at once.
        SleepOnWord(state_, 2);
        seen = state_.exchange(2, std::memory_order_acquire);
    }
}

bool CriticalSection::TryEnter() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        NoteEntered();
        return true;
    }
    uint32_t seen = 0;
    if (!state_.compare_exchange_strong(seen, 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
        return false;
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    NoteEntered();
    return true;
}

void CriticalSection::Leave() {
    if (options_.rank != 0) {
        // Removes the most recent entry of this lock, which matches nested re-entries.
        // std::next(found).base() is the forward iterator to that element.
        auto found = std::find(heldRanked.rbegin(), heldRanked.rend(), this);
        if (found != heldRanked.rend()) {
            heldRanked.erase(std::next(found).base());
        }
    }
    if (--depth_ > 0) {
        return;
    }
    // Cleared before the word goes to 0, so it cannot overwrite the id that the next owner stores
    // after taking the lock.
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    // Sequentially consistent, as the main thread's count of itself before its swap: either its
    // swap comes after this one and takes the lock, or this sees 2 and wakes it.
    if (state_.exchange(0) == 2) {
        // Wakes one futex sleeper. That sleeper swaps in 2 when it takes the lock, so its own
        // Leave wakes the next one.
        WakeOnWord(state_, 1);
        mainWaiters_.Wake();
    }
}

CriticalSection::OrderViolationHandler
CriticalSection::SetOrderViolationHandler(OrderViolationHandler handler) {
    std::lock_guard<std::mutex> guard(handlerMutex);
    OrderViolationHandler previous = std::move(violationHandler);
    violationHandler = std::move(handler);
    return previous;
}

void CriticalSection::CheckSynchronizeAllowed() {
    for (const CriticalSection* held : heldRanked) {
        if (held->options_.forbidsSynchronize) {
            Report(std::string("synchronised call while holding ") + held->Name());
            return;
        }
    }
}

int CriticalSection::HeldRankedCount() {
    return static_cast<int>(heldRanked.size());
}

} // namespace kalvoris
