/*
 * Queues calls from any thread and runs them on one serving thread. Post and Send both go through
 * Enqueue, which appends an Item under mutex_, then signals queued_ and calls the host's wakeUp_.
 * The serving thread empties the queue through Serve, which ServePending, Run and WaitServing all
 * use. A Send caller blocks on finished_ until Finish marks its Item done or Close marks it
 * dropped, and it takes back any exception the call threw. WaitServing puts the serving thread in
 * a file-wide list, so that Wake on a MainThreadWaiters raises the dispatcher's wake count and
 * ends its sleep.
 */
#include "platform/thread/MainThreadDispatcher.h"

#include "platform/thread/Clock.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/MainThreadWaiters.h"
#include "platform/thread/SystemClock.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace kalvoris {

namespace {

// Each thread remembers the dispatcher it last bound itself to. OfCurrentThread checks this
// against the dispatcher's own servingThread_.
thread_local MainThreadDispatcher* servedByThisThread = nullptr;
// It is atomic so that worker threads can read it without a lock. The release store in SetMain
// pairs with the acquire load in Main.
std::atomic<MainThreadDispatcher*> mainDispatcher{nullptr};

// How long a serving thread waiting on a test's clock sleeps before it looks at the clock again.
constexpr std::chrono::milliseconds ServeSlice{1};

// The serving threads now in WaitServing and what each waits for. Its mutex also keeps a
// dispatcher alive while it is woken: the waiter leaves the list under it before it returns.
struct WaitingThread {
    const MainThreadWaiters* waiters;
    MainThreadDispatcher* dispatcher;
};
std::mutex waitingMutex;
std::vector<WaitingThread> waiting;

// Rethrowing is the only way to reach what() from an exception_ptr. Exceptions that are not
// std::exception get the message without text.
void ReportUnhandled(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalvoris: posted call failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "kalvoris: posted call failed\n");
    }
}

} // namespace

MainThreadDispatcher::MainThreadDispatcher() {
    BindToCurrentThread();
}

MainThreadDispatcher::~MainThreadDispatcher() {
    // Closing first releases any Send still waiting, with false, before the object goes away.
    Close();
    if (servedByThisThread == this) {
        servedByThisThread = nullptr;
    }
    MainThreadDispatcher* self = this;
    // It clears the program-wide pointer only when it still points here, so a different main
    // dispatcher set later is kept.
    mainDispatcher.compare_exchange_strong(self, nullptr);
}

void MainThreadDispatcher::BindToCurrentThread() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        servingThread_ = std::this_thread::get_id();
    }
    servedByThisThread = this;
}

bool MainThreadDispatcher::IsServingThread() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return servingThread_ == std::this_thread::get_id();
}

// The wake-up function is copied under the lock and called after it is released. A host callback
// that calls back into the dispatcher, for example PendingCount, would otherwise deadlock on the
// non-recursive mutex_.
bool MainThreadDispatcher::Enqueue(const std::shared_ptr<Item>& item) {
    std::function<void()> wakeUp;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (closed_) {
            return false;
        }
        queue_.push_back(item);
        wakeUp = wakeUp_;
    }
    queued_.notify_all();
    if (wakeUp) {
        wakeUp();
    }
    return true;
}

bool MainThreadDispatcher::Post(std::function<void()> call) {
    auto item = std::make_shared<Item>();
    item->call = std::move(call);
    return Enqueue(item);
}

bool MainThreadDispatcher::Send(std::function<void()> call) {
    // The serving thread runs the call at once. Queuing it and then waiting would block the only
    // thread that could ever run it.
    if (IsServingThread()) {
        if (IsClosed()) {
            return false;
        }
        call();
        return true;
    }
    CriticalSection::CheckSynchronizeAllowed();
    auto item = std::make_shared<Item>();
    item->call = std::move(call);
    item->waited = true;
    if (!Enqueue(item)) {
        return false;
    }
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Finish sets done, and Close sets dropped on every queued item. Both notify finished_, so
        // this wait always ends once either one has run.
        finished_.wait(lock, [&] { return item->done || item->dropped; });
        if (item->dropped) {
            return false;
        }
        // Taken out under the lock, so the serving thread never touches the exception again.
        error = std::move(item->error);
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return true;
}

