/*
 * Checks TradingStructure under concurrent use. The first test has four threads drawing
 * transaction ids while the main thread clones the structure and assigns the copy back twice: once
 * under its lock while the threads run, and once after they are joined. It then requires 8000
 * distinct ids starting at 1, with the counter carrying on at 8001. The second test moves the
 * filled volumes of a short and a long leg, each under that leg's own lock. Meanwhile a reader
 * recomputes the balance under the structure lock and reads the short leg's spread position
 * without a lock.
 */
#include "core/structure/TradingStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace kalvoris;

namespace {

// Order threads, the MetaTrader client and the connect commands all take ids at once.
TEST(TradingStructureThreads, EveryIdIsHandedOutOnce) {
    TradingStructure structure;
    constexpr int Threads = 4;
    constexpr int IdsEach = 2000;
    // One list per thread, so each thread pushes only into its own vector and the push_back needs
    // no lock.
    std::vector<std::vector<int>> taken(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop variable moves on before the thread reads it;
        // structure and taken are shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < IdsEach; ++i)
                taken[t].push_back(structure.NextTransID());
        });
    }
    // Meanwhile a settings dialog's copy, made at the start, is assigned back twice.
    auto dialogCopy = structure.Clone();
    // This Assign overlaps the threads' NextTransID calls, so it runs under the structure's lock.
    structure.Lock();
    structure.Assign(*dialogCopy);
    structure.Unlock();
    for (auto& thread : threads)
        thread.join();
    // Assigning the copy made before any id was drawn must not roll the counter back; the check
    // below expects it past all 8000 ids.
    structure.Assign(*dialogCopy);

    std::set<int> ids;
    for (const auto& list : taken)
        ids.insert(list.begin(), list.end());
    // A set drops duplicates, so 4 × 2000 = 8000 entries means no id was handed out twice.
    EXPECT_EQ(ids.size(), static_cast<size_t>(Threads * IdsEach));
    EXPECT_EQ(*ids.begin(), 1);
    // Ids 1 to 8000 are taken, so the next one drawn must be 8001.
    EXPECT_EQ(structure.NextTransID(), Threads * IdsEach + 1);
}

// Realisation threads move positions under each leg's lock while the market-data thread updates
// the balance and the dispatch reads spread positions without a lock.
TEST(TradingStructureThreads, BalanceAndSpreadPositionsReadWhileLegsTrade) {
    TradingStructure structure;
    auto* shortLeg = new TradeInstrument;
    shortLeg->SpredSide = -1;
    auto* longLeg = new TradeInstrument;
    structure.Instruments.Append(shortLeg);
    structure.Instruments.Append(longLeg);
    structure.ShortLegs.Push(shortLeg);
    structure.LongLegs.Push(longLeg);

    constexpr int Trades = 500;
    std::atomic<bool> done{false};
    std::thread shortTrader([&] {
        for (int i = 0; i < Trades; ++i) {
            shortLeg->Lock();
            shortLeg->FilledVolume += 1;
            shortLeg->Unlock();
        }
    });
    std::thread longTrader([&] {
        for (int i = 0; i < Trades; ++i) {
            longLeg->Lock();
            longLeg->FilledVolume -= 1;
            longLeg->Unlock();
        }
    });
    std::thread reader([&] {
        while (!done) {
            structure.Lock();
            structure.UpdateBalance();
            structure.Unlock();
            // Read once into a local, so the check below looks at one value of the atomic.
            int unbalanced = structure.UnbalancedQuantity;
            EXPECT_GE(unbalanced, 0);
            // Read while the traders run and without the leg's lock, so this position must still
            // never exceed the 500 trades.
            EXPECT_LE(shortLeg->GetSpreadPosition(), Trades);
        }
    });
    shortTrader.join();
    longTrader.join();
    done = true;
    reader.join();

    structure.UpdateBalance();
    // Each leg moved 500 units: the final recount finds all 500 balanced and none left over. Both
    // spread positions are expected at 500, though the filled volumes moved in opposite
    // directions.
    EXPECT_EQ(structure.BalancedQuantity.load(), Trades);
    EXPECT_EQ(structure.UnbalancedQuantity.load(), 0);
    EXPECT_EQ(shortLeg->GetSpreadPosition(), Trades);
    EXPECT_EQ(longLeg->GetSpreadPosition(), Trades);
}

} // namespace
