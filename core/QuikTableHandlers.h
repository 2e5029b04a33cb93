#pragma once

#include "core/DynTable.h"
#include "core/MainWindowServices.h"
#include "core/QuikTables.h"
#include "core/SharedLocks.h"
#include "core/TQuikDDEProvider.h"
#include "core/TradingStructure.h"

#include <atomic>
#include <cstdint>

// The clear and update handlers of the QUIK tables that give the legs their positions (Spot,
// Futures) and the volumes of their orders (Orders), with the waiting and snapshot rules: after
// SetQuikTablesWaiting (1) a table's updates are ignored until the terminal exports it again
// from its first row; the first update after that fixes each leg's base position.
class QuikTableHandlers {
public:
    QuikTableHandlers(TradingStructure& structure, kalvoris::SharedLocks& locks,
                      kalvoris::MainWindowServices& services);

    std::atomic<uint8_t> QuikTableCleared[QuikTableCount] = {};
    std::atomic<uint8_t> QuikTableWaiting[QuikTableCount] = {};

    void SetQuikTablesCleared(uint8_t flag);
    void SetQuikTablesWaiting(uint8_t flag);

    // Binds the handlers of the Spot, Futures and Orders tables created by CreateQuikTables.
    void Bind(TQuikDDEProvider& provider, int firstTable = 0);

    void TableClear(QuikTableIndex table);
    void SpotTableUpdate(TQuikTable& table);
    void FuturesTableUpdate(TQuikTable& table);
    void OrdersTableUpdate(TQuikTable& table);

    // The filled and working volumes of the leg's orders in the Orders table: a buy counts
    // positive, anything else negative; the filled part (QTY - BALANCE) counts for every order,
    // also one that was cancelled after a part of it was filled; only an "ACTIVE" order counts
    // its BALANCE as working. Sets the leg's FilledVolume and ActiveVolume.
    static void RecountOrders(const DynTable& orders, TradeInstrument& leg);

private:
    // The common frame: nothing while the tables are paused; the work under DDETablesLock with
    // the pause flag set, skipped while the table waits for a fresh export; afterwards the
    // trading panel is refreshed.
    template <class Work> void Update(QuikTableIndex index, Work&& work);
    void Positions(QuikTableIndex index, TQuikTable& table, int codeColumn, int amountColumn,
                   bool byLot);

    TradingStructure& structure_;
    kalvoris::SharedLocks& locks_;
    kalvoris::MainWindowServices& services_;
};
