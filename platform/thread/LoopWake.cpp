#include "platform/thread/LoopWake.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace kalvoris {

LoopWake::LoopWake() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LoopWake::~LoopWake() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void LoopWake::Wake() {
    if (fd_ < 0) {
        return;
    }
    const std::uint64_t one = 1;
    // A full counter (never reached) or an interrupted write leaves a wake pending anyway.
    [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
}

bool LoopWake::Sleep(int timeoutMs) {
    if (fd_ < 0) {
        if (timeoutMs != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    // An interruption by a signal ends the sleep too: its handler may have asked for work.
    poll(&p, 1, timeoutMs);
    std::uint64_t count = 0;
    return read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

} // namespace kalvoris
