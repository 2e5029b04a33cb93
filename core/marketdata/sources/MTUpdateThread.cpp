#include "core/marketdata/sources/MTUpdateThread.h"

#include "core/marketdata/ExchangeQuoteItem.h"
#include "core/marketdata/HistoryQueueAppender.h"

#include <cmath>
#include <mutex>

namespace kalvoris {

namespace {

// Lots to hundredths, halves away from zero; a half that binary cannot hold exactly (0.145 is
// 0.14499...) still counts as a half.
double RoundHundredths(double lots) {
    const double scaled = lots * 100.0;
    const double whole = std::trunc(scaled);
    const double rest = std::fabs(scaled - whole);
    const double away = whole + std::copysign(1.0, scaled);
    return (rest >= 0.5 - 1e-9 ? away : whole) / 100.0;
}

} // namespace

bool MTUpdateThread::SetMTPosition(int key, const std::string& symbol, double position) {
    // Only the main thread writes MTUpdatePaused, and only while it holds MTUpdateLock: a record
    // that comes while it reconfigures is dropped instead of waiting for the lock.
    auto& locks = *context_.Locks;
    if (locks.MTUpdatePaused.load() != 0)
        return false;
    std::lock_guard<kalvoris::CriticalSection> lock(locks.MTUpdateLock);
    if (locks.MTUpdatePaused.load() != 0 || symbol.empty())
        return false;
    TradeInstrument* leg = context_.Structure->FindInstrument(symbol, key);
    if (leg == nullptr)
        return false;
    const double lots = RoundHundredths(position);
    leg->Lock();
    leg->Position = lots;
    leg->FilledVolume = lots;
    ++leg->PositionRecords;
    leg->Unlock();
    return true;
}

void MTUpdateThread::Execute() {
    while (!Terminated()) {
        context_.Locks->MTUpdateEvent.Reset();
        const int system = context_.Structure->SystemID;
        kalvoris::exchange::PositionEntry position{};
        if (getPosition_ != nullptr && getPosition_(system, &position) == 1) {
            do {
                SetMTPosition(position.key, BoundedSymbol(position.symbol), position.position);
            } while (getPosition_(system, &position) == 1);
            context_.Structure->Lock();
            context_.Structure->UpdateBalance();
            context_.Structure->Unlock();
            // The panel reads the positions when the post runs, so it shows the newest.
            if (refresh_)
                refresh_->TradePanel();
        }
        {
            HistoryQueueAppender queue(context_);
            kalvoris::exchange::QuoteEntry entry{};
            while (getData_ != nullptr && getData_(system, &entry) == 1)
                queue.Push(MakeExchangeQuoteItem(ikMTQuote, entry));
        }
        // Asleep until a writer adds a record: no CPU goes to looking at an empty queue.
        if (waitData_ != nullptr && wakeData_ != nullptr) {
            WaitForEventOrWake(
                context_.Locks->MTUpdateEvent, WaitMs,
                [this, system](uint32_t ms) { return waitData_(system, static_cast<int>(ms)); },
                [this, system] { wakeData_(system); }, EventLookMs);
        } else {
            WaitForEvent(context_.Locks->MTUpdateEvent, WaitMs);
        }
        if (Terminated())
            break;
        if (familyConnected_.load() == 0)
            Suspend();
    }
}

} // namespace kalvoris
