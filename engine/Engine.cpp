/*
 * Owns the program's objects in one Objects block and wires them together in stages. Start loads
 * the exchange libraries, marks which terminals are available and creates the worker threads and
 * script bindings. StartOrders creates the QUIK tables and the order dispatch, and StartQuik then
 * starts the DDE server and the daily reset timer. Each stage runs at most once and starts the
 * earlier one if it has not run. ShutDown undoes them: it disconnects the terminals, stops the
 * timer and server, terminates and waits for the threads, then frees the queued table data.
 * Accessors return the objects; MarketData, Script, MTUpdate and SaxoUpdate are null before Start,
 * and Orders before StartOrders.
 */
#include "engine/Engine.h"

#include "core/execution/PositionDispatch.h"
#include "core/marketdata/DDEUpdateThread.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TDdeExcel.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "core/marketdata/sources/MTUpdateThread.h"
#include "core/marketdata/sources/SaxoUpdateThread.h"
#include "core/series/SpreadPointWriter.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TEMASerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TMeanPriceSerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TerminalKinds.h"
#include "core/structure/TradingStructure.h"
#include "engine/QuikResetCheck.h"
#include "engine/TerminalConnections.h"
#include "exchange/Gorrick.h"
#include "exchange/Ostrix.h"
#include "exchange/Venlow.h"
#include "platform/ipc/ChildProgram.h"
#include "platform/ipc/IdReservation.h"
#include "platform/text/DateTime.h"
#include "platform/thread/Clock.h"
#include "project/files/ProjectObjects.h"
#include "project/localization/MainFormTexts.h"
#include "project/localization/TLocalizator.h"
#include "script/BuiltinFunctionTable.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptTester.h"
#include "script/ScriptThread.h"
#include "script/ScriptTradeCommands.h"
#include "script/StructureScriptMarket.h"
#include "script/TCInterp.h"
#include "script/TSystemTester.h"
#include "script/TVariantList.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

namespace kalvoris {

namespace {

double LocalTimeOfDay() {
    // The fractional part of Now(), so midnight gives 0 and noon 0.5.
    const TDateTime now = Now();
    return now - std::floor(now);
}

QuikResetCheck::TimeOfDay TimeOfDayOr(QuikResetCheck::TimeOfDay given) {
    // An empty function given in the options falls back to the local clock.
    return given ? std::move(given) : QuikResetCheck::TimeOfDay(LocalTimeOfDay);
}

Engine::Options WithProgramFolder(Engine::Options options) {
    // An empty folder is replaced by the running program's own folder.
    if (options.ProgramFolder.empty())
        options.ProgramFolder = ipc::ChildProgram::ProgramFolder();
    return options;
}

// A long path in lines of at most width characters, broken after a '/' where one is near, so
// that a message box shows it whole: it cannot wrap a word.
std::string PathInLines(const std::string& path, std::size_t width = 60) {
    std::string lines;
    std::size_t start = 0;
    while (path.size() - start > width) {
        // The search runs backward from start+width-1, so a line ending just after the slash holds
        // at most width characters. Example: with width 60, a 100-character path with a slash at
        // 40 gives a 41-character line, then the other 59. The test slash > start makes each line
        // advance; a stretch without a slash is cut at width.
        const std::size_t slash = path.rfind('/', start + width - 1);
        const std::size_t end =
            slash != std::string::npos && slash > start ? slash + 1 : start + width;
        lines += path.substr(start, end - start) + "\n";
        start = end;
    }
    return lines + path.substr(start);
}

// The server's failure in the interface language.
std::string DdeStartErrorText(const TDdeExcelError& error, const MainFormTexts& texts) {
    switch (error.kind()) {
    case TDdeExcelError::Kind::Register:
        return texts.Text("RS_DDE_Service_Error") + " '" + error.detail() + "'";
    case TDdeExcelError::Kind::PathTooLong:
        // Nothing the user sees in the program names this folder: the message says which and how
        // to make it shorter.
        return texts.Text("RS_DDE_Init_Error") + "\n" + texts.Text("RS_DDE_Path_Too_Long") + "\n" +
               PathInLines(error.detail()) + "\n" + texts.Text("RS_DDE_Path_Advice");
    default:
        return texts.Text("RS_DDE_Init_Error") + ": " + error.detail();
    }
}

} // namespace

// The engine's objects, in the order they are made.
struct Engine::Objects {
    // Members are built in declaration order, so every pointer handed to connections refers to a
    // member already made. MarketData, MTUpdate and SaxoUpdate start null until SetThreads in
    // Start.
    Objects(Engine& engine, MainWindowServices& services, const Options& options)
        : localizator(options.ProgramFolder),
          connections(TerminalConnections::Parts{
              .Structure = &structure,
              .Settings = &settings,
              .Locks = &locks,
              .Services = &services,
              .Flags = &flags,
              .Gorrick = &gorrick,
              .Ostrix = &ostrix,
              .Venlow = &venlow,
              .MarketData = nullptr,
              .MTUpdate = nullptr,
              .SaxoUpdate = nullptr,
              .QuoteSources = {&locks, [&engine] { return engine.HistoryQueue(); }, &structure,
                               &services},
              .DdeExecutor = options.DdeClientExecutor
                                 ? options.DdeClientExecutor
                                 : dde::DdeExecutor([&services](std::function<void()> call) {
                                       // Without an executor in the options, the DDE client
                                       // callbacks run on the main window's thread.
                                       services.RunOnMainThread(std::move(call), false);
                                   }),
              .DdeCallbackLock = options.DdeCallbackLock,
              .Text = [&engine](const std::string& key) { return engine.Text(key); },
              .ProgramFolder = options.ProgramFolder,
              .Window = options.Window,
          }),
          resetCheck([this] { marketData->RequestReset(); }, TimeOfDayOr(options.TimeOfDay)) {}

