#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kalvoris {

class MainThreadWaiters;

// The queue of calls that must run on the main (window) thread: the synchronised calls of the
// worker threads (Synchronize), posted work, and the callbacks that the DDE stand-in delivers.
//
// One thread serves a dispatcher: the thread that built it, or the one that called
// BindToCurrentThread. That thread runs the queued calls when it calls ServePending: from a plain
// loop (Run) in tests and headless hosts, from the Qt event loop in the programs (SetWakeUp tells
// the host that a call is waiting). Every blocking wait of the serving thread in the platform
// primitives (CriticalSection::Enter, Event::WaitFor, WorkerThread::WaitFor) keeps serving calls
// while it waits, so a worker that holds a lock and waits for a synchronised call can never
// deadlock a main thread that waits for that lock.
class MainThreadDispatcher {
public:
    MainThreadDispatcher();
    // Closes the dispatcher (see Close). Destroy it on its serving thread.
    ~MainThreadDispatcher();
    MainThreadDispatcher(const MainThreadDispatcher&) = delete;
    MainThreadDispatcher& operator=(const MainThreadDispatcher&) = delete;

    // Makes the calling thread the serving thread.
    void BindToCurrentThread();
    bool IsServingThread() const;

    // Queues call and returns at once. False (call dropped) once the dispatcher is closed.
    bool Post(std::function<void()> call);

    // Runs call on the serving thread and returns when it has run; on the serving thread itself
    // the call runs at once. An exception thrown by call is thrown again here. False, with call
    // not run, when the dispatcher is closed, also while the caller waits.
    bool Send(std::function<void()> call);

    // On the serving thread: runs the queued calls, including those queued by the calls
    // themselves, and returns how many ran. An exception of a posted call goes to the error
    // handler, or, without one, out of ServePending (the calls after it stay queued). Calls
    // served inside a wait of the platform primitives never throw into the waiting code: without
    // a handler their exception is written to stderr.
    int ServePending();

    // On the serving thread: waits up to timeoutMs of real time for a call to be queued, then
    // serves the queue. Returns the number of calls run.
    int WaitAndServe(uint32_t timeoutMs);

    // On the serving thread: serves calls until Quit is called (the plain message loop).
    void Run();
    // From any thread: makes Run return after the call it is serving.
    void Quit();

    // Refuses new calls, drops the queued ones and releases every waiting Send with false.
    void Close();
    bool IsClosed() const;

    // Calls queued and not yet run.
    size_t PendingCount() const;

    // Called (on the posting thread, without the dispatcher's lock) after each call is queued; the
    // Qt main window uses it to schedule ServePending on its event loop.
    void SetWakeUp(std::function<void()> wakeUp);

    // Receives the exception of a posted call (no one waits for it). Must not throw.
    void SetErrorHandler(std::function<void(std::exception_ptr)> handler);

    // Blocks the serving thread for at most the given real time, or until a call is queued.
    void WaitForCall(std::chrono::milliseconds slice);

    // The dispatcher that the calling thread serves, or nullptr.
    static MainThreadDispatcher* OfCurrentThread();

    // The program's main dispatcher, where worker threads send their synchronised calls unless
    // they were given another one. Set by the host at start-up (nullptr: none).
    static MainThreadDispatcher* Main();
    static void SetMain(MainThreadDispatcher* dispatcher);

    // For the waits of the platform primitives: when the calling thread serves a dispatcher, waits
    // until ready() holds or the current clock reaches deadlineMs, serving calls meanwhile;
    // returns ready(). Between looks the thread sleeps until a call is queued, waiters.Wake() is
    // called (by whoever may have made ready() true) or the deadline passes (on a test's clock it
    // looks every millisecond of real time, since that clock moves without telling). Not to be
    // called on another thread (it returns ready() at once there).
    static bool WaitServing(uint64_t deadlineMs, const std::function<bool()>& ready,
                            MainThreadWaiters& waiters);

private:
    friend class MainThreadWaiters;

    struct Item {
        std::function<void()> call;
        bool waited = false;
        bool done = false;
        bool dropped = false;
        std::exception_ptr error;
    };

    int Serve(bool insideWait);
    bool Enqueue(const std::shared_ptr<Item>& item);
    std::shared_ptr<Item> TakeNext();
    void Finish(const std::shared_ptr<Item>& item);
    uint64_t Wakes() const;
    void WakeWaiting();
    // Sleeps until a call is queued, the wake count moves from seen, or until (none: no limit).
    void SleepUntilWoken(uint64_t seen, std::optional<std::chrono::steady_clock::time_point> until);

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Item>> queue_;
    std::thread::id servingThread_;
    bool closed_ = false;
    bool quit_ = false;
    uint64_t wakes_ = 0; // WakeWaiting calls
    std::function<void()> wakeUp_;
    std::function<void(std::exception_ptr)> errorHandler_;
};

// Makes a dispatcher the program's main one for the lifetime of this object (tests, hosts).
class ScopedMainDispatcher {
public:
    explicit ScopedMainDispatcher(MainThreadDispatcher& dispatcher)
        : previous_(MainThreadDispatcher::Main()) {
        MainThreadDispatcher::SetMain(&dispatcher);
    }
    ~ScopedMainDispatcher() { MainThreadDispatcher::SetMain(previous_); }
    ScopedMainDispatcher(const ScopedMainDispatcher&) = delete;
    ScopedMainDispatcher& operator=(const ScopedMainDispatcher&) = delete;

private:
    MainThreadDispatcher* previous_;
};

} // namespace kalvoris
