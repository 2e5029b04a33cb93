/*
 * Consumes queued market data on its own thread. Execute repeats RunPass, which takes at most one
 * item from every table queue and routes it through ProcessItem. QUIK blocks go to their table.
 * Library and DDE quotes become a PointQuote through a per-source lookup, and ProcessQuote applies
 * it to the leg, the spread prices and the spread series under DDETablesLock and SeriesLock.
 * Status bar, panel and chart work is posted through refresh_ only after those locks are released,
 * and only for values that changed. A reset requested from another thread runs at the start of the
 * next pass.
 */
#include "core/marketdata/DDEUpdateThread.h"

#include "core/base/DateCodes.h"
#include "core/base/NumberText.h"
#include "core/marketdata/TIncomingItem.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "core/marketdata/quik/TQuikTable.h"
#include "core/series/SpreadPointWriter.h"
#include "core/services/BuiltInTexts.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace kalvoris {

// The leg a quote is for, its prices, and the date and time codes of the series point it may
// become. A null Leg makes ProcessQuote drop the quote.
struct DDEUpdateThread::PointQuote {
    TradeInstrument* Leg = nullptr;
    double Offer = 0.0;
    double Bid = 0.0;
    int Date = 0;
    double Time = 0.0;
};

DDEUpdateThread::DDEUpdateThread(DDEUpdateContext context)
    : WorkerThread(context.Dispatcher), ctx_(std::move(context)),
      refresh_(ctx_.Services,
               [this](std::function<void()> call) { return Queue(std::move(call)); }) {}

void DDEUpdateThread::RequestReset() {
    // The flag is set before the wake-up, so the pass that the wake-up starts already sees it.
    ResetRequested = true;
    Wake();
}

void DDEUpdateThread::Wake() {
    // A suspended thread is resumed first. Setting the event then ends the idle wait of a pass
    // that found every queue empty.
    if (Suspended())
        Resume();
    ctx_.Locks.DDEUpdateEvent.Set();
}

void DDEUpdateThread::SyncLog() {
    std::string message = Message;
    kalvoris::MainWindowServices& services = ctx_.Services;
    Synchronize([&] { services.AddLogLine(message); });
}

void DDEUpdateThread::PostQueueStatus() {
    // Each atomic is read once, so the check and the posted value agree even if another pass
    // changes them meanwhile.
    int table = TableIndex, length = QueueLength;
    if (table < 0)
        return;
    // The per-table memory grows on demand. If table 2 is first served while the vector holds one
    // entry, it grows to three, and the new entries hold -1. A length of 0 or more differs from
    // -1, so the first length of every table is posted.
    if (static_cast<size_t>(table) >= shownQueueLength_.size())
        shownQueueLength_.resize(table + 1, -1);
    if (shownQueueLength_[table] == length)
        return;
    shownQueueLength_[table] = length;
    refresh_.QueueLength(table, length);
}

void DDEUpdateThread::PostQuoteTime() {
    int code = LastQuoteTime;
    // Code 0 means no quote has been processed yet, so nothing is posted until the first quote
    // sets a time.
    if (code == 0 || code == shownQuoteTime_)
        return;
    shownQuoteTime_ = code;
    refresh_.QuoteTime(code);
}

void DDEUpdateThread::PostTradePanel() {
    refresh_.TradePanel();
}

void DDEUpdateThread::RefreshChartIfDrained() {
    // Only chart mode 0 refreshes here, and only when the served queue's count was at most 1. A
    // backlog of several items is therefore worked through without one refresh per item.
    if (ctx_.Settings.ChartUpdateMode != 0 || QueueLength > 1)
        return;
    // Joined with the other refreshes: a burst of drained blocks costs one repaint.
    refresh_.Chart();
}

