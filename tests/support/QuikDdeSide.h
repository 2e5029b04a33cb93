#pragma once

#include "core/QuikTableHandlers.h"
#include "core/QuikTables.h"
#include "core/SharedLocks.h"
#include "core/TDdeExcel.h"
#include "core/TQuikDDEProvider.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class TradingStructure;

namespace kalvoris {
class MainWindowServices;
}

namespace kalvoris::test {

// The main program's QUIK side for tests and benchmarks that run the simulated terminal: the DDE
// server the terminal pokes its tables into, the five QUIK tables with the handlers that give the
// legs their positions and order volumes, and the market-data thread that applies the queued
// blocks. The main window's start-up replaces it.
class QuikDdeSide {
public:
    QuikDdeSide(TradingStructure& structure, SharedLocks& locks, MainWindowServices& services);
    ~QuikDdeSide();
    QuikDdeSide(const QuikDdeSide&) = delete;
    QuikDdeSide& operator=(const QuikDdeSide&) = delete;

    // Registers the DDE server and starts the market-data thread; false (with error) when the
    // server cannot be registered.
    bool Start(std::string& error);
    // Ends the thread and the server. Also done at destruction.
    void Stop();

    TQuikDDEProvider& Provider() { return provider_; }
    QuikTableHandlers& Handlers() { return handlers_; }
    // The Orders table's cells, as the position dispatch reads them under DDETablesLock.
    const DynTable& Orders() const { return provider_.GetTable(qtOrders)->Table; }
    // Blocks applied so far and blocks dropped as malformed.
    std::uint64_t Applied() const { return applied_.load(); }
    std::uint64_t Dropped() const { return dropped_.load(); }

private:
    void Loop();

    SharedLocks& locks_;
    TQuikDDEProvider provider_;
    QuikTableHandlers handlers_;
    std::unique_ptr<TDdeExcel> server_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> applied_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::thread thread_;
};

} // namespace kalvoris::test
