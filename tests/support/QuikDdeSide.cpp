/*
 * Builds a QUIK market-data side. The constructor gives its own series set spread groups and a
 * zero time frame, creates the QUIK tables in the provider, makes the market-data thread over them
 * and binds the handlers. Start registers the DDE server, installs its poke and data handlers and
 * resumes the thread. Stop, also run by the destructor, drops the server first, then ends the
 * thread if it was started.
 */
#include "support/QuikDdeSide.h"

#include "support/SeriesTestKit.h"

#include "core/structure/TradingStructure.h"

#include <stdexcept>

namespace kalvoris::test {

QuikDdeSide::QuikDdeSide(TradingStructure& structure, SharedLocks& locks,
                         MainWindowServices& services)
    : locks_(locks), handlers_(structure, locks, series_, settings_) {
    AddSpreadGroups(series_);
    series_.TimeFrame = 0;
    CreateQuikTables(provider_);
    // Start resumes the thread; Stop checks Started, so a side whose Start failed or was never
    // called is not terminated.
    thread_ = WorkerThread::Create<DDEUpdateThread>(DDEUpdateContext{
        .Structure = structure,
        .Series = series_,
        .Functions = functions_,
        .Provider = provider_,
        .Locks = locks,
        .Settings = settings_,
        .Services = services,
        .Text = {},
        .Dispatcher = nullptr,
    });
    // Binding comes last because the handlers need both the filled provider and the thread.
    handlers_.Bind(provider_, *thread_);
}

QuikDdeSide::~QuikDdeSide() {
    Stop();
}

bool QuikDdeSide::Start(std::string& error) {
    try {
        // The handlers run on the server's own thread, so the terminal never waits for the
        // test's main thread; they only queue the block and wake the market-data thread. The
        // lock orders their setting below before their first run.
        server_ = std::make_unique<TDdeExcel>(settings_.DdeServiceName,
                                              [this](std::function<void()> call) {
                                                  // Every call the server makes runs under
                                                  // handlersMutex_, so the handlers assigned below are
                                                  // complete before any of them runs.
                                                  std::lock_guard<std::mutex> lock(handlersMutex_);
                                                  call();
                                              });
    } catch (const std::exception& e) {
        // On a registration failure server_ stays empty and the thread is never resumed.
        error = e.what();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(handlersMutex_);
        server_->OnPoke = [this](const std::string& topic, TPokeAction& action,
                                 TIncomingQueue*& queue) {
            TQuikTable* table = provider_.FindTable(topic);
            // A poke for an unknown topic is rejected with no queue; a known topic's block goes to
            // that table's queue.
            action = table ? paAccept : paReject;
            queue = table ? &table->Queue : nullptr;
        };
        // The data handler only signals the event; the market-data thread applies the queued
        // blocks.
        server_->OnData = [this](const std::string&) { locks_.DDEUpdateEvent.Set(); };
    }
    thread_->Resume();
    return true;
}

void QuikDdeSide::Stop() {
    server_.reset();
    // Stop can run twice (explicitly and from the destructor); after the first join, Started
    // guards the second.
    if (thread_->Started()) {
        thread_->Terminate();
        thread_->WaitFor();
    }
}

TradeInstrument* AddQuikLeg(TradingStructure& structure, const std::string& code, int side,
                            int lotSize) {
    auto* leg = new TradeInstrument;
    leg->SecCode = code;
    leg->SpredSide = side;
    leg->LotSize = lotSize;
    structure.Instruments.Append(leg);
    (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
    return leg;
}

} // namespace kalvoris::test
