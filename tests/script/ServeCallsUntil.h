#pragma once

#include "platform/thread/MainThreadDispatcher.h"

#include <chrono>
#include <functional>

namespace kalvoris {

// On the dispatcher's serving thread: serves synchronised calls until done holds; false after
// half a minute, generous for sanitizer builds on a loaded machine.
inline bool ServeCallsUntil(kalvoris::MainThreadDispatcher& dispatcher,
                            const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        dispatcher.WaitAndServe(20);
    }
    return true;
}

} // namespace kalvoris
