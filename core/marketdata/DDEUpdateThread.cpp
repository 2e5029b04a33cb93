#include "core/marketdata/DDEUpdateThread.h"

#include "core/base/DateCodes.h"
#include "core/base/NumberText.h"
#include "core/marketdata/TIncomingItem.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "core/marketdata/quik/TQuikTable.h"
#include "core/series/BarTime.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/BuiltInTexts.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace kalvoris {

namespace {

// Writes value at index, first filling a series that fell behind the axis with missing values.
void SetAt(DynArray<double>& data, int index, double value) {
    if (index < 0)
        return;
    if (data.Count <= index) {
        int from = data.Count;
        data.SetCount(index + 1);
        data.FillRange(MissingValue, from, index);
    }
    data.Items[index] = value;
}

} // namespace

struct DDEUpdateThread::PointQuote {
    TradeInstrument* Leg = nullptr;
    double Offer = 0.0;
    double Bid = 0.0;
    int Date = 0;
    double Time = 0.0;
};

DDEUpdateThread::DDEUpdateThread(DDEUpdateContext context)
    : WorkerThread(context.Dispatcher), ctx_(std::move(context)) {}

void DDEUpdateThread::RequestReset() {
    ResetRequested = true;
    Wake();
}

void DDEUpdateThread::Wake() {
    if (Suspended())
        Resume();
    ctx_.Locks.DDEUpdateEvent.Set();
}

void DDEUpdateThread::SyncLog() {
    std::string message = Message;
    kalvoris::MainWindowServices& services = ctx_.Services;
    Synchronize([&] { services.AddLogLine(message); });
}

void DDEUpdateThread::SyncQueueStatus() {
    int table = TableIndex, length = QueueLength;
    if (table < 0)
        return;
    if (static_cast<size_t>(table) >= shownQueueLength_.size())
        shownQueueLength_.resize(table + 1, -1);
    if (shownQueueLength_[table] == length)
        return;
    shownQueueLength_[table] = length;
    kalvoris::MainWindowServices& services = ctx_.Services;
    Synchronize([&] { services.ShowQueueLength(table, length); });
}

void DDEUpdateThread::SyncQuoteTime() {
    int code = LastQuoteTime;
    if (code == 0 || code == shownQuoteTime_)
        return;
    shownQuoteTime_ = code;
    kalvoris::MainWindowServices& services = ctx_.Services;
    Synchronize([&] { services.ShowLastQuoteTime(code); });
}

void DDEUpdateThread::SyncTradePanel() {
    kalvoris::MainWindowServices& services = ctx_.Services;
    Synchronize([&] { services.UpdateTradePanel(); });
}

void DDEUpdateThread::AppendSpreadPoint(bool moveWindow, double offer, double bid, double time,
                                        int date) {
    TTimeSeriesSet& set = ctx_.Series;
    TTimeSerie* bidSerie = set.BidSerie();
    TTimeSerie* offerSerie = set.OfferSerie();
    if (!bidSerie || !offerSerie)
        return;
    const int count = set.Dates.Count;
    bool newBar = true;
    if (set.TimeFrame > 0 && count > 0)
        newBar = CompareBarTime(set.TimeFrame, set.Times.Items[count - 1],
                                static_cast<int>(set.Dates.Items[count - 1]), time, date) == 1;
    int index = count - 1;
    if (newBar) {
        double barDate = date, barTime = time;
        if (set.TimeFrame > 0) {
            int d = 0, t = 0;
            AlignToBar(set.TimeFrame, date, time, d, t);
            barDate = d;
            barTime = t;
        }
        set.Dates.Push(barDate);
        set.Times.Push(barTime);
        index = count;
    }
    SetAt(bidSerie->Data, index, bid);
    SetAt(offerSerie->Data, index, offer);
    const auto& legs = ctx_.Structure.Instruments;
    for (int i = 0; i < legs.Count; ++i) {
        const TradeInstrument* leg = legs.Items[i];
        if (!leg || leg->CollectData != 1 || !leg->Series || leg->Series->Series.Count < 2)
            continue;
        SetAt(leg->Series->Series.Items[0]->Data, index, leg->HistBid);
        SetAt(leg->Series->Series.Items[1]->Data, index, leg->HistOffer);
    }
    if (newBar)
        ctx_.Functions.CalculateRange(index, false);
    else
        ctx_.Functions.CalculateLast();

    const int points = set.Dates.Count;
    if (points < 2) {
        set.SetBarChanges(1);
    } else {
        set.CountBarChanges(static_cast<int>(set.Dates.Items[points - 2]),
                            static_cast<int>(set.Times.Items[points - 2]), date,
                            static_cast<int>(time));
    }
    if (moveWindow)
        MoveChartWindow();
}

void DDEUpdateThread::MoveChartWindow() {
    TTimeSeriesSet& set = ctx_.Series;
    const int points = set.Dates.Count;
    const kalvoris::ProjectSettings& settings = ctx_.Settings;
    if (settings.MaxPointsCount < points - set.FirstChartIndex)
        set.FirstChartIndex =
            std::max(0, points + settings.DeletedPointsCount - settings.MaxPointsCount);
}

bool DDEUpdateThread::InsideSession(double time) const {
    return ctx_.Settings.SessionOpenTime <= time && time < ctx_.Settings.SessionCloseTime;
}

