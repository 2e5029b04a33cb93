#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "core/marketdata/WindowRefreshQueue.h"
#include "exchange/ExchangeRecords.h"
#include "platform/thread/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kalvoris {

// Reads Ostrix for the positions and quotes of the legs of the MetaTrader family: positions go
// to the legs, quotes are queued for the market-data thread. Woken by the library's wake-up
// when a writer adds a record, by MTUpdateEvent, or every 60000 ms; after a pass that finds none of
// the family connected it suspends itself until a connect command resumes it. It never waits for
// the main thread: the trading panel's refresh after new positions is posted, joined with any still
// queued.
class MTUpdateThread : public kalvoris::WorkerThread {
public:
    using GetDataEntry = int (*)(int system, kalvoris::exchange::QuoteEntry* out);
    using GetPositionEntry = int (*)(int system, kalvoris::exchange::PositionEntry* out);
    using WaitDataEntry = int (*)(int system, int timeoutMs);
    using WakeDataEntry = int (*)(int system);

    static constexpr uint32_t WaitMs = 60000;
    // While it sleeps on the library's wake-up, how often it looks at MTUpdateEvent, which the
    // window message of a writer that knows no wake-up sets.
    static constexpr uint32_t EventLookMs = 10;

    // metaTraderFamilyConnected is written by the main thread only.
    MTUpdateThread(QuoteSourceContext context, GetDataEntry getData, GetPositionEntry getPosition,
                   const std::atomic<uint8_t>& metaTraderFamilyConnected,
                   kalvoris::MainThreadDispatcher* dispatcher = nullptr)
        : WorkerThread(dispatcher), context_(std::move(context)), getData_(getData),
          getPosition_(getPosition), familyConnected_(metaTraderFamilyConnected) {
        if (context_.Services != nullptr)
            refresh_ = std::make_unique<WindowRefreshQueue>(
                *context_.Services,
                [this](std::function<void()> call) { return Queue(std::move(call)); });
    }

    // Sets the position of the leg (symbol, key as account), rounded to hundredths of a lot
    // with halves away from zero, as its Position and FilledVolume, under MTUpdateLock. Dropped
    // while MTUpdatePaused is set (the main thread reconfigures), for an empty symbol and for no
    // such leg. False when dropped.
    // The current text of a message key, looked up on the main thread; null: the built-in text.
    // Set before the thread is resumed.
    void SetText(std::function<std::string(const std::string& key)> text) {
        text_ = std::move(text);
    }

    // A position that is not a finite number of lots, or more lots than hundredths can count, is
    // refused with a log line.
    bool SetMTPosition(int key, const std::string& symbol, double position);

    // The library's wake-up (WaitData, WakeData): with both, the thread sleeps until a writer
    // wakes it rather than until the window message is passed on. Set before the first Resume.
    void SetWakeUp(WaitDataEntry waitData, WakeDataEntry wakeData) {
        waitData_ = waitData;
        wakeData_ = wakeData;
    }

protected:
    void Execute() override;

private:
    void RefusePosition(int key, const std::string& symbol, double position);

    QuoteSourceContext context_;
    std::function<std::string(const std::string& key)> text_;
    GetDataEntry getData_;
    GetPositionEntry getPosition_;
    WaitDataEntry waitData_ = nullptr;
    WakeDataEntry wakeData_ = nullptr;
    const std::atomic<uint8_t>& familyConnected_;
    std::unique_ptr<WindowRefreshQueue> refresh_; // null without services
};

} // namespace kalvoris