    // The program-wide objects.
    TLocalizator localizator;
    TradingStructure structure;
    ProjectSettings settings;
    TSerieFunctionSet prototypes;
    TSerieFunctionSet chartFunctions;
    TTimeSeriesSet series;
    // Built from references to members declared above it, which therefore already exist.
    SpreadPointWriter spreadPoints{series, chartFunctions, structure, settings};
    TCInterp interpreter;
    TVariantList globals;
    TSystemTester tester;
    BoundScriptTester<TradeInstrument> boundTester{tester};
    StructureScriptMarket market{structure};
    TerminalFlags flags;
    MainFormTexts texts;

    // The shared state of the main window, in the order it is created.
    SharedLocks locks;
    exchange::GorrickLibrary gorrick;
    exchange::OstrixLibrary ostrix;
    exchange::VenlowLibrary venlow;
    std::shared_ptr<DDEUpdateThread> marketData;
    std::shared_ptr<ScriptThread> script;
    std::shared_ptr<MTUpdateThread> mtUpdate;
    std::shared_ptr<SaxoUpdateThread> saxoUpdate;
    BuiltinFunctionTable builtins{};
    TQuikDDEProvider quikProvider;
    QuikTableHandlers quikHandlers{structure, locks, series, settings, spreadPoints};
    // Read by the pollers' history queue look-up.
    std::atomic<bool> quikTablesCreated{false};
    // Orders the setting of the server's handlers before their first run on its thread.
    std::mutex serverHandlersMutex;
    std::unique_ptr<TDdeExcel> ddeServer;
    TerminalConnections connections;
    QuikResetCheck resetCheck;
    std::shared_ptr<QuikResetTimer> resetTimer;
    // Last: gone first, once the connections no longer report to it.
    std::unique_ptr<PositionDispatch> orders;
};

Engine::Engine(MainWindowServices& services, Options options)
    : services_(services), options_(WithProgramFolder(std::move(options))),
      o_(std::make_unique<Objects>(*this, services, options_)) {
    // Each language file the localizator keeps goes to the message log with its path.
    o_->localizator.OnFileKept = [this](const std::string& path) {
        services_.AddLogLine(Text("RS_Language_File_Kept") + " " + path);
    };
    // The project file keeps the counter only when it is saved: a run that was killed, or one
    // beside this one, may have used the numbers after it. Gorrick's replies and the terminal
    // tell transactions apart by them alone.
    o_->structure.ReserveTransIDs = [](int from, int count) {
        return ipc::IdReservation("transaction-ids").Reserve(from, count);
    };
}

Engine::Engine(MainWindowServices& services) : Engine(services, Options{}) {}

Engine::~Engine() {
    // ShutDown returns at once on a second call, so an earlier explicit shut-down is not repeated.
    ShutDown();
}

TLocalizator& Engine::Localizator() {
    return o_->localizator;
}
TradingStructure& Engine::Structure() {
    return o_->structure;
}
ProjectSettings& Engine::Settings() {
    return o_->settings;
}
MainFormTexts& Engine::Texts() {
    return o_->texts;
}
TSerieFunctionSet& Engine::Prototypes() {
    return o_->prototypes;
}
TSerieFunctionSet& Engine::ChartFunctions() {
    return o_->chartFunctions;
}
TTimeSeriesSet& Engine::Series() {
    return o_->series;
}
TCInterp& Engine::Interpreter() {
    return o_->interpreter;
}
TVariantList& Engine::GlobalVariables() {
    return o_->globals;
}
TSystemTester& Engine::Tester() {
    return o_->tester;
}
SharedLocks& Engine::Locks() {
    return o_->locks;
}
TerminalFlags& Engine::Flags() {
    return o_->flags;
}
StructureScriptMarket& Engine::Market() {
    return o_->market;
}
PositionDispatch* Engine::Orders() {
    return o_->orders.get();
}
ProjectObjects Engine::Project() {
    return {o_->structure,  o_->settings, o_->series, o_->chartFunctions,
            o_->prototypes, o_->globals,  o_->texts,  services_};
}
exchange::GorrickLibrary& Engine::Gorrick() {
    return o_->gorrick;
}
exchange::OstrixLibrary& Engine::Ostrix() {
    return o_->ostrix;
}
exchange::VenlowLibrary& Engine::Venlow() {
    return o_->venlow;
}
DDEUpdateThread* Engine::MarketData() {
    return o_->marketData.get();
}
ScriptThread* Engine::Script() {
    return o_->script.get();
}
MTUpdateThread* Engine::MTUpdate() {
    return o_->mtUpdate.get();
}
SaxoUpdateThread* Engine::SaxoUpdate() {
    return o_->saxoUpdate.get();
}
TerminalConnections& Engine::Connections() {
    return o_->connections;
}
TQuikDDEProvider& Engine::QuikProvider() {
    return o_->quikProvider;
}
QuikTableHandlers& Engine::QuikHandlers() {
    return o_->quikHandlers;
}

SpreadPointWriter& Engine::SpreadPoints() {
    return o_->spreadPoints;
}
QuikResetCheck& Engine::ResetCheck() {
    return o_->resetCheck;
}

std::string Engine::Text(const std::string& key) const {
    // A Text function in the options replaces the interface texts for every key.
    return options_.Text ? options_.Text(key) : o_->texts.Text(key);
}

std::string Engine::PathOf(const char* file) const {
    return options_.ProgramFolder + "/" + file;
}

template <class Library> void Engine::Load(Library& library) {
    // An entry the library lacks stays null; only the connections that use it report it.
    library.loadAvailable(PathOf(Library::fileName));
}

void Engine::Start() {
    if (started_) {
        return;
    }
    // Set before anything else, so a nested call through StartOrders or StartQuik returns at once.
    started_ = true;

    Load(o_->gorrick);
    Load(o_->ostrix);
    Load(o_->venlow);
    // A kind is available when it is always offered, or when it is offered with a bridge and both
    // its family's library loaded and its bridge was found. Every other kind is marked
    // unavailable.
    for (const TerminalKindInfo& info : TerminalKinds) {
        const TerminalCode kind = info.Code;
        o_->flags.Available[info.Code] =
            info.Offer == TerminalOffer::Always ||
            (info.Offer == TerminalOffer::WithBridge && o_->connections.FamilyLoaded(kind) &&
             o_->connections.BridgeFound(kind));
    }

    // The history queue is looked up on each call and is null until the QUIK tables exist.
    const QuoteSourceContext sources{&o_->locks, [this] { return HistoryQueue(); }, &o_->structure,
                                     &services_};
    o_->marketData = WorkerThread::Create<DDEUpdateThread>(DDEUpdateContext{
        .Structure = o_->structure,
        .Points = o_->spreadPoints,
        .Provider = o_->quikProvider,
        .Locks = o_->locks,
        .Settings = o_->settings,
        .Services = services_,
        .Text = [this](const std::string& key) { return Text(key); },
        .Dispatcher = nullptr,
    });
    ScriptThread::Parts parts;
    parts.Locks = &o_->locks;
    parts.Interp = &o_->interpreter;
    parts.Tester = &o_->boundTester;
    parts.Services = &services_;
    parts.Series = &o_->series;
    parts.Globals = &o_->globals;
    parts.Market = &o_->market;
    parts.FileFolder = options_.ProgramFolder;
    o_->script = WorkerThread::Create<ScriptThread>(parts);
    o_->mtUpdate = WorkerThread::Create<MTUpdateThread>(
        sources, o_->ostrix.GetData, o_->ostrix.GetPosition, o_->flags.MetaTraderFamilyConnected);
    o_->mtUpdate->SetText([this](const std::string& key) { return Text(key); });
    o_->saxoUpdate = WorkerThread::Create<SaxoUpdateThread>(sources, o_->venlow.GetData,
                                                            o_->flags.Of(TerminalSaxoTrader),
                                                            o_->flags.Of(TerminalIntegral));
    // The poller threads wait on the libraries' own wait and wake entries rather than polling on a
    // timer.
    o_->mtUpdate->SetWakeUp(o_->ostrix.WaitData, o_->ostrix.WakeData);
    o_->saxoUpdate->SetWakeUp(o_->venlow.WaitData, o_->venlow.WakeData);
    // The connections were built with null thread pointers; they get the threads here, now that
    // they exist.
    o_->connections.SetThreads(o_->marketData.get(), o_->mtUpdate.get(), o_->saxoUpdate.get());

    o_->prototypes.Append(new TMeanPriceSerieFunction());
    o_->prototypes.Append(new TMASerieFunction());
    o_->prototypes.Append(new TEMASerieFunction());
    o_->prototypes.Append(new TBBandSerieFunction());

    AddSpreadSeries();

    // The table is filled before the interpreter points at its data, and errors from live scripts
    // reach the script thread through ErrorData.
    FillBuiltinFunctionTable(o_->builtins, o_->script.get());
    o_->interpreter.BuiltinTable = o_->builtins.data();
    o_->interpreter.ErrorCallback = &ScriptThread::LiveScriptErrorHandler;
    o_->interpreter.ErrorData = o_->script.get();
    o_->interpreter.AddGlobal("null", Variant::null());

    o_->tester.Series = &o_->series;
}

// Two series groups, Bid and Offer, each holding one series of the same name.
void Engine::AddSpreadSeries() {
    for (const char* name : {"Bid", "Offer"}) {
        auto* group = new TMultiTimeSerie(&o_->series);
        group->Name = name;
        group->Series.Append(new TTimeSerie(name));
        o_->series.Groups.Append(group);
    }
}

void Engine::StartOrders() {
    if (!started_) {
        Start();
    }
    if (o_->quikTablesCreated) {
        return;
    }
    // The handlers are bound before the flag is set, so HistoryQueue returns a queue only once it
    // is served. MakeOrders comes last because the dispatch needs the Orders table.
    const int first = CreateQuikTables(o_->quikProvider);
    o_->quikHandlers.Bind(o_->quikProvider, *o_->marketData, first);
    o_->quikTablesCreated = true;
    MakeOrders();
}

bool Engine::StartQuik(std::string& error) {
    if (!started_) {
        Start();
    }
    // A server that failed to start stays null, so a later call tries again; StartOrders does
    // nothing the second time.
    if (o_->ddeServer) {
        return true;
    }
    // The tables exist before the server can take a poke for them.
    StartOrders();
    {
        // Held from before the server listens until its handlers are set: a terminal waiting
        // for the server pokes at once, and its first export must wait for the handlers rather
        // than be acknowledged and dropped.
        std::lock_guard<std::mutex> lock(o_->serverHandlersMutex);
        try {
            // The handlers only queue a block and wake the market-data thread, so they run on
            // the server's own thread and the quote path never waits for the main thread.
            o_->ddeServer = std::make_unique<TDdeExcel>(
                o_->settings.DdeServiceName, [this](std::function<void()> call) {
                    std::lock_guard<std::mutex> handlers(o_->serverHandlersMutex);
                    call();
                });
        } catch (const TDdeExcelError& e) {
            error = DdeStartErrorText(e, Texts());
            return false;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        o_->ddeServer->OnPoke = [this](const std::string& topic, TPokeAction& action,
                                       TIncomingQueue*& queue) {
            // Pokes are accepted only for topics that name a QUIK table, and their data goes to
            // that table's queue. Any other topic is rejected with no queue.
            TQuikTable* table = o_->quikProvider.FindTable(topic);
            action = table != nullptr ? paAccept : paReject;
            queue = table != nullptr ? &table->Queue : nullptr;
        };
        o_->ddeServer->OnData = [this](const std::string&) { o_->marketData->Wake(); };
    }
    o_->resetCheck.Start();
    // The options may give their own clock. QuikResetTime is read on every tick, so a changed
    // setting applies without a restart.
    o_->resetTimer = WorkerThread::Create<QuikResetTimer>(
        options_.ResetClock != nullptr ? *options_.ResetClock : Clock::Current(),
        [this] { o_->resetCheck.Tick(o_->settings.QuikResetTime); });
    o_->resetTimer->Resume();
    return true;
}

void Engine::MakeOrders() {
    PositionDispatch::Context context;
    context.Structure = &o_->structure;
    context.Services = &services_;
    context.SignalLock = &o_->locks.SignalLock;
    context.DDETablesLock = &o_->locks.DDETablesLock;
    context.OrdersTable = &QuikOrders();
    context.OrdersChanged = &o_->locks.OrdersTableChanged;
    context.Entries.GorrickSetCommand = o_->gorrick.SetCommand;
    context.Entries.GorrickGetReply = o_->gorrick.GetReply;
    context.Entries.GorrickVoidCommand = o_->gorrick.VoidCommand;
    context.Entries.GorrickWaitReply = o_->gorrick.WaitReply;
    context.Entries.OstrixSetCommand = o_->ostrix.SetCommand;
    context.Entries.OstrixGetReply = o_->ostrix.GetReply;
    context.Entries.OstrixWaitReply = o_->ostrix.WaitReply;
    // The dispatch sees the script as running only while its thread exists and is not suspended.
    context.ScriptRunning = [this] { return o_->script != nullptr && !o_->script->Suspended(); };
    context.Dispatcher = options_.Dispatcher;
    context.Texts = SignalTexts([this](const std::string& key) { return Text(key); });
    o_->orders = std::make_unique<PositionDispatch>(std::move(context));
    // The script's buy, sell and close take the same road as the panel's buttons.
    BindScriptTradeCommands(o_->market, *o_->orders);
    // Whatever closes a terminal ends what its legs waited for.
    PositionDispatch* orders = o_->orders.get();
    TerminalConnections& connections = o_->connections;
    // QUIK's transactions go to the system and terminal of the connection open now, and to none
    // while QUIK is not connected.
    auto takeQuikConnection = [orders, &connections] {
        if (connections.Connected(TerminalQuik))
            orders->QuikConnectionOpened(connections.QuikSystem(), connections.QuikTerminal());
    };
    // Run once now for a QUIK connection that is already open, then again each time one opens.
    takeQuikConnection();
    connections.SetOpenedHandler([takeQuikConnection](TerminalCode kind) {
        if (kind == TerminalQuik)
            takeQuikConnection();
    });
    // Only QUIK and MetaTrader closures reach the dispatch; other kinds are ignored here.
    connections.SetClosedHandler([orders](TerminalCode kind) {
        if (kind == TerminalQuik) {
            orders->QuikConnectionClosed();
        } else if (kind == TerminalMetaTrader) {
            orders->MetaTraderConnectionClosed();
        }
    });
}

const DynTable& Engine::QuikOrders() const {
    const TQuikTable* table = o_->quikProvider.GetTable(qtOrders);
    // The Orders table exists only after StartOrders has created the tables.
    if (table == nullptr) {
        throw std::logic_error("the QUIK tables do not exist before StartQuik");
    }
    return table->Table;
}

TIncomingQueue* Engine::HistoryQueue() {
    if (!o_->quikTablesCreated) {
        return nullptr;
    }
    return &o_->quikProvider
                .GetTable(o_->structure.QuikHistorySource == HistoryFromParams ? qtParams
                                                                               : qtChanges)
                ->Queue;
}

void Engine::FreeQueuedQuikData() {
    for (int i = 0; i < o_->quikProvider.Count(); ++i) {
        o_->quikProvider.GetTable(i)->Queue.Clear();
    }
}

void Engine::ShutDown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    // The terminals go first, so no connection feeds the threads or the dispatch while they stop.
    o_->connections.DisconnectAll();
    if (o_->resetTimer) {
        // The timer is stopped before the threads, since its tick can ask the market-data thread
        // for a reset.
        o_->resetTimer->Stop();
    }
    // No poke may reach a queue or wake a thread once they are gone.
    o_->ddeServer.reset();
    for (WorkerThread* thread : std::initializer_list<WorkerThread*>{
             o_->saxoUpdate.get(), o_->mtUpdate.get(), o_->script.get(), o_->marketData.get()}) {
        // Every thread is told to end before any is waited for, so they wind down together rather
        // than one after another.
        if (thread != nullptr) {
            thread->Terminate();
        }
    }
    for (WorkerThread* thread : std::initializer_list<WorkerThread*>{
             o_->saxoUpdate.get(), o_->mtUpdate.get(), o_->script.get(), o_->marketData.get()}) {
        if (thread != nullptr) {
            thread->WaitFor();
        }
    }
    // Freed only after every thread has ended and the server is gone, so no one is still reading
    // or filling the queues.
    FreeQueuedQuikData();
}

} // namespace kalvoris
