#pragma once

#include "core/structure/LockRank.h"
#include "platform/thread/ChangeCounter.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/Event.h"

#include <atomic>
#include <cstdint>

namespace kalvoris {

// The locks, events and flags that the main program's threads share: the market-data thread, the
// script thread, the two exchange-library pollers, the order threads and the main thread.
//
// One instance is made by the main window before its start-up and handed by reference to every
// thread and handler that uses it; it must outlive them all (free it only after
// WorkerThread::ShutdownAll has returned). Members are built in the creation order of the main
// program and so destroyed in the reverse order: events 4 to 1, then locks 6 to 1.
//
// Nesting order, any of them skipped: DDETablesLock, MTUpdateLock, QuotesLock, SignalLock,
// ScriptLock, SeriesLock, the trading structure's lock, one leg's lock. A lock taken out of this
// order is reported by CriticalSection's check. No thread waits for a synchronised call while it
// holds DDETablesLock or MTUpdateLock (also reported).
struct SharedLocks {
    // The QUIK tables and the legs' current quotes while they are applied.
    CriticalSection DDETablesLock{
        {.rank = LockRank::DDETables, .name = "DDETablesLock", .forbidsSynchronize = true}};
    // Leg positions from Ostrix.
    CriticalSection MTUpdateLock{
        {.rank = LockRank::MTUpdate, .name = "MTUpdateLock", .forbidsSynchronize = true}};
    // The series set, the indicators on the chart and their points. The innermost of the six.
    CriticalSection SeriesLock{{.rank = LockRank::Series, .name = "SeriesLock"}};
    // The interpreter while a pass runs.
    CriticalSection ScriptLock{{.rank = LockRank::Script, .name = "ScriptLock"}};
    // SignalThreadCount and the start of realisation threads.
    CriticalSection SignalLock{{.rank = LockRank::Signal, .name = "SignalLock"}};
    // HistoryQueue and the quotes of the non-QUIK sources.
    CriticalSection QuotesLock{{.rank = LockRank::Quotes, .name = "QuotesLock"}};

    // 1 while a QUIK table handler or quote processor works, and while the main thread holds
    // DDETablesLock for a reconfiguration. Read without the lock.
    std::atomic<uint8_t> DDETablesPaused{0};
    // 1 while MTUpdateThread applies a position, and while the main thread holds MTUpdateLock for
    // a reconfiguration.
    std::atomic<uint8_t> MTUpdatePaused{0};
    // 1 while the strategy tester runs the script: no market-data handler sets ScriptEvent then.
    std::atomic<uint8_t> ScriptTestMode{0};

    // Manual-reset events, not set at start, each waking one worker.
    Event DDEUpdateEvent;  // DDEUpdateThread, at most 60000 ms per wait
    Event ScriptEvent;     // ScriptThread, no time limit
    Event MTUpdateEvent;   // MTUpdateThread, at most 60000 ms per wait
    Event SaxoUpdateEvent; // SaxoUpdateThread, at most 60000 ms per wait

    // Counts the updates of the QUIK Orders table's cells, which order threads wait on.
    ChangeCounter OrdersTableChanged;

    // A market-data handler's wake-up of the script after a new valid spread point inside the
    // session: sets ScriptEvent unless the tester runs the script. Returns whether it set it.
    bool WakeScriptForQuote();
};

// The worker side of the pause protocol: when paused is 1 (the main thread reconfigures, or
// another handler works), drops the work and returns false at once. Otherwise runs work under lock
// with paused set to 1, then clears paused and leaves lock, also when work throws; returns true.
// Make any synchronised call after this returns, never inside work.
template <class Work>
bool RunUnlessPaused(CriticalSection& lock, std::atomic<uint8_t>& paused, Work&& work) {
    if (paused.load() != 0) {
        return false;
    }
    lock.Enter();
    paused.store(1);
    try {
        work();
    } catch (...) {
        paused.store(0);
        lock.Leave();
        throw;
    }
    paused.store(0);
    lock.Leave();
    return true;
}

// The main thread's side, for a reconfiguration: takes lock (serving synchronised calls while it
// waits) and sets paused; EndPause clears paused and leaves lock.
inline void BeginPause(CriticalSection& lock, std::atomic<uint8_t>& paused) {
    lock.Enter();
    paused.store(1);
}

inline void EndPause(CriticalSection& lock, std::atomic<uint8_t>& paused) {
    paused.store(0);
    lock.Leave();
}

} // namespace kalvoris
