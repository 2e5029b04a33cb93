/*
 * Backs a named shared-memory file with two flock files in the namespace folder: "<name>.init"
 * serialises openers and closers, and "<name>.lock" is held shared by every open section. open
 * takes the init lock, tries the lock file exclusively to learn whether it is alone, then either
 * creates and initialises the object or opens and checks it, maps it and downgrades to shared
 * before the init lock goes. close takes the init lock again and deletes the object only when it
 * can take the lock file exclusively.
 */
#include "platform/ipc/SharedSection.h"

#include "platform/ipc/RuntimeDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvoris::ipc {

namespace {

int openLockFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int lockRetrying(int fd, int op) {
    int rc;
    do {
        rc = flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Held while an opener decides whether it is alone and, if so, writes the image, so that no
// other opener maps the section half-written.
class InitLock {
public:
    explicit InitLock(const std::string& path) : fd_(openLockFile(path)) {
        if (fd_ >= 0 && lockRetrying(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~InitLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace

SharedSection::~SharedSection() {
    close();
}

// The message is built from errno, so it must be called before anything else changes errno;
// dropping the lock file means a failed open keeps no shared hold.
bool SharedSection::fail(const std::string& what) {
    error_ = what + ": " + std::strerror(errno);
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    return false;
}

bool SharedSection::open(const std::string& name, std::size_t size, const Initialiser& initialise) {
    close();
    name_ = name;
    try {
        dir_ = RuntimeDir::namespaceDir();
        shmName_ = RuntimeDir::objectPath(name);
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }

    InitLock init(dir_ + "/" + name + ".init");
    if (!init.held()) {
        return fail("cannot take the init lock of " + name);
    }
    lockFd_ = openLockFile(dir_ + "/" + name + ".lock");
    if (lockFd_ < 0) {
        return fail("cannot open the lock file of " + name);
    }
    // Non-blocking: it fails while any other opener holds its shared lock. A crashed opener's lock
    // went with its process, so a section left only by crashed users counts as alone.
    const bool alone = flock(lockFd_, LOCK_EX | LOCK_NB) == 0;

    int fd = -1;
    if (alone) {
        // Whatever an earlier generation left behind is stale: start from a new object.
        ::unlink(shmName_.c_str());
        // O_EXCL right after the unlink means the object is always new, and ftruncate fills it
        // with zeros for the initialiser.
        fd = RuntimeDir::openObject(shmName_, O_RDWR | O_CREAT | O_EXCL);
        if (fd < 0) {
            return fail("cannot create " + shmName_);
        }
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            ::unlink(shmName_.c_str());
            return fail("cannot size " + shmName_);
        }
    } else {
        fd = RuntimeDir::openObject(shmName_, O_RDWR);
        if (fd < 0) {
            return fail("cannot open " + shmName_);
        }
        struct stat st {};
        // An object owned by another user, or made with another size, is refused instead of being
        // mapped.
        if (fstat(fd, &st) != 0 || st.st_uid != geteuid() ||
            static_cast<std::size_t>(st.st_size) != size) {
            ::close(fd);
            errno = EINVAL;
            return fail(shmName_ + " has the wrong size or owner");
        }
    }

    // The mapping stays valid after the descriptor is closed on the next line.
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) {
        return fail("cannot map " + shmName_);
    }
    if (alone && initialise) {
        initialise(data, size);
    }
    // The exclusive lock becomes shared; the init lock keeps others out of the gap in between.
    if (lockRetrying(lockFd_, LOCK_SH) != 0) {
        munmap(data, size);
        return fail("cannot share the lock of " + name);
    }
    data_ = data;
    size_ = size;
    wroteImage_ = alone;
    return true;
}

void SharedSection::close() {
    if (data_ == nullptr) {
        return;
    }
    munmap(data_, size_);
    data_ = nullptr;
    {
        InitLock init(dir_ + "/" + name_ + ".init");
        // Exclusive succeeds only when no other opener still holds its shared lock; without the
        // init lock the object is kept, as another opener cannot be ruled out.
        if (init.held() && flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(shmName_.c_str());
        }
        ::close(lockFd_);
        lockFd_ = -1;
    }
    size_ = 0;
    wroteImage_ = false;
}

} // namespace kalvoris::ipc
