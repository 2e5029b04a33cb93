#pragma once

#include "platform/thread/MainThreadWaiters.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kalvoris {

// A process-local, re-entrant lock (TCriticalSection). Also a standard Lockable, so
// std::lock_guard<CriticalSection> and std::unique_lock work.
//
// On the thread that serves a MainThreadDispatcher (the main thread), Enter keeps serving
// synchronised calls while it waits, so a worker that holds this lock and waits for the main
// thread finishes its call, leaves the lock, and the main thread gets it. Other threads sleep on
// the lock's word; the Leave that finds someone waiting wakes them, the main thread included.
//
// A lock built with a rank takes part in the lock-order check: a thread that holds a ranked lock
// and enters another ranked lock of the same or a lower rank breaks the nesting order. The check
// reports this before the lock is taken, through the handler set with SetOrderViolationHandler.
// A lock built with forbidsSynchronize must not be held by a thread that waits for a synchronised
// call (MainThreadDispatcher::Send); that is reported through the same handler.
class CriticalSection {
public:
    struct Options {
        int rank = 0;                    // 0: not checked; else inner locks have higher ranks
        const char* name = "";           // for the report
        bool forbidsSynchronize = false; // no synchronised call while held
    };

    CriticalSection() = default;
    explicit CriticalSection(Options options) : options_(options) {}
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    bool TryEnter();
    void Leave();

    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

    int Rank() const { return options_.rank; }
    const char* Name() const { return options_.name; }

    // Receives one line per violation. The default writes it to stderr and, in builds without
    // NDEBUG, aborts. A handler that throws keeps the offending lock from being taken (tests).
    // Returns the previous handler; nullptr restores the default.
    using OrderViolationHandler = std::function<void(const std::string& report)>;
    static OrderViolationHandler SetOrderViolationHandler(OrderViolationHandler handler);

    // Reports when the calling thread holds a lock that forbids a synchronised call; called by
    // whoever is about to wait for the main thread.
    static void CheckSynchronizeAllowed();

    // Ranked locks the calling thread holds now (each entry of a re-entered lock counts).
    static int HeldRankedCount();

private:
    void CheckOrder();
    void NoteEntered();
    void WaitAndTake(uint32_t seen);

    // 0: free; 1: held; 2: held, and someone may wait for it.
    std::atomic<uint32_t> state_{0};
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0; // the owner's entries; only the owner touches it
    MainThreadWaiters mainWaiters_;
    Options options_;
};

} // namespace kalvoris
