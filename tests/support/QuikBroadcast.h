#pragma once

#include "exchange/Gorrick.h"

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
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace test

} // namespace kalvoris
