#pragma once

#include "core/marketdata/DdeQuote.h"
#include "core/marketdata/QuoteEntryCopy.h"
#include "platform/thread/WorkerThread.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kalvoris {

struct TIncomingItem;
class TQuikDDEProvider;
class TQuikTable;
class TSerieFunctionSet;
class TTimeSeriesSet;
class TradeInstrument;
class TradingStructure;

class MainThreadDispatcher;
class MainWindowServices;
struct ProjectSettings;
struct SharedLocks;

// What the market-data thread works on; every object must outlive the thread.
struct DDEUpdateContext {
    TradingStructure& Structure;
    TTimeSeriesSet& Series;       // the spread series and the point axis
    TSerieFunctionSet& Functions; // the indicators on the chart
    TQuikDDEProvider& Provider;   // the queues it serves, in table order
    kalvoris::SharedLocks& Locks;
    kalvoris::ProjectSettings& Settings; // session, chart window, chart refresh mode
    kalvoris::MainWindowServices& Services;
    // The current text of a message key (the main window's text table); null: the built-in text.
    std::function<std::string(const std::string& key)> Text;
    // Where the synchronised calls go; null: the program's main dispatcher.
    kalvoris::MainThreadDispatcher* Dispatcher = nullptr;
};

// The one consumer of market data. Sources push TIncomingItem records into the queues of the
// QUIK tables and set DDEUpdateEvent; each pass takes at most one item from every queue, turns
// QUIK blocks into table updates and every other quote into a leg quote, a spread quote and a
// point of the spread series. Create it with WorkerThread::Create (it starts suspended).
class DDEUpdateThread : public kalvoris::WorkerThread {
public:
    explicit DDEUpdateThread(DDEUpdateContext context);

    // Handed to SyncLog; written and read on this thread only.
    std::string Message;
    // The table whose queue was served last, and how many items that queue held then.
    std::atomic<int> TableIndex{0};
    std::atomic<int> QueueLength{0};
    // HHMMSS of the arrival of the last quote processed; 0 until the first one.
    std::atomic<int> LastQuoteTime{0};
    // Set with DDEUpdateEvent by the daily QUIK reset timer.
    std::atomic<bool> ResetRequested{false};
    // Whether the last point candidate checked against the trading session lay inside it.
    std::atomic<bool> InSession{false};

    // The daily reset timer's request: the next pass clears the QUIK tables (wakes the thread).
    void RequestReset();
    // Starts or resumes the thread when it is not running, and ends its wait: what a source does
    // after it has pushed an item into a table's queue.
    void Wake();

    // Synchronised calls: the log line Message, the queue length of TableIndex, the time of the
    // last quote (when there is one), the trading panel.
    void SyncLog();
    void SyncQueueStatus();
    void SyncQuoteTime();
    void SyncTradePanel();

    // A quote of the Ostrix or Venlow library for the leg of its symbol and key.
    void ProcessMTQuote(const QuoteEntryCopy& quote, const TIncomingItem& item);
    void ProcessSaxoQuote(const QuoteEntryCopy& quote, const TIncomingItem& item);
    // A quote of a QuoteSpeed or CQG DDE client for its leg; stamped with the arrival time.
    void ProcessQuoteSpeedQuote(const DdeQuote& quote, const TIncomingItem& item);
    void ProcessCQGQuote(const DdeQuote& quote, const TIncomingItem& item);

    // Appends a point of the spread (and of every collecting leg's history quote) or overwrites
    // the last bar, recomputes the indicators and the bar-change counters; with moveWindow, moves
    // the chart's first point when the chart is full. The caller holds SeriesLock.
    void AppendSpreadPoint(bool moveWindow, double offer, double bid, double time, int date);
    // The chart window step of AppendSpreadPoint alone, for a caller that appends many points
    // without moving it. The caller holds SeriesLock.
    void MoveChartWindow();

    // Whether a time (HHMMSS.mmm) lies in the trading session: the open time counts, the close
    // time does not.
    bool InsideSession(double time) const;
    // The point filter of a quote: false for a point earlier than the last one; otherwise the
    // session test, which also sets InSession. With no point yet every point passes and InSession
    // stays as it is. The caller holds SeriesLock.
    bool AcceptPoint(int date, double time);

    // Asks for a chart refresh when the chart follows new data and the served queue has just been
    // emptied.
    void RefreshChartIfDrained();

    // One pass of the loop: the daily reset when requested, then at most one item from every
    // queue. True when an item was taken.
    bool RunPass();

protected:
    void Execute() override;

private:
    struct PointQuote;
    template <class FindQuote> void ProcessQuote(const TIncomingItem& item, FindQuote&& find);
    void ProcessLibraryQuote(const QuoteEntryCopy& quote, const TIncomingItem& item);
    void ProcessDdeQuote(const DdeQuote& quote, const TIncomingItem& item);
    void ProcessItem(TQuikTable& table, const TIncomingItem& item);
    void DailyReset();
    std::string Text(const std::string& key) const;

    DDEUpdateContext ctx_;
    // What the status bar shows now, so an unchanged value costs no call to the main thread:
    // the queue length per table (-1 before the first) and the last quote time.
    std::vector<int> shownQueueLength_;
    int shownQuoteTime_ = 0;
};

} // namespace kalvoris
