#pragma once

#include <string>

namespace kalvoris {

// The single-instance mutex of a bridge program: an exclusive flock on a lock file named after
// the mutex in the namespace folder. The system drops it when the process ends, however it ends.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process is now the only holder; false when another holds it or the lock
    // file cannot be made.
    bool Acquire(const std::string& mutexName);
    // Waits for the holder to let it go (or end); false when the lock file cannot be made.
    bool AcquireWaiting(const std::string& mutexName);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    bool Take(const std::string& mutexName, bool wait);

    int fd_ = -1;
};

} // namespace kalvoris
