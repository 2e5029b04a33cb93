#pragma once

#include "core/execution/PositionDispatch.h"
#include "core/marketdata/DDEUpdateThread.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/marketdata/quik/TDdeExcel.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "core/marketdata/sources/MTUpdateThread.h"
#include "core/marketdata/sources/SaxoUpdateThread.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "engine/QuikResetCheck.h"
#include "engine/TerminalConnections.h"
#include "exchange/Gorrick.h"
#include "exchange/Ostrix.h"
#include "exchange/Venlow.h"
#include "project/MainFormTexts.h"
#include "project/ProjectObjects.h"
#include "project/TLocalizator.h"
#include "script/BuiltinFunctionTable.h"
#include "script/ScriptTester.h"
#include "script/ScriptThread.h"
#include "script/StructureScriptMarket.h"
#include "script/TCInterp.h"
#include "script/TSystemTester.h"
#include "script/TVariantList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kalvoris {

class Clock;
class MainThreadDispatcher;
class MainWindowServices;

// The headless program: the objects the main window owns for the whole program, the steps of the
// start-up and the shut-down that need no window, and the terminal connections. The main window
// (or a test) drives it from the main thread and adds only windows.
//
//   Engine engine(services, options);  // locks and events
//   engine.Start();                    // libraries, threads, indicators, spread series, script
//   ... the project is opened ...
//   engine.StartQuik(error);           // QUIK tables, order side, DDE server, reset timer
//   ...
//   engine.ShutDown();                 // also done at destruction
class Engine {
public:
    struct Options {
        // Where the exchange libraries and the bridge programs are; empty: the program's folder.
        std::string ProgramFolder;
        // The window the exchange libraries post their messages to.
        std::int32_t Window = 0;
        // The current text of a message key; null: the main window's text table.
        std::function<std::string(const std::string& key)> Text{};
        // Runs the DDE clients' callbacks; null: on the main thread, through the services'
        // RunOnMainThread.
        dde::DdeExecutor DdeClientExecutor{};
        // Held while a callback runs, when the executor runs them off the main thread.
        std::mutex* DdeCallbackLock = nullptr;
        // Paces the daily reset check; null: the current clock.
        Clock* ResetClock = nullptr;
        // The local time of day for the daily reset check; null: the system's.
        QuikResetCheck::TimeOfDay TimeOfDay{};
        // Where the order threads send their synchronised calls; null: the program's main
        // dispatcher.
        MainThreadDispatcher* Dispatcher = nullptr;
    };

    Engine(MainWindowServices& services, Options options);
    explicit Engine(MainWindowServices& services) : Engine(services, Options{}) {}
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The start-up up to the opening of a project: the exchange libraries with the available
    // terminals, the four worker threads (suspended), the indicator prototypes, the spread
    // series, the script's built-ins and the connections.
    void Start();
    // The start-up after the project was opened (its DDE service name counts): the five QUIK
    // tables with their handlers, the order side over them, the DDE server and the daily reset
    // timer. False, with the
    // server's message, when the server cannot be registered; the timer is then not started.
    bool StartQuik(std::string& error);
    // The QUIK tables with their handlers and the order side over them (after Start, which it
    // runs when it has not run). StartQuik begins with it; alone it gives the order side
    // without the DDE server.
    void StartOrders();
    // Every terminal disconnected, the timer and the DDE server stopped, the worker threads ended
    // and joined, the queued QUIK data freed. Runs once; also at destruction.
    void ShutDown();

