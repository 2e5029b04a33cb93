/*
 * Keeps process-wide first-in, first-out queues of quote and position entries. Tests fill them
 * with AddQuote and AddPosition, and the code under test drains them one entry per GetData or
 * GetPosition call. Each call returns 1 with the front entry, or 0 when its queue is empty. The
 * queues and the single mutex guarding both are function-local statics, so every caller shares
 * them. Reset empties both queues, so entries left by one test do not reach the next.
 */
#pragma once

#include "exchange/ExchangeRecords.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace kalvoris {

namespace test {

// Quote and position queues standing in for an exchange library's GetData and GetPosition, for
// the pollers' unit tests. Process-wide, like the library's section.
class FakeExchangeQueues {
public:
    static void Reset() {
        std::lock_guard<std::mutex> lock(mutex());
        quotes().clear();
        positions().clear();
    }

    static void AddQuote(int key, const std::string& symbol, double offer, double bid,
                         int status = exchange::QUOTE_STATUS_LIVE) {
        exchange::QuoteEntry e{};
        e.key = key;
        // The entry was zero-initialized, so a shorter symbol such as "EURUSD" fills 6 bytes and
        // the rest stay NUL; a longer one is cut to the array's size.
        std::memcpy(e.symbol, symbol.data(), std::min(symbol.size(), sizeof(e.symbol)));
        // Every quote carries the same fixed date and time, so tests cannot tell quotes apart by
        // timestamp.
        e.day = 14;
        e.month = 12;
        e.year = 2026;
        e.hour = 10;
        e.minute = 30;
        e.second = 15;
        e.price1 = offer;
        e.price2 = bid;
        e.status = status;
        // The entry is built outside the lock; only the push touches shared state.
        std::lock_guard<std::mutex> lock(mutex());
        quotes().push_back(e);
    }

    // symbol fills all 16 bytes, without a NUL, when it is that long.
    static void AddPosition(int key, const std::string& symbol, double position) {
        exchange::PositionEntry e{};
        e.key = key;
        std::memcpy(e.symbol, symbol.data(), std::min(symbol.size(), sizeof(e.symbol)));
        e.position = position;
        std::lock_guard<std::mutex> lock(mutex());
        positions().push_back(e);
    }

    // Lets a test see how many quotes the poller has not yet taken.
    static size_t QuotesWaiting() {
        std::lock_guard<std::mutex> lock(mutex());
        return quotes().size();
    }

    // The first argument is ignored: there is one queue whatever key the caller passes.
    static int GetData(int, exchange::QuoteEntry* out) {
        std::lock_guard<std::mutex> lock(mutex());
        // On an empty queue out is left untouched.
        if (quotes().empty())
            return 0;
        std::memcpy(out, &quotes().front(), 68);
        quotes().pop_front();
        return 1;
    }

    static int GetPosition(int, exchange::PositionEntry* out) {
        std::lock_guard<std::mutex> lock(mutex());
        if (positions().empty())
            return 0;
        *out = positions().front();
        positions().pop_front();
        return 1;
    }

private:
    // Function-local statics are built on first use, and C++ makes that first construction
    // thread-safe.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::deque<exchange::QuoteEntry>& quotes() {
        static std::deque<exchange::QuoteEntry> q;
        return q;
    }
    static std::deque<exchange::PositionEntry>& positions() {
        static std::deque<exchange::PositionEntry> p;
        return p;
    }
};

} // namespace test

} // namespace kalvoris
