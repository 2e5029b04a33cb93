#include "core/marketdata/quik/QuikTableHandlers.h"

#include "core/base/Assert.h"
#include "core/base/DateCodes.h"
#include "core/base/NumberText.h"
#include "core/marketdata/DDEUpdateThread.h"
#include "core/series/SpreadPointWriter.h"
#include "core/structure/ProjectSettings.h"
#include "platform/thread/Clock.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace kalvoris {

namespace {

// Columns of the tables, as CreateQuikTables adds them.
enum ChangesColumn {
    chTime = 0,
    chSecCode = 1,
    chTradeDate = 2,
    chBid = 3,
    chOffer = 4,
    chStep = 5
};
enum ParamsColumn { paCode = 1, paBid = 2, paOffer = 3, paLast = 4, paStep = 5 };

template <class Fn> void ForEachLeg(TradingStructure& structure, Fn&& fn) {
    for (auto* legs : {&structure.ShortLegs, &structure.LongLegs}) {
        for (TradeInstrument* leg : *legs)
            fn(*leg);
    }
}

// The legs whose quotes the QUIK tables give; a table reset leaves the others' quotes alone.
template <class Fn> void ForEachQuikLeg(TradingStructure& structure, Fn&& fn) {
    ForEachLeg(structure, [&](TradeInstrument& leg) {
        if (leg.Terminal == TerminalQuik)
            fn(leg);
    });
}

} // namespace

QuikTableHandlers::QuikTableHandlers(TradingStructure& structure, kalvoris::SharedLocks& locks,
                                     TTimeSeriesSet& series, kalvoris::ProjectSettings& settings,
                                     SpreadPointWriter& points)
    : structure_(structure), locks_(locks), series_(series), settings_(settings), points_(points) {}

void QuikTableHandlers::SetQuikTablesCleared(uint8_t flag) {
    for (auto& f : QuikTableCleared)
        f = flag;
}

void QuikTableHandlers::SetQuikTablesWaiting(uint8_t flag) {
    for (auto& f : QuikTableWaiting)
        f = flag;
}

void QuikTableHandlers::Bind(TQuikDDEProvider& provider, DDEUpdateThread& thread, int firstTable) {
    DDEUpdateThread* t = &thread;
    auto bind = [&](QuikTableIndex index, TQuikTableEvent onClear, TQuikTableEvent onUpdate) {
        TQuikTable* table = provider.GetTable(firstTable + index);
        KALVORIS_ASSERT(table != nullptr, "the QUIK tables exist before their handlers are bound");
        if (!table)
            return;
        table->OnClear = std::move(onClear);
        table->OnUpdate = std::move(onUpdate);
    };
    bind(
        qtChanges, [this](TQuikTable&) { ChangesTableClear(); },
        [this, t](TQuikTable& table) { ChangesTableUpdate(table, *t); });
    // With the history from Params nothing reads the Changes rows, whose export grows all day.
    if (TQuikTable* changes = provider.GetTable(firstTable + qtChanges))
        changes->RowsRead = [this] { return structure_.QuikHistorySource == HistoryFromChanges; };
    bind(
        qtParams, [this, t](TQuikTable&) { ParamsTableClear(*t); },
        [this, t](TQuikTable& table) { ParamsTableUpdate(table, *t); });
    bind(
        qtSpot, [this](TQuikTable&) { SpotTableClear(); },
        [this, t](TQuikTable& table) { SpotTableUpdate(table, *t); });
    bind(
        qtFutures, [this](TQuikTable&) { FuturesTableClear(); },
        [this, t](TQuikTable& table) { FuturesTableUpdate(table, *t); });
    bind(
        qtOrders, [this](TQuikTable&) { OrdersTableClear(); },
        [this, t](TQuikTable& table) { OrdersTableUpdate(table, *t); });
}

void QuikTableHandlers::TableClear(QuikTableIndex table) {
    kalvoris::RunUnlessPaused(locks_.DDETablesLock, locks_.DDETablesPaused, [&] {
        QuikTableCleared[table] = 1;
        QuikTableWaiting[table] = 0;
    });
}

