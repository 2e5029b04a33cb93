/*
 * Reads one newline-terminated line from a pipe, keeping leftover bytes in the caller's buffer
 * between calls. Each pass first serves a complete line already buffered. Otherwise it polls with
 * the time left and appends up to 512 bytes.
 */
#include "support/PipeLine.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace kalvoris {

namespace test {

std::string ReadPipeLine(int fd, std::string& buffered, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto newline = buffered.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered.substr(0, newline);
            buffered.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // With no descriptor, only lines already buffered are served.
        if (fd < 0) {
            return {};
        }
        pollfd p{fd, POLLIN, 0};
        // Once the time is up, poll gets 0 for one last non-blocking look. A poll that returns
        // nothing while time remains simply loops.
        if (poll(&p, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) {
            if (left <= 0) {
                return {};
            }
            continue;
        }
        char chunk[512];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // At end of output or on a read error, the bytes of an unfinished last line stay in
        // buffered.
        if (n <= 0) {
            return {};
        }
        buffered.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace test

} // namespace kalvoris
