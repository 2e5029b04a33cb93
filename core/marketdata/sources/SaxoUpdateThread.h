#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "exchange/ExchangeRecords.h"
#include "platform/thread/WorkerThread.h"

#include <atomic>
#include <cstdint>

namespace kalvoris {

// Polls Venlow for the quotes of the SaxoTrader and Integral legs and queues them for the
// market-data thread; woken by SaxoUpdateEvent or every 60000 ms. After a pass that finds neither
// connection up it suspends itself until a connect command resumes it.
class SaxoUpdateThread : public kalvoris::WorkerThread {
public:
    using GetDataEntry = int (*)(int system, kalvoris::exchange::QuoteEntry* out);

    static constexpr uint32_t WaitMs = 60000;

    // saxoConnected and integralConnected are written by the main thread only.
    SaxoUpdateThread(QuoteSourceContext context, GetDataEntry getData,
                     const std::atomic<uint8_t>& saxoConnected,
                     const std::atomic<uint8_t>& integralConnected,
                     kalvoris::MainThreadDispatcher* dispatcher = nullptr)
        : WorkerThread(dispatcher), context_(std::move(context)), getData_(getData),
          saxoConnected_(saxoConnected), integralConnected_(integralConnected) {}

protected:
    void Execute() override;

private:
    QuoteSourceContext context_;
    GetDataEntry getData_;
    const std::atomic<uint8_t>& saxoConnected_;
    const std::atomic<uint8_t>& integralConnected_;
};

} // namespace kalvoris