void QuikTableHandlers::ParamsTableClear(DDEUpdateThread& thread) {
    bool ran = kalvoris::RunUnlessPaused(locks_.DDETablesLock, locks_.DDETablesPaused, [&] {
        QuikTableCleared[qtParams] = 1;
        QuikTableWaiting[qtParams] = 0;
        bool history = structure_.QuikHistorySource == HistoryFromParams;
        ForEachQuikLeg(structure_, [&](TradeInstrument& leg) {
            leg.Lock();
            leg.Bid = leg.Offer = leg.Last = leg.QuikStepPrice = 0;
            if (history)
                leg.HistBid = leg.HistOffer = leg.HistStepPrice = 0;
            leg.Unlock();
        });
        // Missing while a QUIK leg is unquoted; a project of other legs keeps its prices.
        double spreadBid = 0, spreadOffer = 0;
        const bool ok = structure_.ComputeSpreadPrices(spreadBid, spreadOffer) != 0;
        structure_.Lock();
        structure_.SpreadBid = ok ? spreadBid : MissingValue;
        structure_.SpreadOffer = ok ? spreadOffer : MissingValue;
        structure_.Unlock();
    });
    if (ran)
        thread.PostTradePanel();
}

template <class Work> bool QuikTableHandlers::Update(QuikTableIndex index, Work&& work) {
    bool worked = false;
    kalvoris::RunUnlessPaused(locks_.DDETablesLock, locks_.DDETablesPaused, [&] {
        if (QuikTableWaiting[index])
            return;
        work();
        worked = true;
    });
    return worked;
}

bool QuikTableHandlers::LastPoint(int& date, double& time) const {
    int n = series_.Dates.Count;
    if (n == 0 || series_.Times.Count != n)
        return false;
    date = static_cast<int>(series_.Dates[n - 1]);
    time = series_.Times[n - 1];
    return true;
}

void QuikTableHandlers::ClearHistoryQuotes() {
    ForEachQuikLeg(structure_, [](TradeInstrument& leg) {
        leg.Lock();
        leg.HistBid = leg.HistOffer = leg.HistStepPrice = 0;
        leg.Unlock();
    });
}

void QuikTableHandlers::ParamsTableUpdate(TQuikTable& table, DDEUpdateThread& thread) {
    bool changed = false;
    int ok = 1;
    bool history = false;
    bool worked = Update(qtParams, [&] {
        QuikTableCleared[qtParams] = 0; // every Params block is read whole anyway
        history = structure_.QuikHistorySource == HistoryFromParams;
        const DynTable& t = table.Table;
        TDateTime quoteTime = 0;
        for (int r = 0; r < t.RowCount; ++r) {
            TradeInstrument* leg = structure_.FindInstrument(t.GetString(paCode, r, ""), 0);
            if (!leg)
                continue;
            double bid = t.GetDouble(paBid, r, 0.0);
            double offer = t.GetDouble(paOffer, r, 0.0);
            double last = t.GetDouble(paLast, r, 0.0);
            double step = t.GetDouble(paStep, r, 0.0);
            // A change of the last price alone is no new quote.
            if (bid == leg->Bid && offer == leg->Offer && step == leg->QuikStepPrice)
                continue;
            changed = true;
            TDateTime arrived = r < table.RowTimes.Count ? table.RowTimes[r] : 0.0;
            leg->Lock();
            leg->Bid = bid;
            leg->Offer = offer;
            leg->Last = last;
            leg->QuikStepPrice = step;
            leg->QuoteTime = arrived;
            if (history) {
                leg->HistBid = bid;
                leg->HistOffer = offer;
                leg->HistStepPrice = step;
            }
            leg->Unlock();
            quoteTime = arrived;
        }
        if (!changed)
            return;
        double spreadBid = 0, spreadOffer = 0;
        ok = structure_.ComputeSpreadPrices(spreadBid, spreadOffer);
        structure_.Lock();
        structure_.SpreadBid = ok ? spreadBid : MissingValue;
        structure_.SpreadOffer = ok ? spreadOffer : MissingValue;
        structure_.Unlock();
        if (!history || !ok)
            return;
        std::lock_guard<kalvoris::CriticalSection> seriesLock(locks_.SeriesLock);
        int date = DateToCode(quoteTime);
        double time = TimeToCodeMs(quoteTime);
        if (!points_.AcceptPoint(date, time))
            return;
        thread.LastQuoteTime = static_cast<int>(time);
        points_.Append(true, spreadOffer, spreadBid, time, date);
    });
    if (!worked)
        return;
    if (changed) {
        if (points_.InSession && ok)
            locks_.WakeScriptForQuote();
        thread.PostTradePanel();
    }
    if (!history)
        return;
    thread.RefreshChartIfDrained();
    thread.PostQuoteTime();
}