// Items are taken one at a time and mutex_ is released while each call runs. A call that posts
// another call therefore has it served in the same Serve loop.
std::shared_ptr<MainThreadDispatcher::Item> MainThreadDispatcher::TakeNext() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (queue_.empty()) {
        return nullptr;
    }
    auto item = queue_.front();
    queue_.pop_front();
    return item;
}

void MainThreadDispatcher::Finish(const std::shared_ptr<Item>& item) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        item->done = true;
    }
    finished_.notify_all();
}

int MainThreadDispatcher::ServePending() {
    return Serve(false);
}

// It returns the number of items taken, thrown ones included. WaitServing uses a result above zero
// to look at ready() again before it sleeps.
int MainThreadDispatcher::Serve(bool insideWait) {
    int served = 0;
    while (auto item = TakeNext()) {
        ++served;
        if (item->waited) {
            std::exception_ptr error;
            try {
                item->call();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // The exception is stored under mutex_ because Send moves it out under the same
                // mutex.
                item->error = std::move(error);
            }
            Finish(item);
            continue;
        }
        try {
            item->call();
        } catch (...) {
            std::function<void(std::exception_ptr)> handler;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // The handler is copied under the lock and called without it, so the handler may
                // call Post or SetErrorHandler without deadlocking.
                handler = errorHandler_;
            }
            if (handler) {
                handler(std::current_exception());
                continue;
            }
            if (!insideWait) {
                // Outside a wait the exception leaves ServePending. The items after it stay in
                // queue_ for the next call.
                throw;
            }
            // Inside a lock or event wait the exception must not surface in the waiting code.
            ReportUnhandled(std::current_exception());
        }
    }
    return served;
}

void MainThreadDispatcher::WaitForCall(std::chrono::milliseconds slice) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate makes it return early. A queued call, Quit or Close ends the wait before the
    // slice has passed.
    queued_.wait_for(lock, slice, [&] { return !queue_.empty() || quit_ || closed_; });
}

int MainThreadDispatcher::WaitAndServe(uint32_t timeoutMs) {
    WaitForCall(std::chrono::milliseconds(timeoutMs));
    return ServePending();
}

void MainThreadDispatcher::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Quit and Close are checked before anything is served. Calls queued at that point
            // stay for a later ServePending or Run.
            queued_.wait(lock, [&] { return !queue_.empty() || quit_ || closed_; });
            if (quit_ || closed_) {
                // The flag is reset so that a later Run serves again instead of returning at once.
                quit_ = false;
                return;
            }
        }
        ServePending();
    }
}

void MainThreadDispatcher::Quit() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        quit_ = true;
    }
    queued_.notify_all();
}

// Nothing resets closed_, so a closed dispatcher refuses Post and Send for good. The dropped items
// are freed when the local deque goes out of scope, after the lock is released.
void MainThreadDispatcher::Close() {
    std::deque<std::shared_ptr<Item>> dropped;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
        dropped.swap(queue_);
        for (auto& item : dropped) {
            item->dropped = true;
        }
    }
    queued_.notify_all();
    finished_.notify_all();
}

uint64_t MainThreadDispatcher::Wakes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return wakes_;
}

// Incrementing the count, rather than setting a flag, lets SleepUntilWoken tell any wake since its
// caller's snapshot apart from an older one.
void MainThreadDispatcher::WakeWaiting() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++wakes_;
    }
    queued_.notify_all();
}

void MainThreadDispatcher::SleepUntilWoken(
    uint64_t seen, std::optional<std::chrono::steady_clock::time_point> until) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Example: the caller read seen = 4. A WaitWaiting between that read and this wait makes
    // wakes_ 5, so the predicate holds at once and no wake is lost.
    auto woken = [&] { return !queue_.empty() || wakes_ != seen; };
    if (until) {
        queued_.wait_until(lock, *until, woken);
    } else {
        queued_.wait(lock, woken);
    }
}

