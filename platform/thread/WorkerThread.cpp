/*
 * Runs a worker body (Execute) on its own std::thread. The worker can be started, suspended,
 * resumed and terminated from other threads. A file-wide registry holds a shared_ptr to each
 * started thread until it is joined, through WaitFor, ReapFinished or ShutdownAll. mutex_ guards
 * the state flags, and gate_ is the condition every CheckGate waits on for suspension or
 * termination. The end of Main notifies both finishedChanged_, used by plain waiters, and
 * finishWaiters_, used by serving threads in WaitServing. Synchronize and Queue hand calls to the
 * given dispatcher or the main one, and run them inline when there is none.
 */
#include "platform/thread/WorkerThread.h"

#include "platform/thread/Clock.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace kalvoris {

namespace {

// Every started thread until it is joined: this keeps a thread's object alive while it runs,
// whoever else holds it.
std::mutex registryMutex;
// The vector holds shared_ptrs, so shared_from_this in Start requires the object to be owned by a
// shared_ptr already.
std::vector<std::shared_ptr<WorkerThread>> registry;

std::mutex handlerMutex;
// It is read under handlerMutex and called outside it, in ReportException.
WorkerThread::ExceptionHandler exceptionHandler;

void ReportException(WorkerThread& thread, std::exception_ptr error) {
    WorkerThread::ExceptionHandler handler;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        handler = exceptionHandler;
    }
    if (handler) {
        handler(thread, error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalvoris: worker thread ended by an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "kalvoris: worker thread ended by an exception\n");
    }
}

void Unregister(const WorkerThread* thread) {
    // released is declared before the guard, so it is destroyed after the guard unlocks. Any
    // object freed here is destroyed without registryMutex held.
    std::shared_ptr<WorkerThread> released;
    std::lock_guard<std::mutex> guard(registryMutex);
    auto found = std::find_if(registry.begin(), registry.end(),
                              [thread](const auto& entry) { return entry.get() == thread; });
    if (found == registry.end()) {
        return;
    }
    // The caller holds its own reference, so the object outlives this.
    released = std::move(*found);
    registry.erase(found);
}

} // namespace

WorkerThread::WorkerThread(MainThreadDispatcher* dispatcher) : dispatcher_(dispatcher) {}

WorkerThread::~WorkerThread() {
    std::lock_guard<std::mutex> guard(joinMutex_);
    if (!thread_.joinable()) {
        return;
    }
    // When the last reference is dropped on the worker thread itself, std::thread::join would
    // throw, so the thread is detached instead.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void WorkerThread::Resume() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (started_) {
            if (suspended_) {
                suspended_ = false;
                gate_.notify_all();
            } else {
                // A Resume that finds the worker running is remembered. Example: Resume, then a
                // Suspend by the worker itself, returns at once and clears the flag.
                resumeKept_ = true;
            }
            return;
        }
        if (finished_) {
            return;
        }
        started_ = true;
        suspended_ = false;
        if (terminated_) {
            // Terminated before it ever ran: Execute never runs.
            finished_ = true;
            return;
        }
    }
    Start();
}

void WorkerThread::Start() {
    // Finished threads are joined and dropped first, so the registry does not grow with threads
    // nobody waited for.
    ReapFinished();
    auto self = shared_from_this();
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        // The thread is registered before it exists, so the object is held for as long as Main can
        // run.
        registry.push_back(self);
    }
    std::lock_guard<std::mutex> guard(joinMutex_);
    thread_ = std::thread(&WorkerThread::Main, this);
}

void WorkerThread::Main() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The id is set before anything else, so Suspend and IsCurrentThread can recognise the
        // worker from its first step.
        workerId_ = std::this_thread::get_id();
    }
    if (CheckGate()) {
        try {
            Execute();
        } catch (...) {
            std::exception_ptr error = std::current_exception();
            {
                std::lock_guard<std::mutex> guard(mutex_);
                fatal_ = error;
            }
            ReportException(*this, error);
        }
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        finished_ = true;
    }
    // Both notifications are needed. Plain waiters sleep on finishedChanged_, while serving
    // threads sleep in WaitServing and see only finishWaiters_.
    finishedChanged_.notify_all();
    finishWaiters_.Wake();
}

void WorkerThread::Suspend() {
    std::unique_lock<std::mutex> lock(mutex_);
    bool self = workerId_ == std::this_thread::get_id();
    if (!self) {
        suspended_ = true;
        // When called from another thread, Suspend only sets the flag. The worker stops at its
        // next CheckGate, and a remembered Resume is discarded.
        resumeKept_ = false;
        return;
    }
    if (resumeKept_) {
        resumeKept_ = false;
        return;
    }
    suspended_ = true;
    gate_.wait(lock, [this] { return !suspended_ || terminated_; });
}

bool WorkerThread::Suspended() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return suspended_;
}

bool WorkerThread::Started() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return started_ && !finished_;
}

bool WorkerThread::CheckGate() {
    std::unique_lock<std::mutex> lock(mutex_);
    gate_.wait(lock, [this] { return !suspended_ || terminated_; });
    // Callers treat false as a terminated worker. The wait functions then return Timeout without
    // waiting.
    return !terminated_;
}

void WorkerThread::Terminate() {
    terminated_ = true;
    std::lock_guard<std::mutex> guard(mutex_);
    gate_.notify_all();
    // Under mutex_, so the event outlives this call: the waiter clears waitingOn_ under it.
    if (waitingOn_ != nullptr) {
        // Waking the event's waiters makes a WaitFor that was given &terminated_ look again and
        // end.
        waitingOn_->WakeWaiters();
    }
    if (wakeSleep_) {
        wakeSleep_();
    }
}

