#include "core/marketdata/sources/SaxoUpdateThread.h"

#include "core/marketdata/ExchangeQuoteItem.h"
#include "core/marketdata/HistoryQueueAppender.h"

namespace kalvoris {

void SaxoUpdateThread::Execute() {
    while (!Terminated()) {
        context_.Locks->SaxoUpdateEvent.Reset();
        {
            HistoryQueueAppender queue(context_);
            kalvoris::exchange::QuoteEntry entry{};
            while (getData_ != nullptr && getData_(context_.Structure->SystemID, &entry) == 1)
                queue.Push(MakeExchangeQuoteItem(ikSaxoQuote, entry));
        }
        WaitForEvent(context_.Locks->SaxoUpdateEvent, WaitMs);
        if (Terminated())
            break;
        if (saxoConnected_.load() == 0 && integralConnected_.load() == 0)
            Suspend();
    }
}

} // namespace kalvoris
