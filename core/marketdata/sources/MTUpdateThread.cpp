#include "core/marketdata/sources/MTUpdateThread.h"

#include "core/marketdata/ExchangeQuoteItem.h"
#include "core/marketdata/HistoryQueueAppender.h"
#include "core/services/BuiltInTexts.h"
#include "platform/text/NumberText.h"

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
    // Beyond this its hundredths are no longer whole numbers in a double, and every order
    // counted from it would be another volume than the one meant.
    constexpr double kMaxLots = 9007199254740992.0 / 100;
    if (!std::isfinite(position) || std::fabs(position) > kMaxLots) {
        RefusePosition(key, symbol, position);
        return false;
    }
    const double lots = RoundHundredths(position);
    leg->Lock();
    leg->Position = lots;
    leg->FilledVolume = lots;
    ++leg->PositionRecords;
    leg->Unlock();
    return true;
}

void MTUpdateThread::RefusePosition(int key, const std::string& symbol, double position) {
    kalvoris::MainWindowServices* services = context_.Services;
    if (services == nullptr)
        return;
    const std::string rest = " " + std::to_string(key) + ":" + symbol + ", " + FloatToStr(position);
    // Queued, never waited for: the record is refused whether the window takes the line or not.
    // The text is looked up on the main thread, in the language of the moment.
    Queue([services, textOf = text_, rest] {
        const char* key = "RS_MT4_Position_Refused";
        services->AddLogLine((textOf ? textOf(key) : BuiltInTexts::Text(key)) + rest);
    });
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
