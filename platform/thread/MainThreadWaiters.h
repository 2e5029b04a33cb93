#pragma once

#include <atomic>

namespace kalvoris {

// The serving threads (see MainThreadDispatcher::WaitServing) that wait for one thing: an event
// to be set, a lock to be left, a worker to end. A waiter counts itself here before it looks at
// the thing, and whoever changes the thing calls Wake after the change (both in one total order),
// so a waiter either sees the change or is woken. While no serving thread waits, Wake is one
// atomic load.
class MainThreadWaiters {
public:
    MainThreadWaiters() = default;
    MainThreadWaiters(const MainThreadWaiters&) = delete;
    MainThreadWaiters& operator=(const MainThreadWaiters&) = delete;

    void Wake() {
        if (count_.load() > 0) {
            WakeCounted();
        }
    }

private:
    friend class MainThreadDispatcher;

    void WakeCounted();

    std::atomic<int> count_{0};
};

} // namespace kalvoris
