#pragma once

#include "platform/dde/DdeTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kalvoris {

class Clock;
class DDEUpdateThread;
class DynTable;
class MainFormTexts;
class MainThreadDispatcher;
class MainWindowServices;
class MTUpdateThread;
class PositionDispatch;
class QuikResetCheck;
class QuikTableHandlers;
class SaxoUpdateThread;
class ScriptThread;
class SpreadPointWriter;
class StructureScriptMarket;
class TCInterp;
class TerminalConnections;
class TIncomingQueue;
class TLocalizator;
class TQuikDDEProvider;
class TSerieFunctionSet;
class TTimeSeriesSet;
class TVariantList;
class TradeInstrument;
class TradingStructure;
struct ProjectObjects;
struct ProjectSettings;
struct SharedLocks;
struct TerminalFlags;
template <class Leg> class BasicSystemTester;
using TSystemTester = BasicSystemTester<TradeInstrument>;

namespace exchange {
template <typename Table> class ExchangeLoader;
struct GorrickExports;
struct OstrixExports;
struct VenlowExports;
using GorrickLibrary = ExchangeLoader<GorrickExports>;
using OstrixLibrary = ExchangeLoader<OstrixExports>;
using VenlowLibrary = ExchangeLoader<VenlowExports>;
} // namespace exchange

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
//
// Its objects are declared here only by name, so that a change to one of their headers
// recompiles the files that use that object, not every file that holds the engine.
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
        // The local time of day (a fraction of a day) for the daily reset check; null: the
        // system's.
        std::function<double()> TimeOfDay{};
        // Where the order threads send their synchronised calls; null: the program's main
        // dispatcher.
        MainThreadDispatcher* Dispatcher = nullptr;
    };

    Engine(MainWindowServices& services, Options options);
    explicit Engine(MainWindowServices& services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The start-up up to the opening of a project: the exchange libraries with the available
    // terminals, the four worker threads (suspended), the indicator prototypes, the spread
    // series, the script's built-ins and the connections.
    void Start();
    // The start-up after the project was opened (its DDE service name counts): the five QUIK
    // tables with their handlers, the order side over them, the DDE server and the daily reset
    // timer. False, with the server's message, when the server cannot be registered; the timer
    // is then not started.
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
    TLocalizator& Localizator();
    TradingStructure& Structure();
    ProjectSettings& Settings();
    MainFormTexts& Texts();
    TSerieFunctionSet& Prototypes();
    TSerieFunctionSet& ChartFunctions();
    TTimeSeriesSet& Series();
    TCInterp& Interpreter();
    TVariantList& GlobalVariables();
    TSystemTester& Tester();
    SharedLocks& Locks();
    TerminalFlags& Flags();
    // The script's view of the structure; its trade commands are bound by the order side.
    StructureScriptMarket& Market();
    // The one order side: the trading panel's buttons and the script's trade commands go
    // through it, and a closed terminal ends what its legs waited for. Null until StartQuik
    // has made the QUIK tables.
    PositionDispatch* Orders();
    // What opening, reading and saving a project work on.
    ProjectObjects Project();

    exchange::GorrickLibrary& Gorrick();
    exchange::OstrixLibrary& Ostrix();
    exchange::VenlowLibrary& Venlow();

    // Null before Start.
    DDEUpdateThread* MarketData();
    ScriptThread* Script();
    MTUpdateThread* MTUpdate();
    SaxoUpdateThread* SaxoUpdate();

    TerminalConnections& Connections();
    TQuikDDEProvider& QuikProvider();
    QuikTableHandlers& QuikHandlers();
    // The writer of the spread series' points, shared by the market-data thread and the QUIK
    // table handlers.
    SpreadPointWriter& SpreadPoints();
    // The Orders table's cells, read under DDETablesLock; valid after StartQuik.
    const DynTable& QuikOrders() const;
    // The queue of the table that drives the history (Params or Changes by the project's
    // QuikHistorySource); null before StartQuik. Called under QuotesLock.
    TIncomingQueue* HistoryQueue();
    QuikResetCheck& ResetCheck();

private:
    struct Objects;

    std::string Text(const std::string& key) const;
    std::string PathOf(const char* file) const;
    template <class Library> void Load(Library& library);
    void AddSpreadSeries();
    void MakeOrders();
    void FreeQueuedQuikData();

    MainWindowServices& services_;
    Options options_;
    std::unique_ptr<Objects> o_;
    bool started_ = false;
    bool shutDown_ = false;
};

} // namespace kalvoris