bool DDEUpdateThread::AcceptPoint(int date, double time) {
    const TTimeSeriesSet& set = ctx_.Series;
    const int count = set.Dates.Count;
    if (count == 0)
        return true;
    const double lastDate = set.Dates.Items[count - 1], lastTime = set.Times.Items[count - 1];
    if (date < lastDate || (date == lastDate && time < lastTime))
        return false;
    const bool inside = InsideSession(time);
    InSession = inside;
    return inside;
}

void DDEUpdateThread::RefreshChartIfDrained() {
    if (ctx_.Settings.ChartUpdateMode != 0 || QueueLength > 1)
        return;
    // Posted, as the window message was: the thread does not wait for the chart.
    kalvoris::MainWindowServices& services = ctx_.Services;
    services.RunOnMainThread([&services] { services.RefreshChart(); }, false);
}

template <class FindQuote>
void DDEUpdateThread::ProcessQuote(const TIncomingItem& item, FindQuote&& find) {
    kalvoris::SharedLocks& locks = ctx_.Locks;
    TradingStructure& structure = ctx_.Structure;
    bool notify = true, valid = false, accepted = false;
    bool ran = kalvoris::RunUnlessPaused(locks.DDETablesLock, locks.DDETablesPaused, [&] {
        std::lock_guard<kalvoris::CriticalSection> series(locks.SeriesLock);
        // Looked up here: the legs cannot change while DDETablesLock is held.
        const PointQuote quote = find();
        if (!quote.Leg)
            return;
        LastQuoteTime = MakeTimeCode(item.Hour, item.Min, item.Sec);
        // The leg and the spread always take the quote, whatever its time: orders are priced
        // from them. Only the series point and the script's wake-up keep to the session and to
        // the order of the points.
        TradeInstrument& leg = *quote.Leg;
        leg.Lock();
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
        valid = structure.ComputeSpreadPrices(bidTotal, offerTotal) != 0;
        structure.Lock();
        structure.SpreadBid = valid ? bidTotal : MissingValue;
        structure.SpreadOffer = valid ? offerTotal : MissingValue;
        structure.Unlock();
        accepted = AcceptPoint(quote.Date, quote.Time);
        if (!accepted)
            return;
        double histBid = 0.0, histOffer = 0.0;
        if (structure.ComputeHistorySpreadPrices(histBid, histOffer) != 0)
            AppendSpreadPoint(true, histOffer, histBid, quote.Time, quote.Date);
    });
    if (!ran)
        return;
    // Window work only after the locks are released.
    if (notify) {
        if (accepted && InSession && valid)
            locks.WakeScriptForQuote();
        SyncTradePanel();
        RefreshChartIfDrained();
    }
    SyncQuoteTime();
}

namespace {

void ArrivalCodes(const TIncomingItem& item, int& date, double& time) {
    date = MakeDateCode(item.Day, item.Month, item.Year);
    time = MakeTimeCodeMs(item.Hour, item.Min, item.Sec, item.MSec);
}

void ShiftZone(const TradeInstrument& leg, int& date, double& time) {
    if (leg.TimeZoneShift != 0)
        ShiftCodesHours(leg.TimeZoneShift, date, time);
}

} // namespace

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

void DDEUpdateThread::DailyReset() {
    TradingStructure& structure = ctx_.Structure;
    {
        std::lock_guard<kalvoris::CriticalSection> tables(ctx_.Locks.DDETablesLock);
        TQuikTable* orders = ctx_.Provider.FindTable(std::string("[") + QuikBookName + "]Orders");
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
        for (int i = 0; i < ctx_.Provider.Count(); ++i)
            ctx_.Provider.GetTable(i)->Clear();
        structure.Lock();
        structure.UpdateBalance();
        structure.Unlock();
    }
    Message = Text("RS_Quik_Reset_Notification");
    SyncLog();
}

std::string DDEUpdateThread::Text(const std::string& key) const {
    return ctx_.Text ? ctx_.Text(key) : BuiltInTexts::Text(key);
}

bool DDEUpdateThread::RunPass() {
    if (ResetRequested.exchange(false))
        DailyReset();
    bool took = false;
    for (int i = 0; i < ctx_.Provider.Count(); ++i) {
        TQuikTable* table = ctx_.Provider.GetTable(i);
        int count = 0;
        std::unique_ptr<TIncomingItem> item = table->Queue.TakeFirst(count);
        TableIndex = i;
        QueueLength = item ? count : 0;
        if (!item) {
            SyncQueueStatus();
            continue;
        }
        took = true;
        // The status bar hears of the queue after the item has been applied, so the wait for the
        // main thread does not stand between a block and the script's wake-up.
        ProcessItem(*table, *item);
        SyncQueueStatus();
    }
    return took;
}

void DDEUpdateThread::Execute() {
    // With every queue empty, a pass waits at most this long for a source to wake it.
    constexpr std::uint32_t IdleWaitMs = 60000;
    kalvoris::Event& wake = ctx_.Locks.DDEUpdateEvent;
    while (CheckGate()) {
        wake.Reset();
        if (!RunPass())
            WaitForEvent(wake, IdleWaitMs);
    }
}

} // namespace kalvoris
