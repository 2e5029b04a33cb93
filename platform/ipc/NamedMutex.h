#pragma once

#include <pthread.h>
#include <string>

namespace kalvoris::ipc {

enum class LockResult {
    Acquired,
    // The previous owner died holding it; the mutex was made consistent and is now ours.
    Abandoned,
    // Not obtained in time, or the mutex could not be made at all.
    TimedOut,
};

inline bool acquired(LockResult r) {
    return r != LockResult::TimedOut;
}

// Waits for a robust mutex up to timeoutMs on the monotonic clock (negative: without limit).
// An owner's death counts as acquired. With spinTries, a held mutex is tried again that many
// times before the caller sleeps: for a lock whose holders keep it for a moment only, where
// the sleep and the wake-up would cost far more than the hold.
LockResult lockRobustMutex(pthread_mutex_t* mutex, int timeoutMs, int spinTries = 0);

// A named mutex shared by every process of one IPC namespace: a robust, recursive,
// process-shared pthread mutex kept in the namespace's mutex registry, keyed by name. Handles are
// opened once per process and name and stay valid while the registry does (the life of the
// process or of the library that opened it). The mutexes stay mapped until the process ends, so
// that one still held when the process exits is abandoned for the others, never left locked.
class NamedMutex {
public:
    // The wait of every library lock: 60,000 ms, or less when KALVORIS_IPC_WAIT_MS is set
    // together with an explicit KALVORIS_IPC_NS (tests shorten the time-out that way).
    static int defaultWaitMs();

    // Finds or creates the mutex of this namespace named `name`. nullptr when it cannot be
    // made (registry full or unreachable, name longer than maxNameLength); callers treat that
    // as a time-out.
    static NamedMutex* open(const std::string& name);

    static constexpr int maxNameLength = 95;

    // Opens this namespace's registry for the life of the process, so that mutexes (and an
    // owner's death) outlive the processes that used them while this one lives. False when
    // unreachable.
    static bool holdRegistry();

    // Waits at most `timeoutMs` (negative: without limit). Recursive for the owning thread; a
    // thread that already holds 32 other named mutexes is refused (TimedOut).
    LockResult lock(int timeoutMs);
    LockResult lock() { return lock(defaultWaitMs()); }
    // False when the calling thread does not hold it.
    bool unlock();

    // For a hold that the same scope on the same thread releases (NamedMutexLock): no
    // bookkeeping of holders is needed, which keeps the per-operation lock cheap.
    LockResult lockForScope(int timeoutMs, int spinTries = 0) {
        return lockRobustMutex(mutex_, timeoutMs, spinTries);
    }
    void unlockForScope() { pthread_mutex_unlock(mutex_); }

    const std::string& name() const { return name_; }

    NamedMutex(pthread_mutex_t* mutex, std::string name) : mutex_(mutex), name_(std::move(name)) {}

private:
    pthread_mutex_t* mutex_;
    std::string name_;
};

// Initialises a robust, recursive, process-shared mutex in place.
bool initSharedMutex(pthread_mutex_t* mutex);

// Takes a NamedMutex for one scope; `held()` tells whether the wait succeeded.
class NamedMutexLock {
public:
    explicit NamedMutexLock(NamedMutex* mutex, int timeoutMs = NamedMutex::defaultWaitMs(),
                            int spinTries = 0)
        : mutex_(mutex) {
        const LockResult r =
            mutex_ != nullptr ? mutex_->lockForScope(timeoutMs, spinTries) : LockResult::TimedOut;
        held_ = acquired(r);
        abandoned_ = r == LockResult::Abandoned;
    }
    ~NamedMutexLock() {
        if (held_) {
            mutex_->unlockForScope();
        }
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;
    bool held() const { return held_; }
    // Held, and taken over from an owner that died holding it: what it guards may be half done.
    bool abandoned() const { return abandoned_; }

private:
    NamedMutex* mutex_;
    bool held_ = false;
    bool abandoned_ = false;
};

} // namespace kalvoris::ipc