WaitResult WorkerThread::WaitForEvent(Event& event, uint32_t timeoutMs) {
    if (!CheckGate()) {
        return WaitResult::Timeout;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        waitingOn_ = &event;
    }
    WaitResult result = event.WaitFor(timeoutMs, &terminated_);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        waitingOn_ = nullptr;
    }
    // A Suspend that came during the wait takes effect before the result is returned.
    CheckGate();
    return result;
}

WaitResult WorkerThread::WaitForEventOrWake(Event& event, uint32_t timeoutMs, const Sleep& sleep,
                                            std::function<void()> wake, uint32_t turnMs) {
    if (!CheckGate()) {
        return WaitResult::Timeout;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        wakeSleep_ = std::move(wake);
    }
    // A Terminate that came before the wake was set is seen here at the latest, one that comes
    // later runs the wake.
    WaitResult result = WaitResult::Timeout;
    bool fallBack = false;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(timeoutMs);
    while (!Terminated()) {
        if (event.IsSet()) {
            result = WaitResult::Signaled;
            break;
        }
        const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (timeoutMs != Infinite && passed >= limit) {
            break;
        }
        uint32_t turn = turnMs;
        if (timeoutMs != Infinite) {
            // Each turn is cut to the time left. Example: timeoutMs = 1000, turnMs = 200 and
            // passed = 900 give a turn of 100.
            turn = static_cast<uint32_t>(std::min<std::int64_t>(turnMs, (limit - passed).count()));
        }
        const int rc = sleep(turn);
        if (rc > 0) {
            result = WaitResult::Signaled;
            break;
        }
        if (rc < 0) {
            // A negative result ends this loop, and the wait carries on through WaitForEvent with
            // the time left. Example: 300 of 1000 ms passed leaves 700. The max with 0 keeps that
            // from going negative.
            fallBack = true;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        wakeSleep_ = nullptr;
    }
    if (fallBack) {
        const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        const uint32_t left =
            timeoutMs == Infinite
                ? Infinite
                : static_cast<uint32_t>(std::max<std::int64_t>(0, (limit - passed).count()));
        return WaitForEvent(event, left);
    }
    CheckGate();
    return result;
}

bool WorkerThread::Synchronize(const std::function<void()>& call) {
    MainThreadDispatcher* dispatcher =
        dispatcher_ != nullptr ? dispatcher_ : MainThreadDispatcher::Main();
    if (dispatcher == nullptr) {
        // Without any dispatcher, the call runs on the calling thread and counts as delivered.
        call();
        return true;
    }
    return dispatcher->Send(call);
}

bool WorkerThread::Queue(std::function<void()> call) {
    MainThreadDispatcher* dispatcher =
        dispatcher_ != nullptr ? dispatcher_ : MainThreadDispatcher::Main();
    if (dispatcher == nullptr) {
        call();
        return true;
    }
    return dispatcher->Post(std::move(call));
}

bool WorkerThread::IsCurrentThread() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return workerId_ == std::this_thread::get_id();
}

bool WorkerThread::Finished() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return finished_;
}

std::exception_ptr WorkerThread::FatalException() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return fatal_;
}

void WorkerThread::Join() {
    std::lock_guard<std::mutex> guard(joinMutex_);
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        throw std::logic_error("a worker thread cannot wait for itself");
    }
    thread_.join();
}

void WorkerThread::WaitFor() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!started_) {
            return;
        }
        if (workerId_ == std::this_thread::get_id()) {
            throw std::logic_error("a worker thread cannot wait for itself");
        }
        if (MainThreadDispatcher::OfCurrentThread() == nullptr) {
            // A thread that serves no dispatcher just blocks. Afterwards WaitServing sees
            // Finished() true on its first look and returns.
            finishedChanged_.wait(lock, [this] { return finished_; });
        }
    }
    // On a serving thread, queued calls keep running while it waits, so a worker blocked in
    // Synchronize can still finish.
    MainThreadDispatcher::WaitServing(
        NoDeadline, [this] { return Finished(); }, finishWaiters_);
    Join();
    Unregister(this);
}

void WorkerThread::ShutdownAll() {
    for (;;) {
        std::vector<std::shared_ptr<WorkerThread>> running;
        {
            std::lock_guard<std::mutex> guard(registryMutex);
            // The registry is copied, because WaitFor calls Unregister, which takes registryMutex.
            // The outer loop repeats for threads started during the shutdown.
            running = registry;
        }
        if (running.empty()) {
            return;
        }
        for (auto& thread : running) {
            thread->Terminate();
        }
        for (auto& thread : running) {
            thread->WaitFor();
        }
    }
}

void WorkerThread::ReapFinished() {
    std::vector<std::shared_ptr<WorkerThread>> finished;
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        for (auto it = registry.begin(); it != registry.end();) {
            // The calling thread's own entry is skipped, since a thread cannot join itself.
            if ((*it)->Finished() && !(*it)->IsCurrentThread()) {
                finished.push_back(std::move(*it));
                it = registry.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& thread : finished) {
        // Joins happen after the registry lock is released, and the vector's references are
        // dropped only when it goes out of scope.
        thread->Join();
    }
}

int WorkerThread::RunningCount() {
    std::lock_guard<std::mutex> guard(registryMutex);
    // The count includes threads that have finished but not yet been joined through WaitFor or
    // ReapFinished.
    return static_cast<int>(registry.size());
}

void WorkerThread::SetExceptionHandler(ExceptionHandler handler) {
    std::lock_guard<std::mutex> guard(handlerMutex);
    exceptionHandler = std::move(handler);
}

} // namespace kalvoris