bool MainThreadDispatcher::IsClosed() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return closed_;
}

size_t MainThreadDispatcher::PendingCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return queue_.size();
}

void MainThreadDispatcher::SetWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> guard(mutex_);
    wakeUp_ = std::move(wakeUp);
}

void MainThreadDispatcher::SetErrorHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard<std::mutex> guard(mutex_);
    errorHandler_ = std::move(handler);
}

MainThreadDispatcher* MainThreadDispatcher::OfCurrentThread() {
    // A dispatcher bound to another thread since is no longer served here.
    if (servedByThisThread != nullptr && !servedByThisThread->IsServingThread()) {
        // This happens when BindToCurrentThread was called on another thread after this thread
        // bound the dispatcher.
        servedByThisThread = nullptr;
    }
    return servedByThisThread;
}

MainThreadDispatcher* MainThreadDispatcher::Main() {
    return mainDispatcher.load(std::memory_order_acquire);
}

void MainThreadDispatcher::SetMain(MainThreadDispatcher* dispatcher) {
    mainDispatcher.store(dispatcher, std::memory_order_release);
}

// Lock order is waitingMutex, then the dispatcher's mutex_ inside WakeWaiting. A thread with two
// nested waits on the same waiters appears twice and gets two wakes.
void MainThreadWaiters::WakeCounted() {
    std::lock_guard<std::mutex> guard(waitingMutex);
    for (const WaitingThread& entry : waiting) {
        if (entry.waiters == this) {
            entry.dispatcher->WakeWaiting();
        }
    }
}

bool MainThreadDispatcher::WaitServing(uint64_t deadlineMs, const std::function<bool()>& ready,
                                       MainThreadWaiters& waiters) {
    // The first look costs nothing on any thread. Off a serving thread, ready() is already false
    // here, which is what the false below reports.
    if (ready()) {
        return true;
    }
    MainThreadDispatcher* dispatcher = OfCurrentThread();
    if (dispatcher == nullptr) {
        return false;
    }
    // Counted before the next look at ready(): whoever makes it true after that look wakes us.
    {
        std::lock_guard<std::mutex> guard(waitingMutex);
        waiting.push_back({&waiters, dispatcher});
        // count_ is raised under waitingMutex together with the list entry. Once Wake sees a count
        // above zero, WakeCounted finds this entry.
        waiters.count_.fetch_add(1);
    }
    struct Leave {
        MainThreadWaiters& waiters;
        MainThreadDispatcher* dispatcher;
        // The destructor runs on every return path. find_if always finds this thread's own entry
        // because it was pushed above.
        ~Leave() {
            std::lock_guard<std::mutex> guard(waitingMutex);
            waiting.erase(std::find_if(waiting.begin(), waiting.end(), [&](const auto& entry) {
                return entry.waiters == &waiters && entry.dispatcher == dispatcher;
            }));
            waiters.count_.fetch_sub(1);
        }
    } leave{waiters, dispatcher};

    Clock& clock = Clock::Current();
    // Only the real clock's milliseconds share steady_clock's epoch, so only then can the deadline
    // become a steady_clock time point.
    const bool realTime = &clock == &SystemClock::Instance();
    for (;;) {
        // Taken before the look, so a wake that comes after it ends the sleep below.
        const uint64_t seen = dispatcher->Wakes();
        if (ready()) {
            return true;
        }
        // The slice gives one last look at ready(). Example: deadlineMs = 5000 and NowMs() = 5003,
        // so the result is whatever ready() says now.
        if (dispatcher->Serve(true) > 0) {
            continue; // the calls may have changed what ready() looks at
        }
        std::optional<std::chrono::steady_clock::time_point> until;
        if (deadlineMs != NoDeadline) {
            // On a test clock the sleep ends after ServeSlice of real time, so a clock advanced
            // without a notification is still seen.
            if (clock.NowMs() >= deadlineMs) {
                return ready();
            }
            until =
                realTime
                    ? std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs))
                    : std::chrono::steady_clock::now() + ServeSlice;
        }
        dispatcher->SleepUntilWoken(seen, until);
    }
}

} // namespace kalvoris
