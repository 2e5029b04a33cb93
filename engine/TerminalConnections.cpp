/*
 * Connects and disconnects each terminal kind by its family: QUIK through the Gorrick library, the
 * Ostrix and Venlow kinds through per-leg relations in their library, and the DDE kinds through
 * the QuoteSpeed or CQG quote client. Each family's connect and disconnect writes the kind's flag
 * in TerminalFlags, which Connected reads, so a repeated call returns early. Bridge programs start
 * as child programs from the program folder and stay in per-kind slots until the destructor
 * releases them. The closed, opened and disconnect-action handlers let the window and the order
 * side follow each change. OnWindowMessage sends the libraries' posted messages either to the
 * pollers' update events or to the QUIK reply log.
 */
#include "engine/TerminalConnections.h"

#include "core/marketdata/sources/DdeClientCodes.h"
#include "core/marketdata/sources/DdeQuoteCallback.h"
#include "core/services/BuiltInTexts.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "platform/thread/WorkerThread.h"

namespace kalvoris {

namespace {

// MetaTrader's quotes subscription, queued after the symbol's 101.
constexpr int MetaTraderQuotesCommand = 103;

// dxFeed's bridge needs its server, registered first.
struct ServerProgram {
    // Relative to the program folder; PathOf joins it to that folder with a slash.
    const char* file;
    // The server's working folder, which StartProgram also resolves under the program folder.
    const char* folder;
};
constexpr ServerProgram DxFeedServer{"sorrelin/ostrixserv", "sorrelin"};
constexpr const char* DxFeedServerArgument = "/regserver";

// The entries each library's connections call; a library lacking one of them cannot serve them.
bool RequiredBound(const exchange::GorrickLibrary& l) {
    // Each member is a function pointer that stays null when the loader could not bind it, so
    // false means some entry a connect or disconnect calls is absent.
    return l.SetRelation && l.DeleteRelation && l.SetHandle && l.SetCommand && l.GetReply;
}
bool RequiredBound(const exchange::OstrixLibrary& l) {
    return l.SetRelation && l.DeleteRelation && l.SetHandle && l.SetCommand && l.GetReply &&
           l.GetPosition && l.GetData;
}
bool RequiredBound(const exchange::VenlowLibrary& l) {
    return l.SetRelation && l.DeleteRelation && l.SetHandle && l.SetCommand && l.GetReply &&
           l.GetData;
}

void ClearPrices(TradeInstrument& leg) {
    // The four prices are zeroed between Lock and Unlock, so they change together under the leg's
    // own lock.
    leg.Lock();
    leg.Bid = 0;
    leg.Offer = 0;
    leg.HistBid = 0;
    leg.HistOffer = 0;
    leg.Unlock();
}

void ResumeIfSuspended(WorkerThread* thread) {
    // Null threads are skipped because SetThreads may not have supplied them yet; a thread that is
    // not suspended is left as it is.
    if (thread != nullptr && thread->Suspended()) {
        thread->Resume();
    }
}

} // namespace

bool ThroughOstrix(TerminalCode kind) {
    return InfoOf(kind).Family == TerminalFamily::Ostrix;
}

bool ThroughVenlow(TerminalCode kind) {
    return InfoOf(kind).Family == TerminalFamily::Venlow;
}

TerminalConnections::TerminalConnections(Parts parts) : parts_(std::move(parts)) {}

TerminalConnections::~TerminalConnections() {
    // A bridge serves whatever subscriptions remain, also those of another program sharing it.
    for (auto& bridge : bridges_) {
        if (bridge)
            bridge->Release();
    }
    // The dxFeed server is released the same way as the bridges.
    if (ostrixServer_)
        ostrixServer_->Release();
    // Runs that StartProgram moved aside are released too.
    for (auto& run : earlierRuns_)
        run->Release();
}

void TerminalConnections::SetThreads(WorkerThread* marketData, WorkerThread* mtUpdate,
                                     WorkerThread* saxoUpdate) {
    parts_.MarketData = marketData;
    parts_.MTUpdate = mtUpdate;
    parts_.SaxoUpdate = saxoUpdate;
}

std::string TerminalConnections::PathOf(const char* file) const {
    // For example, a ProgramFolder of "bin" and the file "sorrelin/ostrixserv" give
    // "bin/sorrelin/ostrixserv".
    return parts_.ProgramFolder + "/" + file;
}

bool TerminalConnections::BridgeFound(TerminalCode kind) const {
    // A kind whose info has no bridge file is never found.
    const char* file = InfoOf(kind).BridgeFile;
    return file != nullptr && ipc::ChildProgram::Exists(PathOf(file));
}

bool TerminalConnections::FamilyLoaded(TerminalCode kind) const {
    switch (InfoOf(kind).Family) {
    case TerminalFamily::Ostrix:
        return parts_.Ostrix != nullptr && parts_.Ostrix->isLoaded();
    case TerminalFamily::Venlow:
        return parts_.Venlow != nullptr && parts_.Venlow->isLoaded();
    default:
        // Families other than Ostrix and Venlow need no library here, so they count as loaded.
        return true;
    }
}

bool TerminalConnections::Offered(TerminalCode kind) const {
    // Available is indexed by the kind's numeric code, like Connected.
    return parts_.Flags->Available[static_cast<std::size_t>(kind)] != 0 && FamilyLoaded(kind);
}

ipc::ChildProgram& TerminalConnections::Bridge(TerminalCode kind) {
    auto& slot = bridges_[static_cast<std::size_t>(kind)];
    // The slot gets a default-constructed child on first use, so the returned reference never
    // refers to null.
    if (!slot) {
        slot = std::make_unique<ipc::ChildProgram>();
    }
    return *slot;
}

bool TerminalConnections::StartProgram(std::unique_ptr<ipc::ChildProgram>& slot,
                                       const std::string& path,
                                       const std::vector<std::string>& args,
                                       const std::string& folder) {
    // A child that reports running and whose zero-timeout Wait returns -1 is moved to earlierRuns_
    // rather than overwritten, so the destructor still releases it; the emptied slot then gets a
    // fresh child.
    if (slot && slot->Running() && slot->Wait(0) == -1) {
        earlierRuns_.push_back(std::move(slot));
    }
    if (!slot) {
        slot = std::make_unique<ipc::ChildProgram>();
    }
    // An empty folder leaves the working directory empty; any other folder is resolved under the
    // program folder.
    const std::string workingFolder = folder.empty() ? std::string() : PathOf(folder.c_str());
    return slot->Start(path, args, {.workingDirectory = workingFolder, .standardOutput = -1});
}

void TerminalConnections::StartBridge(TerminalCode kind) {
    if (!BridgeFound(kind)) {
        // With no bridge in the folder nothing starts, but the caller goes on connecting.
        return;
    }
    if (kind == TerminalDxFeed) {
        // Without its server the bridge cannot serve: neither is started, the connection is
        // still made.
        if (!ipc::ChildProgram::Exists(PathOf(DxFeedServer.file)))
            return;
        // The server starts first, in its own slot ostrixServer_, and the bridge starts after it.
        StartProgram(ostrixServer_, PathOf(DxFeedServer.file), {DxFeedServerArgument},
                     DxFeedServer.folder);
    }
    const TerminalKindInfo& info = InfoOf(kind);
    std::vector<std::string> args;
    if (kind == TerminalQuik) {
        // This runs after Gorrick's SetRelation in ConnectQuik, so quikTerminal_ is already filled
        // in; terminal 2 and path "C:/Quik" give the argument "2,C:/Quik".
        args.push_back(std::to_string(quikTerminal_) + "," + parts_.Settings->QuikPath);
    }
    StartProgram(bridges_[static_cast<std::size_t>(kind)], PathOf(info.BridgeFile), args,
                 info.BridgeFolder);
}

std::string TerminalConnections::Text(const std::string& key) const {
    // A caller-supplied Text takes the place of the built-in texts for every key.
    return parts_.Text ? parts_.Text(key) : BuiltInTexts::Text(key);
}

void TerminalConnections::Log(const std::string& key) const {
    parts_.Services->AddLogLine(Text(key));
}

std::vector<TradeInstrument*> TerminalConnections::LegsOf(TerminalCode kind) const {
    std::vector<TradeInstrument*> legs;
    // Short legs are collected before long legs; each leg's Terminal byte is compared with the
    // kind's code.
    for (const auto* list : {&parts_.Structure->ShortLegs, &parts_.Structure->LongLegs}) {
        for (TradeInstrument* leg : *list) {
            if (leg->Terminal == static_cast<std::uint8_t>(kind)) {
                legs.push_back(leg);
            }
        }
    }
    return legs;
}

bool TerminalConnections::Connected(TerminalCode kind) const {
    return parts_.Flags->Of(kind) != 0;
}

void TerminalConnections::Connect(TerminalCode kind) {
    if (Connected(kind))
        return;
    switch (InfoOf(kind).Family) {
    case TerminalFamily::Quik:
        ConnectQuik();
        break;
    case TerminalFamily::Ostrix:
    case TerminalFamily::Venlow:
        ConnectLibrary(kind);
        break;
    case TerminalFamily::Dde:
        ConnectDde(kind);
        break;
    }
    // The opened handler runs only when the family's connect actually set the flag, so a failed
    // connect reports nothing.
    if (Connected(kind) && opened_)
        opened_(kind);
}

void TerminalConnections::Disconnect(TerminalCode kind) {
    switch (InfoOf(kind).Family) {
    case TerminalFamily::Quik:
        return DisconnectQuik();
    case TerminalFamily::Ostrix:
    case TerminalFamily::Venlow:
        return DisconnectLibrary(kind);
    case TerminalFamily::Dde:
        return DisconnectDde(kind);
    }
}

void TerminalConnections::SetClosedHandler(std::function<void(TerminalCode)> handler) {
    closed_ = std::move(handler);
}

void TerminalConnections::SetOpenedHandler(std::function<void(TerminalCode)> handler) {
    opened_ = std::move(handler);
}

void TerminalConnections::Closed(TerminalCode kind) {
    if (closed_)
        closed_(kind);
}

void TerminalConnections::SetDisconnectAction(std::function<void(TerminalCode)> action) {
    disconnectAction_ = std::move(action);
}

void TerminalConnections::RunDisconnectAction(TerminalCode kind) {
    // With no action set, the kind goes straight to Disconnect.
    if (disconnectAction_) {
        disconnectAction_(kind);
    } else {
        Disconnect(kind);
    }
}

void TerminalConnections::DisconnectAll() {
    for (TerminalCode kind : DisconnectOrder) {
        RunDisconnectAction(kind);
    }
}

void TerminalConnections::DisconnectAllButQuik() {
    for (TerminalCode kind : DisconnectOrder) {
        // QUIK is skipped, and every other kind still goes through the action in DisconnectOrder.
        if (kind != TerminalQuik) {
            RunDisconnectAction(kind);
        }
    }
}

void TerminalConnections::WakeMarketData() {
    ResumeIfSuspended(parts_.MarketData);
}

void TerminalConnections::ConnectQuik() {
    if (Connected(TerminalQuik)) {
        return;
    }
    exchange::GorrickLibrary& gorrick = *parts_.Gorrick;
    // This is checked before any Gorrick call, since an unbound entry is a null pointer.
    if (!RequiredBound(gorrick)) {
        Log(InfoOf(TerminalQuik).LibraryErrorKey);
        return;
    }
    // SetRelation fills quikTerminal_ through the pointer and returns the system; a negative
    // system ends the connect before the bridge starts or the flag is set.
    quikSystem_ = gorrick.SetRelation(parts_.Settings->QuikPath.c_str(), &quikTerminal_);
    if (quikSystem_ < 0) {
        Log(InfoOf(TerminalQuik).FailureKey);
        return;
    }
    StartBridge(TerminalQuik);
    // The flag is set here, and Connect reads it afterwards to decide whether to run the opened
    // handler.
    parts_.Flags->Of(TerminalQuik) = 1;
    gorrick.SetHandle(quikSystem_, parts_.Window);
    Log(InfoOf(TerminalQuik).ConnectedKey);
}

void TerminalConnections::DisconnectQuik() {
    if (!Connected(TerminalQuik)) {
        return;
    }
    // The flag is cleared first, so Connected is already false when the closed handler runs.
    parts_.Flags->Of(TerminalQuik) = 0;
    // Told while the system still stands, so what it queued is voided in its own queue.
    Closed(TerminalQuik);
    // If the entries are not bound, the relation is left alone, but the flag, the handler and the
    // log line still complete the disconnect.
    if (RequiredBound(*parts_.Gorrick)) {
        // Gorrick tells Ambrel to close when this was its terminal's last system.
        parts_.Gorrick->DeleteRelation(quikSystem_, quikTerminal_);
    }
    Log(InfoOf(TerminalQuik).DisconnectedKey);
}

void TerminalConnections::ConnectLibrary(TerminalCode kind) {
    if (Connected(kind)) {
        return;
    }
    const bool ostrix = ThroughOstrix(kind);
    const TerminalKindInfo& info = InfoOf(kind);
    // The bridge starts before the library check, so it is running even if the connect then stops
    // there.
    StartBridge(kind);
    if (ostrix ? !RequiredBound(*parts_.Ostrix) : !RequiredBound(*parts_.Venlow)) {
        Log(info.LibraryErrorKey);
        return;
    }
    TradingStructure& structure = *parts_.Structure;
    // The project's current id is used for every relation and kept in relatedSystem_ for the
    // disconnect.
    const int system = structure.SystemID;
    const auto legs = LegsOf(kind);
    for (TradeInstrument* leg : legs) {
        const int related =
            ostrix ? parts_.Ostrix->SetRelation(system, leg->Account, leg->SecCode.c_str())
                   : parts_.Venlow->SetRelation(system, leg->Account, leg->SecCode.c_str());
        // A result other than 1 for any leg ends the connect with the kind's flag still unset.
        if (related != 1) {
            Log(info.FailureKey);
            return;
        }
    }
    parts_.Flags->Of(kind) = 1;
    relatedSystem_[static_cast<std::size_t>(kind)] = system;
    if (ostrix) {
        // This is set for any Ostrix kind, so OnMtData then sets the MetaTrader update event.
        parts_.Flags->MetaTraderFamilyConnected = 1;
        parts_.Ostrix->SetHandle(system, parts_.Window);
    } else {
        parts_.Venlow->SetHandle(system, parts_.Window);
    }
    // Each command takes its own NextTransID. A Venlow leg gets one add-symbol command. An Ostrix
    // leg gets add-symbol with five zero reals, and a MetaTrader leg also gets the quotes command.
    for (TradeInstrument* leg : legs) {
        if (!ostrix) {
            parts_.Venlow->SetCommand(system, structure.NextTransID(), leg->Account,
                                      leg->SecCode.c_str(), exchange::MT_COMMAND_ADD_SYMBOL);
            continue;
        }
        parts_.Ostrix->SetCommand(system, structure.NextTransID(), leg->Account,
                                  leg->SecCode.c_str(), exchange::MT_COMMAND_ADD_SYMBOL, 0.0, 0.0,
                                  0.0, 0.0, 0.0);
        if (kind == TerminalMetaTrader) {
            parts_.Ostrix->SetCommand(system, structure.NextTransID(), leg->Account,
                                      leg->SecCode.c_str(), MetaTraderQuotesCommand, 0.0, 0.0, 0.0,
                                      0.0, 0.0);
        }
    }
    WakeMarketData();
    // The market data thread and the family's poller are resumed, and then the family's update
    // event is set, as a data message would set it.
    ResumeIfSuspended(ostrix ? parts_.MTUpdate : parts_.SaxoUpdate);
    (ostrix ? parts_.Locks->MTUpdateEvent : parts_.Locks->SaxoUpdateEvent).Set();
    Log(info.ConnectedKey);
}

void TerminalConnections::DisconnectLibrary(TerminalCode kind) {
    if (!Connected(kind)) {
        return;
    }
    // The flag is cleared before the family scan below, so this kind no longer counts as
    // connected.
    parts_.Flags->Of(kind) = 0;
    const bool ostrix = ThroughOstrix(kind);
    if (ostrix) {
        // MetaTraderFamilyConnected stays 1 while any other Ostrix kind is still connected.
        bool family = false;
        for (const TerminalKindInfo& other : TerminalKinds) {
            family = family || (other.Family == TerminalFamily::Ostrix && Connected(other.Code));
        }
        parts_.Flags->MetaTraderFamilyConnected = family ? 1 : 0;
    }
    if (ostrix ? RequiredBound(*parts_.Ostrix) : RequiredBound(*parts_.Venlow)) {
        // The relations were made under the id of the connect, whatever the project's id is now.
        const int system = relatedSystem_[static_cast<std::size_t>(kind)];
        // The legs are collected again now, so each is matched by the Terminal byte it has at
        // disconnect time.
        for (TradeInstrument* leg : LegsOf(kind)) {
            if (ostrix) {
                parts_.Ostrix->DeleteRelation(system, leg->Account, leg->SecCode.c_str());
            } else {
                parts_.Venlow->DeleteRelation(system, leg->Account, leg->SecCode.c_str());
                // Only Venlow legs have their prices cleared here.
                ClearPrices(*leg);
            }
        }
    }
    Log(InfoOf(kind).DisconnectedKey);
    // The closed handler runs last, after the relations are deleted and the line is logged.
    Closed(kind);
}

DdeQuoteClient& TerminalConnections::DdeClientOf(TerminalCode kind) {
    // CQG has its own client; every other kind that reaches here uses QuoteSpeed.
    if (kind == TerminalCqg) {
        return cqg_;
    }
    return quoteSpeed_;
}

std::unique_lock<std::mutex> TerminalConnections::LockDdeCallbacks(TerminalCode kind) {
    if (parts_.DdeCallbackLock == nullptr) {
        // With no lock given, an empty unique_lock is returned and nothing is held.
        return {};
    }
    std::unique_lock<std::mutex> lock(*parts_.DdeCallbackLock, std::try_to_lock);
    if (lock.owns_lock()) {
        return lock;
    }
    // The try failed because a callback holds the lock, so this client's conversations are
    // cancelled first; the blocking lock below then waits for that callback to let go.
    DdeClientOf(kind).CancelConversations();
    lock.lock();
    return lock;
}

void TerminalConnections::ConnectDde(TerminalCode kind) {
    if (Connected(kind)) {
        return;
    }
    const TerminalKindInfo& info = InfoOf(kind);
    DdeQuoteClient& client = DdeClientOf(kind);
    // The server's end reaches the disconnect action on the main thread, wherever the callbacks
    // run.
    auto disconnect = [this, kind] {
        parts_.Services->RunOnMainThread([this, kind] { RunDisconnectAction(kind); }, false);
    };
    // The lock is held to the end of the function, so the items are added and the client connects
    // while no callback runs.
    auto callbacks = LockDdeCallbacks(kind);
    for (TradeInstrument* leg : LegsOf(kind)) {
        // Each leg is registered with its bid item, its ask item, its code and its own pointer.
        client.AddItem(leg->BidDDEItem.c_str(), leg->AskDDEItem.c_str(), leg->SecCode.c_str(), leg);
    }
    const int result = client.Connect(DdeQuoteCallback(parts_.QuoteSources, client, disconnect),
                                      parts_.DdeExecutor);
    // Some item handles failing still counts as connected.
    if (result != DdeConnected && result != DdeItemHandleFailed) {
        // Nothing stays open or listed, so the next connect starts afresh.
        client.Disconnect();
        // The item list is emptied, so the next connect adds the current legs again.
        client.Items.SetCount(0);
        Log(info.FailureKey);
        return;
    }
    parts_.Flags->Of(kind) = 1;
    Log(info.ConnectedKey);
    // A failed advise still leaves the kind connected and the market data thread resumed; only the
    // library error is logged.
    const bool advised = client.StartAdvise();
    WakeMarketData();
    if (!advised) {
        Log(info.LibraryErrorKey);
    }
}

void TerminalConnections::DisconnectDde(TerminalCode kind) {
    if (!Connected(kind)) {
        return;
    }
    // The lock is taken before StopAdvise, so no callback runs while the client shuts down and its
    // items are cleared.
    auto callbacks = LockDdeCallbacks(kind);
    DdeQuoteClient& client = DdeClientOf(kind);
    client.StopAdvise();
    client.Disconnect();
    // The items are emptied so a later connect registers the current legs from scratch.
    client.Items.SetCount(0);
    for (TradeInstrument* leg : LegsOf(kind)) {
        // After the lock, each of the kind's legs has its prices zeroed before the flag is
        // cleared.
        ClearPrices(*leg);
    }
    parts_.Flags->Of(kind) = 0;
    Log(InfoOf(kind).DisconnectedKey);
}

void TerminalConnections::OnMtData() {
    if (parts_.Flags->MetaTraderFamilyConnected != 0) {
        parts_.Locks->MTUpdateEvent.Set();
    }
}

void TerminalConnections::OnSaxoData() {
    for (const TerminalKindInfo& kind : TerminalKinds) {
        // The event is set at most once, however many Venlow kinds are connected.
        if (kind.Family == TerminalFamily::Venlow && Connected(kind.Code)) {
            parts_.Locks->SaxoUpdateEvent.Set();
            return;
        }
    }
}

void TerminalConnections::OnQuikReply() {
    if (!Connected(TerminalQuik)) {
        return;
    }
    exchange::TransReplyEntry reply{};
    // Command id 0: Ambrel's broadcasts; transaction replies are taken by their senders.
    while (parts_.Gorrick->GetReply(quikSystem_, 0, &reply) == 1) {
        const char* text = nullptr;
        // Only error replies and connection-status replies carry text to log; other statuses are
        // drained without a log line.
        switch (reply.status) {
        case exchange::QUIK_REPLY_CONNECT_ERROR:
        case exchange::QUIK_REPLY_TRANSACTION_ERROR:
            text = reply.errorMessage;
            break;
        case exchange::QUIK_REPLY_CONNECTION_STATUS:
            text = reply.message;
            break;
        default:
            break;
        }
        // Null or empty texts are skipped.
        if (text != nullptr && *text != '\0') {
            parts_.Services->AddLogLine(text);
        }
        // The entry is zeroed before the next call, so a shorter reply keeps no bytes from the one
        // before.
        reply = {};
    }
}

bool TerminalConnections::OnWindowMessage(std::uint32_t message) {
    // True tells the caller that one of the three exchange messages was handled here.
    switch (message) {
    case exchange::WM_MT_DATA:
        OnMtData();
        return true;
    case exchange::WM_SAXO_DATA:
        OnSaxoData();
        return true;
    case exchange::WM_QUIK_REPLY:
        OnQuikReply();
        return true;
    default:
        return false;
    }
}

} // namespace kalvoris
