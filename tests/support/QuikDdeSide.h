#pragma once

#include "core/marketdata/DDEUpdateThread.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TDdeExcel.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"

#include <memory>
#include <mutex>
#include <string>

class TradeInstrument;
class TradingStructure;

namespace kalvoris {
class MainWindowServices;
}

namespace kalvoris::test {

// The main program's QUIK side for tests and benchmarks that run the simulated terminal: the DDE
// server the terminal pokes its tables into, the five QUIK tables with their handlers, and the
// market-data thread that applies the queued blocks to the legs and to a series set of its own
// (the spread groups, every quote its own point). The main window's start-up replaces it.
class QuikDdeSide {
public:
    QuikDdeSide(TradingStructure& structure, SharedLocks& locks, MainWindowServices& services);
    ~QuikDdeSide();
    QuikDdeSide(const QuikDdeSide&) = delete;
    QuikDdeSide& operator=(const QuikDdeSide&) = delete;

    // Registers the DDE server and starts the market-data thread; false (with error) when the
    // server cannot be registered.
    bool Start(std::string& error);
    // Ends the server and the thread. Also done at destruction.
    void Stop();

    TQuikDDEProvider& Provider() { return provider_; }
    QuikTableHandlers& Handlers() { return handlers_; }
    DDEUpdateThread& Thread() { return *thread_; }
    // The spread series and the point axis; read them under SeriesLock.
    TTimeSeriesSet& Series() { return series_; }
    // The Orders table's cells, as the position dispatch reads them under DDETablesLock.
    const DynTable& Orders() const { return provider_.GetTable(qtOrders)->Table; }
    kalvoris::ProjectSettings& Settings() { return settings_; }

private:
    SharedLocks& locks_;
    kalvoris::ProjectSettings settings_;
    TTimeSeriesSet series_;
    TSerieFunctionSet functions_;
    TQuikDDEProvider provider_;
    QuikTableHandlers handlers_;
    std::shared_ptr<DDEUpdateThread> thread_;
    std::mutex handlersMutex_;
    std::unique_ptr<TDdeExcel> server_;
};

// Appends a QUIK leg with the code and lot size to the structure: short for side < 0, else long.
TradeInstrument* AddQuikLeg(TradingStructure& structure, const std::string& code, int side,
                            int lotSize = 1);

} // namespace kalvoris::test
