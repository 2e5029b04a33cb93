#include "engine/Engine.h"

#include "core/marketdata/quik/QuikTables.h"
#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TEMASerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TMeanPriceSerieFunction.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "platform/ipc/ChildProgram.h"
#include "platform/text/DateTime.h"
#include "platform/thread/Clock.h"
#include "project/MainFormTexts.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptTradeCommands.h"

#include <cmath>
#include <stdexcept>

namespace kalvoris {

namespace {

double LocalTimeOfDay() {
    const TDateTime now = Now();
    return now - std::floor(now);
}

QuikResetCheck::TimeOfDay TimeOfDayOr(QuikResetCheck::TimeOfDay given) {
    return given ? std::move(given) : QuikResetCheck::TimeOfDay(LocalTimeOfDay);
}

Engine::Options WithProgramFolder(Engine::Options options) {
    if (options.ProgramFolder.empty())
        options.ProgramFolder = ipc::ChildProgram::ProgramFolder();
    return options;
}

} // namespace

Engine::Engine(MainWindowServices& services, Options options)
    : services_(services), options_(WithProgramFolder(std::move(options))),
      localizator_(options_.ProgramFolder),
      connections_(TerminalConnections::Parts{
          .Structure = &structure_,
          .Settings = &settings_,
          .Locks = &locks_,
          .Services = &services_,
          .Flags = &flags_,
          .Gorrick = &gorrick_,
          .Ostrix = &ostrix_,
          .Venlow = &venlow_,
          .MarketData = nullptr,
          .MTUpdate = nullptr,
          .SaxoUpdate = nullptr,
          .QuoteSources = {&locks_, [this] { return HistoryQueue(); }, &structure_, &services_},
          .DdeExecutor = options_.DdeClientExecutor
                             ? options_.DdeClientExecutor
                             : dde::DdeExecutor([&services](std::function<void()> call) {
                                   services.RunOnMainThread(std::move(call), false);
                               }),
          .DdeCallbackLock = options_.DdeCallbackLock,
          .Text = [this](const std::string& key) { return Text(key); },
          .ProgramFolder = options_.ProgramFolder,
          .Window = options_.Window,
      }),
      resetCheck_([this] { marketData_->RequestReset(); }, TimeOfDayOr(options_.TimeOfDay)) {
    localizator_.OnFileKept = [this](const std::string& path) {
        services_.AddLogLine(Text("RS_Language_File_Kept") + " " + path);
    };
}

Engine::~Engine() {
    ShutDown();
}

std::string Engine::Text(const std::string& key) const {
    return options_.Text ? options_.Text(key) : texts_.Text(key);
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
    started_ = true;

    Load(gorrick_);
    Load(ostrix_);
    if (ostrix_.isLoaded()) {
        for (TerminalKind kind : {TerminalKind::Rithmic, TerminalKind::DxFeed, TerminalKind::Lmax})
            flags_.Available[static_cast<std::size_t>(kind)] = connections_.BridgeFound(kind);
    }
    Load(venlow_);
    if (venlow_.isLoaded()) {
        for (TerminalKind kind : {TerminalKind::SaxoTrader, TerminalKind::Integral})
            flags_.Available[static_cast<std::size_t>(kind)] = connections_.BridgeFound(kind);
    }
    flags_.Available[static_cast<std::size_t>(TerminalKind::Cqg)] = 1;

    const QuoteSourceContext sources{&locks_, [this] { return HistoryQueue(); }, &structure_,
                                     &services_};
    marketData_ = WorkerThread::Create<DDEUpdateThread>(DDEUpdateContext{
        .Structure = structure_,
        .Series = series_,
        .Functions = chartFunctions_,
        .Provider = quikProvider_,
        .Locks = locks_,
        .Settings = settings_,
        .Services = services_,
        .Text = [this](const std::string& key) { return Text(key); },
        .Dispatcher = nullptr,
    });
    ScriptThread::Parts parts;
    parts.Locks = &locks_;
    parts.Interp = &interpreter_;
    parts.Tester = &boundTester_;
    parts.Services = &services_;
    parts.Series = &series_;
    parts.Globals = &globals_;
    parts.Market = &market_;
    parts.FileFolder = options_.ProgramFolder;
    script_ = WorkerThread::Create<ScriptThread>(parts);
    mtUpdate_ = WorkerThread::Create<MTUpdateThread>(sources, ostrix_.GetData, ostrix_.GetPosition,
                                                     flags_.MetaTraderFamilyConnected);
    saxoUpdate_ = WorkerThread::Create<SaxoUpdateThread>(sources, venlow_.GetData,
                                                         flags_.Of(TerminalKind::SaxoTrader),
                                                         flags_.Of(TerminalKind::Integral));
    connections_.SetThreads(marketData_.get(), mtUpdate_.get(), saxoUpdate_.get());

    prototypes_.Append(new TMeanPriceSerieFunction());
    prototypes_.Append(new TMASerieFunction());
    prototypes_.Append(new TEMASerieFunction());
    prototypes_.Append(new TBBandSerieFunction());

    AddSpreadSeries();

    FillBuiltinFunctionTable(builtins_, script_.get());
    interpreter_.BuiltinTable = builtins_.data();
    interpreter_.ErrorCallback = &ScriptThread::LiveScriptErrorHandler;
    interpreter_.ErrorData = script_.get();
    interpreter_.AddGlobal("null", Variant::null());

    tester_.Series = &series_;
}

void Engine::AddSpreadSeries() {
    for (const char* name : {"Bid", "Offer"}) {
        auto* group = new TMultiTimeSerie(&series_);
        group->Name = name;
        group->Series.Append(new TTimeSerie(name));
        series_.Groups.Append(group);
    }
}

void Engine::StartOrders() {
    if (!started_) {
        Start();
    }
    if (quikTablesCreated_) {
        return;
    }
    const int first = CreateQuikTables(quikProvider_);
    quikHandlers_.Bind(quikProvider_, *marketData_, first);
    quikTablesCreated_ = true;
    MakeOrders();
}

bool Engine::StartQuik(std::string& error) {
    if (!started_) {
        Start();
    }
    if (ddeServer_) {
        return true;
    }
    // The tables exist before the server can take a poke for them.
    StartOrders();
    try {
        // The handlers only queue a block and wake the market-data thread, so they run on the
        // server's own thread and the quote path never waits for the main thread.
        ddeServer_ = std::make_unique<TDdeExcel>(
            settings_.DdeServiceName, [this](std::function<void()> call) {
                std::lock_guard<std::mutex> lock(serverHandlersMutex_);
                call();
            });
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(serverHandlersMutex_);
        ddeServer_->OnPoke = [this](const std::string& topic, TPokeAction& action,
                                    TIncomingQueue*& queue) {
            TQuikTable* table = quikProvider_.FindTable(topic);
            action = table != nullptr ? paAccept : paReject;
            queue = table != nullptr ? &table->Queue : nullptr;
        };
        ddeServer_->OnData = [this](const std::string&) { marketData_->Wake(); };
    }
    resetCheck_.Start();
    resetTimer_ = WorkerThread::Create<QuikResetTimer>(
        options_.ResetClock != nullptr ? *options_.ResetClock : Clock::Current(),
        [this] { resetCheck_.Tick(settings_.QuikResetTime); });
    resetTimer_->Resume();
    return true;
}

void Engine::MakeOrders() {
    PositionDispatch::Context context;
    context.Structure = &structure_;
    context.Services = &services_;
    context.SignalLock = &locks_.SignalLock;
    context.DDETablesLock = &locks_.DDETablesLock;
    context.OrdersTable = &QuikOrders();
    context.Entries.GorrickSetCommand = gorrick_.SetCommand;
    context.Entries.GorrickGetReply = gorrick_.GetReply;
    context.Entries.GorrickVoidCommand = gorrick_.VoidCommand;
    context.Entries.OstrixSetCommand = ostrix_.SetCommand;
    context.Entries.OstrixGetReply = ostrix_.GetReply;
    context.ScriptRunning = [this] { return script_ != nullptr && !script_->Suspended(); };
    context.Dispatcher = options_.Dispatcher;
    context.Texts = SignalTexts([this](const std::string& key) { return Text(key); });
    orders_ = std::make_unique<PositionDispatch>(std::move(context));
    // The script's buy, sell and close take the same road as the panel's buttons.
    BindScriptTradeCommands(market_, *orders_);
    // Whatever closes a terminal ends what its legs waited for.
    PositionDispatch* orders = orders_.get();
    connections_.SetClosedHandler([orders](TerminalKind kind) {
        if (kind == TerminalKind::Quik)
            orders->QuikConnectionClosed();
        else if (kind == TerminalKind::MetaTrader)
            orders->MetaTraderConnectionClosed();
    });
}

const DynTable& Engine::QuikOrders() const {
    const TQuikTable* table = quikProvider_.GetTable(qtOrders);
    if (table == nullptr) {
        throw std::logic_error("the QUIK tables do not exist before StartQuik");
    }
    return table->Table;
}

TIncomingQueue* Engine::HistoryQueue() {
    if (!quikTablesCreated_) {
        return nullptr;
    }
    return &quikProvider_
                .GetTable(structure_.QuikHistorySource == HistoryFromParams ? qtParams : qtChanges)
                ->Queue;
}

void Engine::FreeQueuedQuikData() {
    for (int i = 0; i < quikProvider_.Count(); ++i) {
        quikProvider_.GetTable(i)->Queue.Clear();
    }
}

void Engine::ShutDown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    connections_.DisconnectAll();
    if (resetTimer_) {
        resetTimer_->Stop();
    }
    // No poke may reach a queue or wake a thread once they are gone.
    ddeServer_.reset();
    for (WorkerThread* thread : std::initializer_list<WorkerThread*>{
             saxoUpdate_.get(), mtUpdate_.get(), script_.get(), marketData_.get()}) {
        if (thread != nullptr) {
            thread->Terminate();
        }
    }
    for (WorkerThread* thread : std::initializer_list<WorkerThread*>{
             saxoUpdate_.get(), mtUpdate_.get(), script_.get(), marketData_.get()}) {
        if (thread != nullptr) {
            thread->WaitFor();
        }
    }
    FreeQueuedQuikData();
}

} // namespace kalvoris