// find builds the PointQuote inside the locks. notify, valid and accepted carry the outcome out of
// the locked block to decide the window work that follows it.
template <class FindQuote>
void DDEUpdateThread::ProcessQuote(const TIncomingItem& item, FindQuote&& find) {
    kalvoris::SharedLocks& locks = ctx_.Locks;
    TradingStructure& structure = ctx_.Structure;
    bool notify = true, valid = false, accepted = false;
    // When the block is not run (ran false), the quote is lost entirely, and not even its time
    // reaches the status bar.
    bool ran = kalvoris::RunUnlessPaused(locks.DDETablesLock, locks.DDETablesPaused, [&] {
        std::lock_guard<kalvoris::CriticalSection> series(locks.SeriesLock);
        // Looked up here: the legs cannot change while DDETablesLock is held.
        const PointQuote quote = find();
        if (!quote.Leg)
            return;
        // The time is recorded before the change check. A quote that repeats the leg's prices
        // still moves the status bar's quote time.
        LastQuoteTime = TimeToCode(item.Time);
        // The leg and the spread always take the quote, whatever its time: orders are priced
        // from them. Only the series point and the script's wake-up keep to the session and to
        // the order of the points.
        TradeInstrument& leg = *quote.Leg;
        leg.Lock();
        // A repeated bid and offer leave the leg, the spread and the series untouched, and cause
        // no panel or chart refresh.
        const bool changed = leg.Bid != quote.Bid || leg.Offer != quote.Offer;
        if (changed) {
            leg.Bid = quote.Bid;
            leg.Offer = quote.Offer;
            leg.QuoteTime = item.Time;
            leg.HistBid = quote.Bid;
            leg.HistOffer = quote.Offer;
        }
        leg.Unlock();
        if (!changed) {
            notify = false;
            return;
        }
        double bidTotal = 0.0, offerTotal = 0.0;
        // When ComputeSpreadPrices returns zero, both spread prices become MissingValue instead of
        // the totals.
        valid = structure.ComputeSpreadPrices(bidTotal, offerTotal) != 0;
        structure.Lock();
        structure.SpreadBid = valid ? bidTotal : MissingValue;
        structure.SpreadOffer = valid ? offerTotal : MissingValue;
        structure.Unlock();
        // A point the series rejects still leaves the leg and the spread updated. Only the series
        // and the script's wake-up skip it.
        accepted = ctx_.Points.AcceptPoint(quote.Date, quote.Time);
        if (!accepted)
            return;
        double histBid = 0.0, histOffer = 0.0;
        // The series point takes the history spread prices, passed offer first and then bid.
        // Nothing is appended when they cannot be computed.
        if (structure.ComputeHistorySpreadPrices(histBid, histOffer) != 0)
            ctx_.Points.Append(true, histOffer, histBid, quote.Time, quote.Date);
    });
    if (!ran)
        return;
    // Window work only after the locks are released.
    if (notify) {
        // The script is woken only for a point the series accepted, inside the session, with a
        // valid spread.
        if (accepted && ctx_.Points.InSession && valid)
            locks.WakeScriptForQuote();
        PostTradePanel();
        RefreshChartIfDrained();
    }
    PostQuoteTime();
}

namespace {

// The arrival stamp of the item: a date code and a time code with milliseconds.
void ArrivalCodes(const TIncomingItem& item, int& date, double& time) {
    date = DateToCode(item.Time);
    time = TimeToCodeMs(item.Time);
}

void ShiftZone(const TradeInstrument& leg, int& date, double& time) {
    if (leg.TimeZoneShift != 0)
        ShiftCodesHours(leg.TimeZoneShift, date, time);
}

} // namespace

// An empty symbol finds no leg. Otherwise the leg is looked up by symbol and key. With
// DateTimeSource 0 the point takes the library's own date and whole-second time; any other value
// takes the arrival time. Both are shifted by the leg's zone.
void DDEUpdateThread::ProcessLibraryQuote(const QuoteEntryCopy& quote, const TIncomingItem& item) {
    ProcessQuote(item, [&] {
        PointQuote q;
        if (quote.Symbol.empty())
            return q;
        q.Leg = ctx_.Structure.FindInstrument(quote.Symbol, quote.Key);
        if (!q.Leg)
            return q;
        q.Offer = quote.Offer;
        q.Bid = quote.Bid;
        if (q.Leg->DateTimeSource == 0) {
            q.Date = MakeDateCode(quote.Day, quote.Month, quote.Year);
            q.Time = MakeTimeCode(quote.Hour, quote.Minute, quote.Second);
        } else {
            ArrivalCodes(item, q.Date, q.Time);
        }
        ShiftZone(*q.Leg, q.Date, q.Time);
        return q;
    });
}

// FindLeg runs inside the locks. A leg replaced after the quote was queued resolves to null, and
// the quote is dropped.
void DDEUpdateThread::ProcessDdeQuote(const DdeQuote& quote, const TIncomingItem& item) {
    ProcessQuote(item, [&] {
        PointQuote q;
        q.Leg = quote.FindLeg(ctx_.Structure);
        if (!q.Leg)
            return q;
        q.Offer = quote.Offer;
        q.Bid = quote.Bid;
        ArrivalCodes(item, q.Date, q.Time);
        ShiftZone(*q.Leg, q.Date, q.Time);
        return q;
    });
}

void DDEUpdateThread::ProcessMTQuote(const QuoteEntryCopy& quote, const TIncomingItem& item) {
    ProcessLibraryQuote(quote, item);
}

void DDEUpdateThread::ProcessSaxoQuote(const QuoteEntryCopy& quote, const TIncomingItem& item) {
    ProcessLibraryQuote(quote, item);
}

void DDEUpdateThread::ProcessQuoteSpeedQuote(const DdeQuote& quote, const TIncomingItem& item) {
    ProcessDdeQuote(quote, item);
}

void DDEUpdateThread::ProcessCQGQuote(const DdeQuote& quote, const TIncomingItem& item) {
    ProcessDdeQuote(quote, item);
}

