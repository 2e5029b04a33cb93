/*
 * Bind connects the QUIK DDE tables to this object. Each table's clear event goes to TableClear,
 * and the Spot, Futures and Orders update events go to their own handlers. Every update runs
 * through Update, which skips a table still waiting for a fresh export and refreshes the trade
 * panel afterwards. The Spot and Futures handlers set each leg's Position, and the Orders handler
 * recounts its filled and active volumes. Both kinds rebuild the leg's BasePosition on the first
 * update after a clear, and both recompute the structure's balance under its lock.
 */
#include "core/QuikTableHandlers.h"

#include <cmath>

QuikTableHandlers::QuikTableHandlers(TradingStructure& structure, kalvoris::SharedLocks& locks,
                                     kalvoris::MainWindowServices& services)
    : structure_(structure), locks_(locks), services_(services) {}

// Sets one flag for every table at once.
void QuikTableHandlers::SetQuikTablesCleared(uint8_t flag) {
    for (auto& f : QuikTableCleared)
        f = flag;
}

// SetQuikTablesWaiting(1) makes Update ignore every table until that table's next TableClear
// resets its own flag.
void QuikTableHandlers::SetQuikTablesWaiting(uint8_t flag) {
    for (auto& f : QuikTableWaiting)
        f = flag;
}

void QuikTableHandlers::Bind(TQuikDDEProvider& provider, int firstTable) {
    // Table i sits at index firstTable + i in the provider, so every table from qtSpot through
    // qtOrders gets a clear handler.
    for (int i = qtSpot; i <= qtOrders; ++i) {
        TQuikTable* table = provider.GetTable(firstTable + i);
        if (!table)
            continue;
        // The index is captured by value, so each lambda reports its own table.
        auto index = QuikTableIndex(i);
        table->OnClear = [this, index](TQuikTable&) { TableClear(index); };
    }
    provider.GetTable(firstTable + qtSpot)->OnUpdate = [this](TQuikTable& t) {
        SpotTableUpdate(t);
    };
    provider.GetTable(firstTable + qtFutures)->OnUpdate = [this](TQuikTable& t) {
        FuturesTableUpdate(t);
    };
    provider.GetTable(firstTable + qtOrders)->OnUpdate = [this](TQuikTable& t) {
        OrdersTableUpdate(t);
    };
}

void QuikTableHandlers::TableClear(QuikTableIndex table) {
    // Cleared = 1 makes the next update the first of a fresh export, and waiting = 0 lets updates
    // through again. If RunUnlessPaused does not run the body, the clear is not recorded.
    bool ran = kalvoris::RunUnlessPaused(locks_.DDETablesLock, locks_.DDETablesPaused, [&] {
        QuikTableCleared[table] = 1;
        QuikTableWaiting[table] = 0;
    });
    (void)ran;
}

template <class Work> void QuikTableHandlers::Update(QuikTableIndex index, Work&& work) {
    // Worked is set only after the work finishes, so an update that is skipped or paused does not
    // refresh the panel.
    bool worked = false;
    kalvoris::RunUnlessPaused(locks_.DDETablesLock, locks_.DDETablesPaused, [&] {
        if (QuikTableWaiting[index])
            return;
        work();
        worked = true;
    });
    // Window work only after the table lock is released.
    if (worked)
        services_.UpdateTradePanel();
}

void QuikTableHandlers::Positions(QuikTableIndex index, TQuikTable& table, int codeColumn,
                                  int amountColumn, bool byLot) {
    Update(index, [&] {
        // Exchange reads and resets the flag in one atomic step, so only one update treats itself
        // as the first after a clear. It runs only once the waiting check has passed.
        bool first = QuikTableCleared[index].exchange(0) != 0;
        const DynTable& t = table.Table;
        for (int r = 0; r < t.RowCount; ++r) {
            // Rows whose code matches no instrument are skipped.
            TradeInstrument* leg = structure_.FindInstrument(t.GetString(codeColumn, r, ""), 0);
            if (!leg)
                continue;
            int q = t.GetInt(amountColumn, r, 0);
            // With byLot, an amount of 250 and a LotSize of 100 give a position of 2. A LotSize of
            // 0 keeps the raw amount.
            if (byLot && leg->LotSize != 0)
                q /= leg->LotSize; // integer division truncates toward zero
            // The leg's lock keeps Position and BasePosition consistent for other readers.
            leg->Lock();
            leg->Position = q;
            // BasePosition is the part of the position not explained by counted fills. For
            // example, Position 5 with FilledVolume 2 gives 3, and trunc turns 2.5 into 2 and -2.5
            // into -2.
            if (first)
                leg->BasePosition = static_cast<int>(std::trunc(leg->Position - leg->FilledVolume));
            leg->Unlock();
        }
        // The balance is recomputed once, after every row has been applied.
        structure_.Lock();
        structure_.UpdateBalance();
        structure_.Unlock();
    });
}

void QuikTableHandlers::SpotTableUpdate(TQuikTable& table) {
    Positions(qtSpot, table, 1, 2, true);
}

void QuikTableHandlers::FuturesTableUpdate(TQuikTable& table) {
    Positions(qtFutures, table, 1, 2, false);
}

void QuikTableHandlers::RecountOrders(const DynTable& orders, TradeInstrument& leg) {
    double active = 0, filled = 0;
    // Columns 2 to 6 hold code, direction, quantity, balance and status. A buy with QTY 10 and
    // BALANCE 4 that is ACTIVE adds +6 filled and +4 active. A cancelled sell with QTY 10 and
    // BALANCE 7 adds -3 filled and nothing active.
    for (int r = 0; r < orders.RowCount; ++r) {
        if (orders.GetString(2, r, "") != leg.SecCode)
            continue;
        bool buy = orders.GetString(3, r, "") == "B";
        int qty = orders.GetInt(4, r, 0);
        int balance = orders.GetInt(5, r, 0);
        std::string status = orders.GetString(6, r, "");
        // A cancelled order keeps what was filled before the cancellation: dropping it would
        // make the robot trade that volume again.
        double f = qty - balance;
        filled += buy ? f : -f;
        if (status == "ACTIVE")
            active += buy ? balance : -balance;
    }
    // The totals replace the old values, because every update recounts the whole table.
    leg.FilledVolume = filled;
    leg.ActiveVolume = active;
}

void QuikTableHandlers::OrdersTableUpdate(TQuikTable& table) {
    Update(qtOrders, [&] {
        // The Orders table has its own cleared flag. BasePosition is therefore also rebuilt here,
        // from whatever Position the Spot or Futures handler last set.
        bool first = QuikTableCleared[qtOrders].exchange(0) != 0;
        for (auto* legs : {&structure_.ShortLegs, &structure_.LongLegs}) {
            for (TradeInstrument* leg : *legs) {
                // Legs that trade through another terminal keep their volumes.
                if (leg->Terminal != TerminalQuik)
                    continue;
                leg->Lock();
                RecountOrders(table.Table, *leg);
                if (first)
                    leg->BasePosition =
                        static_cast<int>(std::trunc(leg->Position - leg->FilledVolume));
                leg->Unlock();
            }
        }
        structure_.Lock();
        structure_.UpdateBalance();
        structure_.Unlock();
    });
}