void QuikTableHandlers::ChangesTableUpdate(TQuikTable& table, DDEUpdateThread& thread) {
    bool worked = false;
    kalvoris::RunUnlessPaused(locks_.DDETablesLock, locks_.DDETablesPaused, [&] {
        // The table grows by a row a quote all day. Rows nothing will read are let go: all of
        // them while the history comes from Params or the table waits for a new export (which
        // clears it first), else the rows up to LastRow once they are read. Until the first rows
        // of a new export are read, LastRow may still be the last export's.
        if (structure_.QuikHistorySource != HistoryFromChanges || QuikTableWaiting[qtChanges]) {
            table.DropRowsBefore(table.EndRow());
            return;
        }
        ReadChangesRows(table, thread);
        if (!QuikTableCleared[qtChanges])
            table.DropRowsBefore(settings_.LastRow + 1);
        worked = true;
    });
    if (!worked)
        return;
    thread.RefreshChartIfDrained();
    thread.PostQuoteTime();
}

void QuikTableHandlers::ReadChangesRows(TQuikTable& table, DDEUpdateThread& thread) {
    std::lock_guard<kalvoris::CriticalSection> seriesLock(locks_.SeriesLock);
    const DynTable& t = table.Table;
    // Data row i is held at i - first.
    const int first = table.FirstRow;
    int start = settings_.LastRow + 1;
    int lastDate = 0;
    double lastTime = 0;
    if (QuikTableCleared[qtChanges] && t.RowCount > 0) {
        QuikTableCleared[qtChanges] = 0;
        int firstDate = DateTextToCode(t.GetString(chTradeDate, 0, ""));
        start = 0;
        // A re-export of the day already in the series is examined again from its first
        // row and the filters skip what is in; a new day starts the history quotes afresh.
        if (!LastPoint(lastDate, lastTime) || firstDate > lastDate) {
            settings_.LastRow = -1;
            ClearHistoryQuotes();
        }
    }
    for (int i = std::max(start, first); i < table.EndRow(); ++i) {
        const int row = i - first;
        std::string code = t.GetString(chSecCode, row, "");
        if (code.empty())
            continue;
        TradeInstrument* leg = structure_.FindInstrument(code, 0);
        if (!leg)
            continue;
        double bid = t.GetDouble(chBid, row, 0.0);
        double offer = t.GetDouble(chOffer, row, 0.0);
        double step = t.GetDouble(chStep, row, 0.0);
        TDateTime arrived = row < table.RowTimes.Count ? table.RowTimes[row] : 0.0;
        int date;
        double time;
        if (leg->DateTimeSource == 0) {
            date = DateTextToCode(t.GetString(chTradeDate, row, ""));
            time = TimeTextToCode(t.GetString(chTime, row, ""));
        } else {
            date = DateToCode(arrived);
            time = TimeToCodeMs(arrived);
        }
        if (leg->TimeZoneShift != 0)
            ShiftCodesHours(leg->TimeZoneShift, date, time);
        thread.LastQuoteTime = TimeToCode(arrived);
        // A row at the last point's own time is new only below the rows already taken.
        if (LastPoint(lastDate, lastTime) && date == lastDate && time == lastTime &&
            i <= settings_.LastRow)
            continue;
        if (!points_.AcceptPoint(date, time))
            continue;
        settings_.LastRow = i;
        leg->Lock();
        bool same = bid == leg->HistBid && offer == leg->HistOffer && step == leg->HistStepPrice;
        if (!same) {
            leg->HistBid = bid;
            leg->HistOffer = offer;
            leg->HistStepPrice = step;
        }
        leg->Unlock();
        if (same)
            continue;
        double spreadBid = 0, spreadOffer = 0;
        if (structure_.ComputeHistorySpreadPrices(spreadBid, spreadOffer))
            points_.Append(false, spreadOffer, spreadBid, time, date);
    }
    points_.MoveChartWindow();
}

