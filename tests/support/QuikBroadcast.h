#pragma once

#include "exchange/Gorrick.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kalvoris {

namespace test {

// Takes Gorrick's broadcasts for the system (command id 0) until one with the status and result
// arrives; false when none did within timeoutMs.
inline bool WaitForQuikBroadcast(exchange::GorrickLibrary& gorrick, int system, int status,
                                 int result, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        exchange::TransReplyEntry reply{};
        if (gorrick.GetReply(system, 0, &reply) == 1) {
            if (reply.status == status && reply.result == result) {
                return true;
            }
            continue;
        }
        // Asleep until a reply comes; a library without the wake-up is looked at every
        // millisecond.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (gorrick.WaitReply == nullptr ||
            gorrick.WaitReply(system, 0, static_cast<int>(std::max<long long>(0, left.count()))) <
                0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return false;
}

} // namespace test

} // namespace kalvoris