void DDEUpdateThread::ProcessItem(TQuikTable& table, const TIncomingItem& item) {
    // A payload missing or of no known kind is a quote of no leg: nothing changes.
    static const QuoteEntryCopy noEntry;
    static const DdeQuote noQuote;
    switch (item.Kind) {
    case ikQuikBlock:
        table.ProcessBlock(item, ctx_.Locks.DDETablesLock);
        return;
    case ikMTQuote:
    case ikSaxoQuote: {
        // A missing payload becomes noEntry, whose empty symbol finds no leg.
        const QuoteEntryCopy* quote = item.DataAs<QuoteEntryCopy>();
        if (item.Kind == ikMTQuote)
            ProcessMTQuote(quote ? *quote : noEntry, item);
        else
            ProcessSaxoQuote(quote ? *quote : noEntry, item);
        return;
    }
    case ikQuoteSpeedQuote: {
        const DdeQuote* quote = item.DataAs<DdeQuote>();
        ProcessQuoteSpeedQuote(quote ? *quote : noQuote, item);
        return;
    }
    default: {
        // Every other kind counts as CQG, but only a CQG item is known to carry a DdeQuote:
        // reading another kind's payload as one would read memory it does not own.
        const DdeQuote* quote = item.Kind == ikCQGQuote ? item.DataAs<DdeQuote>() : nullptr;
        ProcessCQGQuote(quote ? *quote : noQuote, item);
        return;
    }
    }
}

// Folds each QUIK leg's fills into its base. For example, base 5 with 2.5 filled gives Position
// 7.5 and BasePosition 7; the truncation is toward zero, so -2.5 gives -2. The tables are then
// cleared and the balance recomputed, all under DDETablesLock.
void DDEUpdateThread::DailyReset() {
    TradingStructure& structure = ctx_.Structure;
    {
        std::lock_guard<kalvoris::CriticalSection> tables(ctx_.Locks.DDETablesLock);
        TQuikTable* orders = ctx_.Provider.FindTable(std::string("[") + QuikBookName + "]Orders");
        // Both leg lists are walked. Null legs and legs of other terminals are skipped.
        for (auto* legs : {&structure.ShortLegs, &structure.LongLegs}) {
            for (TradeInstrument* leg : *legs) {
                if (!leg || leg->Terminal != TerminalQuik)
                    continue;
                leg->Lock();
                // The terminal may send an order of before the reset again; what it filled
                // until now goes into the base and must not count twice.
                QuikTableHandlers::FoldOrders(orders ? &orders->Table : nullptr, *leg);
                const double position = leg->BasePosition + leg->FilledVolume;
                leg->Position = position;
                leg->BasePosition = static_cast<int>(std::trunc(position));
                leg->ActiveVolume = 0;
                leg->FilledVolume = 0;
                leg->Unlock();
            }
        }
        // The tables are cleared only after every leg has folded its Orders rows, because
        // FoldOrders reads that table.
        for (int i = 0; i < ctx_.Provider.Count(); ++i)
            ctx_.Provider.GetTable(i)->Clear();
        structure.Lock();
        structure.UpdateBalance();
        structure.Unlock();
    }
    // The log line is written after the lock scope has ended, so the call to the main thread is
    // made without DDETablesLock held.
    Message = Text("RS_Quik_Reset_Notification");
    SyncLog();
}

std::string DDEUpdateThread::Text(const std::string& key) const {
    // A null text function falls back to the built-in texts.
    return ctx_.Text ? ctx_.Text(key) : BuiltInTexts::Text(key);
}

bool DDEUpdateThread::RunPass() {
    // exchange clears the flag as it reads it. Two requests made before one pass give one reset,
    // and a request made during the reset is kept for the next pass.
    if (ResetRequested.exchange(false))
        DailyReset();
    bool took = false;
    for (int i = 0; i < ctx_.Provider.Count(); ++i) {
        TQuikTable* table = ctx_.Provider.GetTable(i);
        int count = 0;
        // Only one item is taken per table per pass, so a busy table cannot starve the others. An
        // empty queue posts length 0.
        std::unique_ptr<TIncomingItem> item = table->Queue.TakeFirst(count);
        TableIndex = i;
        QueueLength = item ? count : 0;
        if (!item) {
            PostQueueStatus();
            continue;
        }
        took = true;
        ProcessItem(*table, *item);
        PostQueueStatus();
    }
    return took;
}

void DDEUpdateThread::Execute() {
    // With every queue empty, a pass waits at most this long for a source to wake it.
    constexpr std::uint32_t IdleWaitMs = 60000;
    kalvoris::Event& wake = ctx_.Locks.DDEUpdateEvent;
    while (CheckGate()) {
        // The event is reset before the pass. An item pushed during a pass that took nothing sets
        // the event again, so the wait that follows returns at once instead of missing the item.
        wake.Reset();
        if (!RunPass())
            WaitForEvent(wake, IdleWaitMs);
    }
}

} // namespace kalvoris