void QuikTableHandlers::Positions(QuikTableIndex index, TQuikTable& table, DDEUpdateThread& thread,
                                  int codeColumn, int amountColumn, bool byLot) {
    bool worked = Update(index, [&] {
        bool first = QuikTableCleared[index].exchange(0) != 0;
        const DynTable& t = table.Table;
        for (int r = 0; r < t.RowCount; ++r) {
            TradeInstrument* leg = structure_.FindInstrument(t.GetString(codeColumn, r, ""), 0);
            if (!leg)
                continue;
            int q = t.GetInt(amountColumn, r, 0);
            if (byLot && leg->LotSize != 0)
                q /= leg->LotSize; // integer division truncates toward zero
            leg->Lock();
            const bool changed = leg->Position != q;
            leg->Position = q;
            SettleBase(*leg, first, changed);
            leg->Unlock();
        }
        structure_.Lock();
        structure_.UpdateBalance();
        structure_.Unlock();
    });
    // Window work only after the table lock is released.
    if (worked)
        thread.PostTradePanel();
}

void QuikTableHandlers::SpotTableUpdate(TQuikTable& table, DDEUpdateThread& thread) {
    Positions(qtSpot, table, thread, 1, 2, true);
}

void QuikTableHandlers::FuturesTableUpdate(TQuikTable& table, DDEUpdateThread& thread) {
    Positions(qtFutures, table, thread, 1, 2, false);
}

namespace {

// The signed filled part of an Orders row: QTY - BALANCE, negative for a sell.
double SignedFill(const DynTable& orders, int row) {
    bool buy = orders.GetString(ocBuySell, row, "") == "B";
    double f = static_cast<double>(orders.GetInt(ocQty, row, 0)) - orders.GetInt(ocBalance, row, 0);
    return buy ? f : -f;
}

// Whether an Orders row can stand for an order: it has a number, a side, a quantity above zero,
// an unfilled part within it and a status. Missing cells read as 0 or the empty text.
bool Readable(const DynTable& orders, int row) {
    const double number = orders.GetDouble(ocOrderNum, row, 0.0);
    const int quantity = orders.GetInt(ocQty, row, 0);
    const int balance = orders.GetInt(ocBalance, row, 0);
    return std::isfinite(number) && number > 0 && quantity > 0 && balance >= 0 &&
           balance <= quantity && !orders.GetString(ocBuySell, row, "").empty() &&
           !orders.GetString(ocStatus, row, "").empty();
}

} // namespace

