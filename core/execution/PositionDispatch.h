#pragma once

#include "core/execution/OrderEntryPoints.h"
#include "core/execution/SignalTexts.h"

#include <atomic>
#include <functional>

class DynTable;
class TradeInstrument;
class TradingStructure;

namespace kalvoris {
class CriticalSection;
class MainThreadDispatcher;
class MainWindowServices;
} // namespace kalvoris

// The position dispatch: turns a target spread position into one SignalRealisationThread per leg
// that must trade, and takes their reports on the main thread.
class PositionDispatch {
public:
    struct Context {
        TradingStructure* Structure = nullptr;
        kalvoris::MainWindowServices* Services = nullptr;
        kalvoris::CriticalSection* SignalLock = nullptr;
        kalvoris::CriticalSection* DDETablesLock = nullptr;
        // The cells of the QUIK Orders table, read under DDETablesLock.
        const DynTable* OrdersTable = nullptr;
        OrderEntryPoints Entries;
        // True while the script thread runs (is not suspended).
        std::function<bool()> ScriptRunning;
        // Where the threads send their synchronised calls; null: the program's main dispatcher.
        kalvoris::MainThreadDispatcher* Dispatcher = nullptr;
        SignalTexts Texts;
    };

    explicit PositionDispatch(Context context);

    // Main thread. The caller has set SignalBusy to 1.
    void SetSpreadPosition(int target);
    void RealiseSpreadPosition(int target);
    void RealiseLeadingPosition(TradeInstrument* leg, int target);
    // nothingToDo: the leg was already at its target (a signal leg then still lets the others
    // follow).
    void ReportSignalResult(int result, TradeInstrument* leg, double filled,
                            bool nothingToDo = false);

    const Context& Ctx() const { return context_; }

    std::atomic<unsigned char> SignalBusy{0};
    int SignalThreadCount = 0; // under SignalLock
    std::atomic<int> QuikSystem{-1};
    std::atomic<int> QuikTerminal{-1};

    static constexpr unsigned ConfirmationTimeout = 60000;
    static constexpr unsigned QuikReplyTimeout = 60000;
    static constexpr unsigned MTReplyTimeout = 60000;

private:
    int Bound(int target) const;
    void StartThread(TradeInstrument* leg, double wanted);
    std::string LegName(const TradeInstrument* leg) const;
    void Log(const std::string& text, const TradeInstrument* leg);

    Context context_;
};
