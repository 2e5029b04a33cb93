#include "support/QuikDdeSide.h"

#include <stdexcept>

namespace kalvoris::test {

QuikDdeSide::QuikDdeSide(TradingStructure& structure, SharedLocks& locks,
                         MainWindowServices& services)
    : locks_(locks), handlers_(structure, locks, services) {
    CreateQuikTables(provider_);
    handlers_.Bind(provider_);
}

QuikDdeSide::~QuikDdeSide() {
    Stop();
}

bool QuikDdeSide::Start(std::string& error) {
    try {
        // No executor: the poke handler only queues the block, which is safe on the server's
        // thread, so the terminal never waits for the test's main thread.
        server_ = std::make_unique<TDdeExcel>();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    server_->OnPoke = [this](const std::string& topic, TPokeAction& action,
                             TIncomingQueue*& queue) {
        TQuikTable* table = provider_.FindTable(topic);
        action = table ? paAccept : paReject;
        queue = table ? &table->Queue : nullptr;
    };
    server_->OnData = [this](const std::string&) { locks_.DDEUpdateEvent.Set(); };
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void QuikDdeSide::Stop() {
    stop_ = true;
    locks_.DDEUpdateEvent.WakeWaiters();
    if (thread_.joinable()) {
        thread_.join();
    }
    server_.reset();
}

void QuikDdeSide::Loop() {
    while (!stop_) {
        locks_.DDEUpdateEvent.Reset();
        bool took = false;
        // One block of each table per pass, in table order.
        for (int i = 0; i < provider_.Count(); ++i) {
            TQuikTable* table = provider_.GetTable(i);
            int count = 0;
            auto item = table->Queue.TakeFirst(count);
            if (!item) {
                continue;
            }
            took = true;
            if (table->ProcessBlock(*item, locks_.DDETablesLock)) {
                ++applied_;
            } else {
                ++dropped_;
            }
        }
        if (!took) {
            locks_.DDEUpdateEvent.WaitFor(60000, &stop_);
        }
    }
}

} // namespace kalvoris::test
