#include "platform/ipc/IdReservation.h"

#include "platform/ipc/RuntimeDir.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvoris::ipc {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

int IdReservation::Reserve(int from, int count) const {
    if (count < 1)
        return -1;
    int fd = -1;
    try {
        fd = RuntimeDir::openObject(RuntimeDir::objectPath(name_), O_RDWR | O_CREAT);
    } catch (const std::exception&) {
        return -1;
    }
    const Descriptor file(fd);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return -1;
    }
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    long long mark = 0;
    if (n > 0) {
        // A file not written whole (a crash in the middle) reads as a shorter number: the
        // project's own counter still keeps the numbers from going back past that run's start.
        std::from_chars(text, text + n, mark);
    }
    const long long first = std::max<long long>(from, mark);
    if (first + count > INT_MAX)
        return -1;
    const auto end = std::to_chars(text, text + sizeof text, first + count);
    const std::size_t size = static_cast<std::size_t>(end.ptr - text);
    if (pwrite(fd, text, size, 0) != static_cast<ssize_t>(size) ||
        ftruncate(fd, static_cast<off_t>(size)) != 0)
        return -1;
    return static_cast<int>(first);
}

} // namespace kalvoris::ipc