    MainWindowServices& Services() { return services_; }
    // The language files of the program's folder.
    TLocalizator& Localizator() { return localizator_; }
    TradingStructure& Structure() { return structure_; }
    ProjectSettings& Settings() { return settings_; }
    MainFormTexts& Texts() { return texts_; }
    TSerieFunctionSet& Prototypes() { return prototypes_; }
    TSerieFunctionSet& ChartFunctions() { return chartFunctions_; }
    TTimeSeriesSet& Series() { return series_; }
    TCInterp& Interpreter() { return interpreter_; }
    TVariantList& GlobalVariables() { return globals_; }
    TSystemTester& Tester() { return tester_; }
    SharedLocks& Locks() { return locks_; }
    TerminalFlags& Flags() { return flags_; }
    // The script's view of the structure; its trade commands are bound by the order side.
    StructureScriptMarket& Market() { return market_; }
    // The one order side: the trading panel's buttons and the script's trade commands go
    // through it, and a closed terminal ends what its legs waited for. Null until StartQuik
    // has made the QUIK tables.
    PositionDispatch* Orders() { return orders_.get(); }
    // What opening, reading and saving a project work on.
    ProjectObjects Project() {
        return {structure_,  settings_, series_, chartFunctions_,
                prototypes_, globals_,  texts_,  services_};
    }

    exchange::GorrickLibrary& Gorrick() { return gorrick_; }
    exchange::OstrixLibrary& Ostrix() { return ostrix_; }
    exchange::VenlowLibrary& Venlow() { return venlow_; }

    // Null before Start.
    DDEUpdateThread* MarketData() { return marketData_.get(); }
    ScriptThread* Script() { return script_.get(); }
    MTUpdateThread* MTUpdate() { return mtUpdate_.get(); }
    SaxoUpdateThread* SaxoUpdate() { return saxoUpdate_.get(); }

    TerminalConnections& Connections() { return connections_; }
    TQuikDDEProvider& QuikProvider() { return quikProvider_; }
    QuikTableHandlers& QuikHandlers() { return quikHandlers_; }
    // The Orders table's cells, read under DDETablesLock; valid after StartQuik.
    const DynTable& QuikOrders() const;
    // The queue of the table that drives the history (Params or Changes by the project's
    // QuikHistorySource); null before StartQuik. Called under QuotesLock.
    TIncomingQueue* HistoryQueue();
    QuikResetCheck& ResetCheck() { return resetCheck_; }

private:
    std::string Text(const std::string& key) const;
    std::string PathOf(const char* file) const;
    template <class Library> void Load(Library& library);
    void AddSpreadSeries();
    void MakeOrders();
    void FreeQueuedQuikData();

    MainWindowServices& services_;
    Options options_;

    // The program-wide objects.
    TLocalizator localizator_;
    TradingStructure structure_;
    ProjectSettings settings_;
    TSerieFunctionSet prototypes_;
    TSerieFunctionSet chartFunctions_;
    TTimeSeriesSet series_;
    TCInterp interpreter_;
    TVariantList globals_;
    TSystemTester tester_;
    BoundScriptTester<TradeInstrument> boundTester_{tester_};
    StructureScriptMarket market_{structure_};
    TerminalFlags flags_;
    MainFormTexts texts_;

    // The shared state of the main window, in the order it is created.
    SharedLocks locks_;
    exchange::GorrickLibrary gorrick_;
    exchange::OstrixLibrary ostrix_;
    exchange::VenlowLibrary venlow_;
    std::shared_ptr<DDEUpdateThread> marketData_;
    std::shared_ptr<ScriptThread> script_;
    std::shared_ptr<MTUpdateThread> mtUpdate_;
    std::shared_ptr<SaxoUpdateThread> saxoUpdate_;
    BuiltinFunctionTable builtins_{};
    TQuikDDEProvider quikProvider_;
    QuikTableHandlers quikHandlers_{structure_, locks_, series_, settings_};
    // Read by the pollers' history queue look-up.
    std::atomic<bool> quikTablesCreated_{false};
    // Orders the setting of the server's handlers before their first run on its thread.
    std::mutex serverHandlersMutex_;
    std::unique_ptr<TDdeExcel> ddeServer_;
    TerminalConnections connections_;
    QuikResetCheck resetCheck_;
    std::shared_ptr<QuikResetTimer> resetTimer_;
    // Last: gone first, once the connections no longer report to it.
    std::unique_ptr<PositionDispatch> orders_;
    bool started_ = false;
    bool shutDown_ = false;
};

} // namespace kalvoris
