#pragma once

#include "platform/thread/Event.h"
#include "platform/thread/MainThreadWaiters.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kalvoris {

class MainThreadDispatcher;

// A worker thread with a run gate, standing in for TThread.
//
// Derive from it, override Execute, and create it with WorkerThread::Create<T>(...): it starts
// suspended, and the first Resume starts Execute on a thread of its own.
//
// Ownership (FreeOnTerminate): threads are held by std::shared_ptr. While a thread runs, the
// registry of running threads holds it too, so an owner may drop its pointer (or keep a weak_ptr)
// and the object lives until Execute has returned and the thread has been joined; no one ever
// deletes a running thread. Finished threads are joined and released by ReapFinished (run at
// every thread start), by WaitFor and by ShutdownAll.
//
// Suspension is cooperative: the thread stops only at its gate, which it passes in CheckGate,
// in WaitForEvent, and when it calls Suspend on itself. Stopping a thread anywhere else could
// leave a lock held. A Resume is never lost: one that comes while the thread runs is kept and lets
// the thread's next Suspend of itself return at once (a Suspend from another thread drops it).
//
// Terminate sets the flag that Execute polls (Terminated), opens the gate, and cuts short a wait
// in WaitForEvent. Execute's exceptions are caught and passed to the exception handler.
class WorkerThread : public std::enable_shared_from_this<WorkerThread> {
public:
    template <class T, class... Args> static std::shared_ptr<T> Create(Args&&... args) {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...));
    }

    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread the first time; later lets a suspended thread run on.
    void Resume();
    // On the thread itself: stops at the gate until resumed or terminated (returns at once when a
    // Resume came since the last stop). From another thread: closes the gate, and the thread stops
    // the next time it reaches it.
    void Suspend();
    bool Suspended() const;
    // True between the first Resume and the end of Execute.
    bool Started() const;

    void Terminate();
    bool Terminated() const { return terminated_.load(); }

    // Waits until Execute has returned and joins the thread; on the thread that serves a
    // MainThreadDispatcher it serves synchronised calls meanwhile. A thread never started
    // returns at once. Must not be called by the thread itself.
    void WaitFor();
    bool Finished() const;

    // The exception that ended Execute, or null.
    std::exception_ptr FatalException() const;

    // Terminates every running thread (and resumes it so it can see that), then waits for all of
    // them as WaitFor does: the program's shut-down.
    static void ShutdownAll();
    // Joins and releases the threads whose Execute has returned.
    static void ReapFinished();
    // Threads started and not yet joined.
    static int RunningCount();

    // Receives an exception that ended a thread's Execute. Default: one line on stderr.
    using ExceptionHandler = std::function<void(WorkerThread&, std::exception_ptr)>;
    static void SetExceptionHandler(ExceptionHandler handler);

protected:
    // dispatcher: where Synchronize sends its calls; nullptr means MainThreadDispatcher::Main().
    explicit WorkerThread(MainThreadDispatcher* dispatcher = nullptr);

    virtual void Execute() = 0;

    // Stops here while the thread is suspended; returns !Terminated().
    bool CheckGate();

    // Passes the gate, waits for event at most timeoutMs, passes the gate again. A Terminate
    // ends the wait at once (Timeout).
    WaitResult WaitForEvent(Event& event, uint32_t timeoutMs);

    // A sleep on something beside the event, such as a wake-up shared with other processes:
    // given a time-out, 1 when woken, 0 when the time ran out, negative when it cannot sleep.
    using Sleep = std::function<int(uint32_t timeoutMs)>;
    // As WaitForEvent, but the thread sleeps in `sleep`, in turns of at most turnMs between
    // which it looks at the event; `wake` cuts a turn short when Terminate comes. Signaled when
    // woken or when the event is set. A sleep that cannot be made falls back to the event.
    WaitResult WaitForEventOrWake(Event& event, uint32_t timeoutMs, const Sleep& sleep,
                                  std::function<void()> wake, uint32_t turnMs);

    // Runs call on the main thread and waits for it (see MainThreadDispatcher::Send). Without a
    // dispatcher, as in a host with no main thread, the call runs here. False when the dispatcher
    // is closed and the call did not run.
    bool Synchronize(const std::function<void()>& call);
    // Queues call for the main thread and returns at once (see MainThreadDispatcher::Post);
    // without a dispatcher the call runs here. False when the dispatcher is closed and the call
    // was dropped.
    bool Queue(std::function<void()> call);

private:
    void Start();
    void Main();
    void Join();
    bool IsCurrentThread() const;

    MainThreadDispatcher* dispatcher_;
    mutable std::mutex mutex_;
    std::condition_variable gate_;
    std::condition_variable finishedChanged_;
    MainThreadWaiters finishWaiters_; // a main thread in WaitFor
    bool started_ = false;
    bool suspended_ = true;
    bool resumeKept_ = false;
    bool finished_ = false;
    std::atomic<bool> terminated_{false};
    Event* waitingOn_ = nullptr;
    std::function<void()> wakeSleep_;
    std::thread::id workerId_;
    std::exception_ptr fatal_;
    std::mutex joinMutex_;
    std::thread thread_;
};

} // namespace kalvoris
