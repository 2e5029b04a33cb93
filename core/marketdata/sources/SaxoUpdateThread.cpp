/*
 * Drains Venlow's quote records into the history queue. It then sleeps on the library's wake-up or
 * on SaxoUpdateEvent for up to WaitMs, and repeats until terminated. After a wait it suspends
 * itself when neither connection is up.
 */
#include "core/marketdata/sources/SaxoUpdateThread.h"

#include "core/marketdata/ExchangeQuoteItem.h"
#include "core/marketdata/HistoryQueueAppender.h"

namespace kalvoris {

void SaxoUpdateThread::Execute() {
    while (!Terminated()) {
        // Reset before the drain, so a set that lands during the drain still ends the next wait at
        // once.
        context_.Locks->SaxoUpdateEvent.Reset();
        {
            HistoryQueueAppender queue(context_);
            kalvoris::exchange::QuoteEntry entry{};
            // Reads until the library returns anything but 1, so one pass empties all that is
            // queued.
            while (getData_ != nullptr && getData_(context_.Structure->SystemID, &entry) == 1)
                queue.Push(MakeExchangeQuoteItem(ikSaxoQuote, entry));
        }
        // Asleep until a writer adds a quote: no CPU goes to looking at an empty queue.
        if (waitData_ != nullptr && wakeData_ != nullptr) {
            const int system = context_.Structure->SystemID;
            WaitForEventOrWake(
                context_.Locks->SaxoUpdateEvent, WaitMs,
                [this, system](uint32_t ms) { return waitData_(system, static_cast<int>(ms)); },
                [this, system] { wakeData_(system); }, EventLookMs);
        } else {
            WaitForEvent(context_.Locks->SaxoUpdateEvent, WaitMs);
        }
        if (Terminated())
            break;
        if (saxoConnected_.load() == 0 && integralConnected_.load() == 0)
            Suspend();
    }
}

} // namespace kalvoris
