/*
 * Names a lock file after the mutex in the namespace folder and holds an exclusive flock on it for
 * as long as its descriptor stays open; Acquire tries once, AcquireWaiting blocks.
 */
#include "platform/ipc/SingleInstanceLock.h"

#include "platform/ipc/RuntimeDir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvoris {

namespace {

// Mutex names may hold any character; the file name keeps the safe ones and escapes the rest.
std::string fileNameFor(const std::string& mutexName) {
    static const char* hex = "0123456789abcdef";
    std::string name = "instance-";
    // Letters, digits, '_' and '-' pass unchanged; any other byte becomes %xx, so "A.b" gives
    // "instance-A%2eb".
    for (unsigned char c : mutexName) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    return name.substr(0, 250);
}

} // namespace

SingleInstanceLock::~SingleInstanceLock() {
    Release();
}

bool SingleInstanceLock::Acquire(const std::string& mutexName) {
    return Take(mutexName, false);
}

bool SingleInstanceLock::AcquireWaiting(const std::string& mutexName) {
    return Take(mutexName, true);
}

bool SingleInstanceLock::Take(const std::string& mutexName, bool wait) {
    // A lock already held is dropped first, so this object never holds two names at once.
    Release();
    std::string path;
    try {
        // namespaceDir throws when a folder is missing or not private; that is reported as not
        // acquired.
        path = ipc::RuntimeDir::namespaceDir() + "/" + fileNameFor(mutexName);
    } catch (const std::exception&) {
        return false;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    int locked = -1;
    do {
        // Without LOCK_NB it blocks until the holder closes its descriptor or exits; only the
        // waiting form retries after a signal.
        locked = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (locked != 0 && wait && errno == EINTR);
    if (locked != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SingleInstanceLock::Release() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

} // namespace kalvoris
