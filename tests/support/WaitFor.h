#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kalvoris {

namespace test {

// Polls condition until it holds or timeoutMs pass; gives its last value.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace test

} // namespace kalvoris
