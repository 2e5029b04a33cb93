#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "exchange/ExchangeRecords.h"
#include "platform/thread/WorkerThread.h"

#include <atomic>
#include <cstdint>

namespace kalvoris {

// Reads Venlow for the quotes of the SaxoTrader and Integral legs and queues them for the
// market-data thread; woken by the library's wake-up when a writer adds a quote, by
// SaxoUpdateEvent, or every 60000 ms. After a pass that finds neither
// connection up it suspends itself until a connect command resumes it.
class SaxoUpdateThread : public kalvoris::WorkerThread {
public:
    using GetDataEntry = int (*)(int system, kalvoris::exchange::QuoteEntry* out);
    using WaitDataEntry = int (*)(int system, int timeoutMs);
    using WakeDataEntry = int (*)(int system);

    static constexpr uint32_t WaitMs = 60000;
    // While it sleeps on the library's wake-up, how often it looks at SaxoUpdateEvent, which the
    // window message of a writer that knows no wake-up sets.
    static constexpr uint32_t EventLookMs = 10;

    // saxoConnected and integralConnected are written by the main thread only.
    SaxoUpdateThread(QuoteSourceContext context, GetDataEntry getData,
                     const std::atomic<uint8_t>& saxoConnected,
                     const std::atomic<uint8_t>& integralConnected,
                     kalvoris::MainThreadDispatcher* dispatcher = nullptr)
        : WorkerThread(dispatcher), context_(std::move(context)), getData_(getData),
          saxoConnected_(saxoConnected), integralConnected_(integralConnected) {}

    // The library's wake-up (WaitData, WakeData): with both, the thread sleeps until a writer
    // wakes it rather than until the window message is passed on. Set before the first Resume.
    void SetWakeUp(WaitDataEntry waitData, WakeDataEntry wakeData) {
        waitData_ = waitData;
        wakeData_ = wakeData;
    }

protected:
    void Execute() override;

private:
    QuoteSourceContext context_;
    GetDataEntry getData_;
    WaitDataEntry waitData_ = nullptr;
    WakeDataEntry wakeData_ = nullptr;
    const std::atomic<uint8_t>& saxoConnected_;
    const std::atomic<uint8_t>& integralConnected_;
};

} // namespace kalvoris
