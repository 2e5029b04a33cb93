#pragma once

#include "core/base/DynTable.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"

#include <atomic>
#include <cstdint>

namespace kalvoris {

class DDEUpdateThread;
class SpreadPointWriter;

// The clear and update handlers of the five QUIK tables, run by the market-data thread after it
// merged a block: Params gives the legs their current quotes (and the history quotes when it is
// the history source), Changes the history quotes, both the spread prices and, through the point
// writer, points of the spread series; Spot and Futures give the positions, Orders the volumes of
// the legs' orders. After SetQuikTablesWaiting (1) a table's updates are ignored until the terminal
// exports it again from its first row; the first update after that takes the rows as a full
// snapshot.
class QuikTableHandlers {
public:
    // settings: LastRow, the last Changes row taken into the history; points: the writer of the
    // spread series' points, which the market-data thread shares.
    QuikTableHandlers(TradingStructure& structure, kalvoris::SharedLocks& locks,
                      TTimeSeriesSet& series, kalvoris::ProjectSettings& settings,
                      SpreadPointWriter& points);

    std::atomic<uint8_t> QuikTableCleared[QuikTableCount] = {};
    std::atomic<uint8_t> QuikTableWaiting[QuikTableCount] = {};

    void SetQuikTablesCleared(uint8_t flag);
    void SetQuikTablesWaiting(uint8_t flag);

    // Binds the handlers of the five tables created by CreateQuikTables, thread being the
    // market-data thread that runs them (and posts their window refreshes).
    void Bind(TQuikDDEProvider& provider, DDEUpdateThread& thread, int firstTable = 0);

    // Clear handlers: the table was exported again from its first row.
    void ChangesTableClear() { TableClear(qtChanges); }
    void SpotTableClear() { TableClear(qtSpot); }
    void FuturesTableClear() { TableClear(qtFutures); }
    void OrdersTableClear() { TableClear(qtOrders); }
    // Also drops every leg's current quote (and history quote when Params is the history
    // source) and the spread prices.
    void ParamsTableClear(DDEUpdateThread& thread);

    void ParamsTableUpdate(TQuikTable& table, DDEUpdateThread& thread);
    void ChangesTableUpdate(TQuikTable& table, DDEUpdateThread& thread);
    void SpotTableUpdate(TQuikTable& table, DDEUpdateThread& thread);
    void FuturesTableUpdate(TQuikTable& table, DDEUpdateThread& thread);
    void OrdersTableUpdate(TQuikTable& table, DDEUpdateThread& thread);

    // The filled and working volumes of the leg's orders in the Orders table: a buy counts
    // positive, anything else negative; the filled part (QTY - BALANCE) counts for every order,
    // also one that was cancelled after a part of it was filled; only an "ACTIVE" order counts
    // its BALANCE as working. An order whose fill the daily reset folded into the base counts
    // only what it filled since. Sets the leg's FilledVolume and ActiveVolume. A row no order can
    // have (no number, side or status, a quantity not above zero, an unfilled part outside it)
    // and a second row of one order number count nothing and are counted in
    // UnreadableOrderRows.
    static void RecountOrders(const DynTable& orders, TradeInstrument& leg);
    // For the daily reset, before the table is emptied: remembers each of the leg's orders'
    // signed fill, which the reset folds into BasePosition, in place of what the previous reset
    // remembered. Without a table nothing is remembered.
    static void FoldOrders(const DynTable* orders, TradeInstrument& leg);
    // Under the leg's lock, after a fresh export and on each update while the base settles:
    // BasePosition := Position - FilledVolume truncated toward zero; while the leg's Orders rows
    // cannot all be read, only once they can (BaseAwaitsOrders).
    static void FixBase(TradeInstrument& leg);
    // Under the leg's lock, after an update of the Spot, Futures or Orders table read the leg's
    // rows: fresh when it is the table's first update after a fresh export, changed when the rows
    // changed the leg's Position or its orders' volumes. A fresh export starts the settle, a
    // change while settling starts it again, and while it lasts the base is fixed on every
    // update. True when the base was fixed.
    static bool SettleBase(TradeInstrument& leg, bool fresh, bool changed);

private:
    // Marks the table cleared and no longer waiting.
    void TableClear(QuikTableIndex table);
    // The common frame: nothing while the tables are paused; the work under DDETablesLock with
    // the pause flag set, skipped while the table waits for a fresh export. True when the work
    // ran; window calls come after it returned.
    template <class Work> bool Update(QuikTableIndex index, Work&& work);
    void Positions(QuikTableIndex index, TQuikTable& table, DDEUpdateThread& thread, int codeColumn,
                   int amountColumn, bool byLot);
    // The Changes rows after LastRow as history quotes and points; under DDETablesLock.
    void ReadChangesRows(TQuikTable& table, DDEUpdateThread& thread);
    // Sets every leg's history quote to none (Changes starts a new day).
    void ClearHistoryQuotes();
    // The last point of the spread series; false when it has none.
    bool LastPoint(int& date, double& time) const;

    TradingStructure& structure_;
    kalvoris::SharedLocks& locks_;
    TTimeSeriesSet& series_;
    kalvoris::ProjectSettings& settings_;
    SpreadPointWriter& points_;
};

} // namespace kalvoris