void QuikTableHandlers::RecountOrders(const DynTable& orders, TradeInstrument& leg) {
    KALVORIS_ASSERT(orders.ColumnCount() == QuikOrdersColumnCount,
                    "an Orders table as CreateQuikTables makes it");
    double active = 0, filled = 0;
    int unreadable = 0;
    std::set<double> numbers;
    const auto foldedFills = leg.FoldedFills.load();
    for (int r = 0; r < orders.RowCount; ++r) {
        if (orders.GetString(ocSecCode, r, "") != leg.SecCode)
            continue;
        // Nothing is guessed from a row no order can have, nor from an order listed twice: the
        // leg takes no order while one is listed.
        if (!Readable(orders, r) || !numbers.insert(orders.GetDouble(ocOrderNum, r, 0.0)).second) {
            ++unreadable;
            continue;
        }
        bool buy = orders.GetString(ocBuySell, r, "") == "B";
        int balance = orders.GetInt(ocBalance, r, 0);
        std::string status = orders.GetString(ocStatus, r, "");
        // A cancelled order keeps what was filled before the cancellation: dropping it would
        // make the robot trade that volume again.
        double f = SignedFill(orders, r);
        if (foldedFills) {
            auto folded = foldedFills->find(orders.GetDouble(ocOrderNum, r, 0.0));
            if (folded != foldedFills->end())
                f -= folded->second;
        }
        filled += f;
        if (status == "ACTIVE")
            active += buy ? balance : -balance;
    }
    leg.FilledVolume = filled;
    leg.ActiveVolume = active;
    leg.UnreadableOrderRows = unreadable;
}

void QuikTableHandlers::FixBase(TradeInstrument& leg) {
    // Fixed on a count that leaves out a row that cannot be read, the base would count that
    // row's fill a second time once it reads.
    if (leg.UnreadableOrderRows.load() > 0) {
        leg.BaseAwaitsOrders = true;
        return;
    }
    leg.BaseAwaitsOrders = false;
    leg.BasePosition = static_cast<int>(std::trunc(leg.Position - leg.FilledVolume));
}

bool QuikTableHandlers::SettleBase(TradeInstrument& leg, bool fresh, bool changed) {
    // Measured when the blocks are handled: the order threads wait on the same clock.
    const uint64_t now = Clock::Current().NowMs();
    const bool settling = leg.BaseSettling(now);
    if (!fresh && !settling)
        return false;
    // The trader's resting orders do not hold the leg: only changes do.
    if (fresh || changed)
        leg.BaseSettlesAtMs = now + BaseSettleMs;
    FixBase(leg);
    return true;
}

void QuikTableHandlers::FoldOrders(const DynTable* orders, TradeInstrument& leg) {
    // The orders of an earlier day are in the base already and left the table with that day.
    KALVORIS_ASSERT(orders == nullptr || orders->ColumnCount() == QuikOrdersColumnCount,
                    "an Orders table as CreateQuikTables makes it");
    auto folded = std::make_shared<std::map<double, double>>();
    for (int r = 0; orders && r < orders->RowCount; ++r) {
        if (orders->GetString(ocSecCode, r, "") == leg.SecCode && Readable(*orders, r))
            (*folded)[orders->GetDouble(ocOrderNum, r, 0.0)] = SignedFill(*orders, r);
    }
    leg.FoldedFills = folded->empty() ? nullptr : std::move(folded);
}

void QuikTableHandlers::OrdersTableUpdate(TQuikTable& table, DDEUpdateThread& thread) {
    bool worked = Update(qtOrders, [&] {
        bool first = QuikTableCleared[qtOrders].exchange(0) != 0;
        ForEachLeg(structure_, [&](TradeInstrument& leg) {
            if (leg.Terminal != TerminalQuik)
                return;
            leg.Lock();
            const double filled = leg.FilledVolume, active = leg.ActiveVolume;
            const int unreadable = leg.UnreadableOrderRows;
            RecountOrders(table.Table, leg);
            const bool changed = leg.FilledVolume != filled || leg.ActiveVolume != active ||
                                 leg.UnreadableOrderRows != unreadable;
            if (!SettleBase(leg, first, changed) && leg.BaseAwaitsOrders.load())
                FixBase(leg);
            leg.Unlock();
        });
        structure_.Lock();
        structure_.UpdateBalance();
        structure_.Unlock();
    });
    // The cells have changed whether or not they were counted: order threads wait on them.
    locks_.OrdersTableChanged.Notify();
    if (worked)
        thread.PostTradePanel();
}

} // namespace kalvoris
