/*
 * Helpers for quote-bridge tests that read Venlow quotes the way the main program does and drive
 * the simulated outside programs. TakeQuotes and WaitQuote both drain GetData for a system, so a
 * quote taken by one is gone for the other. ExpectClosingOnSignal builds on WaitQuote. Both
 * starters depend on the first line the child writes through SpawnedProgram.
 */
#include "support/QuoteBridgeTestKit.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace kalvoris {

namespace test {

std::vector<exchange::QuoteEntry> TakeQuotes(exchange::VenlowLibrary& venlow, int system) {
    std::vector<exchange::QuoteEntry> quotes;
    exchange::QuoteEntry q{};
    // GetData gives 1 each time it copied a quote into q; the same q is reused and each copy is
    // pushed.
    while (venlow.GetData(system, &q) == 1) {
        quotes.push_back(q);
    }
    return quotes;
}

bool WaitQuote(exchange::VenlowLibrary& venlow, int system, const std::string& symbol,
               exchange::QuoteEntry& quote, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The do-while drains the queue at least once, even with timeoutMs 0.
    do {
        while (venlow.GetData(system, &quote) == 1) {
            if (symbol == quote.symbol) {
                return true;
            }
        }
        // Asleep until a writer wakes the readers; without the wake-up, looked at every
        // millisecond.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // WaitData can be missing or can fail, and either case falls back to a 1 ms sleep. The
        // time left is clamped at 0, so a passed deadline asks for a zero wait rather than a
        // negative one.
        if (venlow.WaitData == nullptr ||
            venlow.WaitData(system, static_cast<int>(std::max<long long>(0, left.count()))) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void ExpectClosingOnSignal(SpawnedProgram& bridge, int signal, exchange::VenlowLibrary& venlow,
                           int system, const std::string& symbol) {
    bridge.Signal(signal);
    // Wait gives -1 when the bridge still runs after 20 s, so a hang also fails this check.
    EXPECT_EQ(bridge.Wait(20000), 0);
    exchange::QuoteEntry quote{};
    ASSERT_TRUE(WaitQuote(venlow, system, symbol, quote));
    EXPECT_EQ(quote.status, exchange::QUOTE_STATUS_CLOSING);
    EXPECT_EQ(quote.price1, 0.0);
    EXPECT_EQ(quote.price2, 0.0);
}

void ReplaceFile(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, before the rename
    // swaps the file in.
    std::ofstream(path + ".new") << text;
    std::filesystem::rename(path + ".new", path);
}

std::string StartIntegralFeed(SpawnedProgram& feed, const std::string& folder) {
    if (!feed.Start("integral-feed", {folder})) {
        return {};
    }
    const std::string line = feed.ReadLine();
    if (line.rfind("port ", 0) != 0) {
        return {};
    }
    return "http://127.0.0.1:" + line.substr(5) + "/rates/connect.html";
}

bool StartSaxoTrader(SpawnedProgram& saxo, const std::string& folder, const std::string& tickets) {
    ReplaceFile(folder + "/saxo.ini", tickets);
    // ReadLine gives "" on a timeout or at end of output, so a child that exits or never writes
    // "ready" makes this false.
    return saxo.Start("saxotrader", {folder}) && saxo.ReadLine() == "ready";
}

} // namespace test

} // namespace kalvoris
