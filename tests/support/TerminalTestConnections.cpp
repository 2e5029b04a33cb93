/*
 * Connects and disconnects the test program's trading terminals the way the main window does,
 * along three separate paths: the QUIK relation with its Ambrel process, the Ostrix and Venlow
 * libraries kept by terminal code in kinds_, and the DDE providers, which keep no state here. An
 * Ostrix or Venlow connect picks the structure's legs of one terminal with LegsOfKind, relates
 * them, records the (Account, SecCode) pairs in a Kind, sets the caller's flags, queues the
 * subscription commands and only then wakes the caller's threads. Disconnect undoes a kind from
 * the recorded pairs, so it does not need the legs. The destructor disconnects every kind still
 * recorded and then QUIK.
 */
#include "support/TerminalTestConnections.h"

#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kalvoris::test {

namespace {

// MetaTrader's second subscription command, queued after 101.
constexpr int MetaTraderQuotesCommand = 103;

// Collects the legs whose Terminal equals terminalCode: every matching short leg first, then every
// matching long leg, each in its list's order. The result is empty when no leg matches, and a
// connect then relates nothing but still registers the window.
std::vector<TradeInstrument*> LegsOfKind(const TradingStructure& structure, int terminalCode) {
    std::vector<TradeInstrument*> legs;
    for (const auto* list : {&structure.ShortLegs, &structure.LongLegs}) {
        for (TradeInstrument* leg : *list) {
            if (leg->Terminal == terminalCode) {
                legs.push_back(leg);
            }
        }
    }
    return legs;
}

// The connect steps both libraries share: a relation per leg, stopping at the first refusal, then
// the window for the library's notices.
template <class Library>
bool RelateLegs(Library& library, const TradingStructure& structure,
                const std::vector<TradeInstrument*>& legs, std::int32_t window,
                std::string& error) {
    // Any return other than 1 ends the loop, so the later legs are not related and error names the
    // refused SecCode.
    for (TradeInstrument* leg : legs) {
        if (library.SetRelation(structure.SystemID, leg->Account, leg->SecCode.c_str()) != 1) {
            error = "SetRelation refused " + leg->SecCode;
            return false;
        }
    }
    // Reached only after every leg was related; the handle is registered once for the whole
    // system, not once per leg.
    library.SetHandle(structure.SystemID, window);
    return true;
}

// Sets the given flags to 1 and skips null ones; family also sets FamilyConnected, which only the
// Ostrix connect asks for.
void SetFlags(const TerminalTestConnections::WakeUp& wake, bool family) {
    if (wake.Connected != nullptr)
        *wake.Connected = 1;
    if (family && wake.FamilyConnected != nullptr)
        *wake.FamilyConnected = 1;
}

// Resumes the market-data and update threads and sets the update event, each only when its pointer
// is given.
void Wake(const TerminalTestConnections::WakeUp& wake) {
    if (wake.MarketData != nullptr)
        wake.MarketData->Resume();
    if (wake.Update != nullptr)
        wake.Update->Resume();
    if (wake.UpdateEvent != nullptr)
        wake.UpdateEvent->Set();
}

// DdeConnected and DdeItemHandleFailed both count as connected. Any other result is returned
// unchanged with error set, and no flag is set, no advise started and no thread woken. A failed
// advise still leaves the flag set and the thread resumed, and the result comes back unchanged, so
// callers must read error to notice it.
template <class Provider>
int FinishDdeConnect(Provider& provider, int result, const TerminalTestConnections::WakeUp& wake,
                     std::string& error) {
    if (result != DdeConnected && result != DdeItemHandleFailed) {
        error = "Connect returned " + std::to_string(result);
        return result;
    }
    // false: the DDE clients have no family flag.
    SetFlags(wake, false);
    // The advise loops start before the wake, so the resumed market-data thread finds them already
    // running.
    const bool advised = provider.StartAdvise();
    // The braces build a WakeUp holding only MarketData, so the update thread and the event are
    // left alone.
    Wake({wake.MarketData});
    if (!advised)
        error = "advise failed";
    return result;
}

template <class Provider>
void DisconnectDde(Provider& provider, const std::vector<TradeInstrument*>& legs,
                   std::atomic<uint8_t>& connected) {
    // A clear flag means nothing to undo, so a second disconnect returns here without touching the
    // provider.
    if (connected == 0)
        return;
    provider.StopAdvise();
    provider.Disconnect();
    // Emptying Items lets the next connect's AddItem calls start from an empty list rather than
    // add to the old items.
    provider.Items.SetCount(0);
    for (TradeInstrument* leg : legs) {
        // Each leg's prices are zeroed under its own lock, so a reader holding that lock sees
        // either the old quote or all zeros.
        leg->Lock();
        leg->Bid = 0;
        leg->Offer = 0;
        leg->HistBid = 0;
        leg->HistOffer = 0;
        leg->Unlock();
    }
    // The flag is cleared only after every price is zeroed.
    connected = 0;
}

// SaxoTrader gets one bridge and any other code the other; the code is not checked to be a Venlow
// kind.
const char* VenlowBridge(int terminalCode) {
    return terminalCode == TerminalSaxoTrader ? "torvane" : "pellwick";
}

} // namespace

// Copies each leg's Account and SecCode, so Disconnect can undo the relations after the legs are
// gone.
void TerminalTestConnections::Remember(Kind& kind, const TradingStructure& structure,
                                       const std::vector<TradeInstrument*>& legs) {
    kind.system = structure.SystemID;
    for (const TradeInstrument* leg : legs) {
        kind.relations.emplace_back(leg->Account, leg->SecCode);
    }
}

// Each Disconnect erases the entry it is given, so taking the first key until the map is empty
// visits every kind once. QUIK is undone last, and only while its relation is held, waiting up to
// 5000 ms for Ambrel.
TerminalTestConnections::~TerminalTestConnections() {
    while (!kinds_.empty()) {
        Disconnect(kinds_.begin()->first);
    }
    if (quikSystem_ >= 0) {
        DisconnectQuik(5000);
    }
}

bool TerminalTestConnections::ConnectQuik(exchange::GorrickLibrary& gorrick,
                                          const std::string& quikFolder, std::int32_t window,
                                          std::string& error) {
    // gorrick_ is stored before any step can fail, so after a later failure DisconnectQuik can
    // still delete the relation.
    gorrick_ = &gorrick;
    // SetRelation returns the system index and writes the terminal index into quikTerminal_; a
    // negative index means failure.
    quikSystem_ = gorrick.SetRelation(quikFolder.c_str(), &quikTerminal_);
    if (quikSystem_ < 0) {
        error = "SetRelation returned " + std::to_string(quikSystem_);
        return false;
    }
    // Ambrel gets one argument joining the terminal index and the folder: terminal 2 with folder Q
    // gives "2,Q".
    if (!ambrel_.Start("ambrel", {std::to_string(quikTerminal_) + "," + quikFolder})) {
        error = "cannot start ambrel";
        return false;
    }
    if (gorrick.SetHandle(quikSystem_, window) != 1) {
        error = "SetHandle failed";
        return false;
    }
    return true;
}

int TerminalTestConnections::DisconnectQuik(int timeoutMs) {
    // The relation is deleted once; setting quikSystem_ back to -1 makes any repeated call only
    // wait on Ambrel.
    if (quikSystem_ >= 0 && gorrick_ != nullptr) {
        gorrick_->DeleteRelation(quikSystem_, quikTerminal_);
        quikSystem_ = -1;
    }
    // A status of -1 with Ambrel still running is the timeout. Only then is Ambrel stopped, and -1
    // is returned either way.
    const int status = ambrel_.Wait(timeoutMs);
    if (status == -1 && ambrel_.Running()) {
        ambrel_.Stop();
    }
    return status;
}

bool TerminalTestConnections::WaitForQuikBroadcast(int status, int result, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        exchange::TransReplyEntry reply{};
        if (gorrick_->GetReply(quikSystem_, 0, &reply) == 1) {
            if (reply.status == status && reply.result == result) {
                return true;
            }
            // A reply that does not match is dropped without sleeping, so queued broadcasts are
            // drained at once; only an empty queue waits 1 ms.
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool TerminalTestConnections::ConnectOstrix(exchange::OstrixLibrary& ostrix,
                                            TradingStructure& structure, int terminalCode,
                                            std::int32_t window, std::string& error,
                                            const WakeUp& wake) {
    // A terminal code already in kinds_ counts as connected: true comes back without relating
    // again or sending commands, even for another structure or library.
    if (kinds_.count(terminalCode) != 0) {
        return true;
    }
    const auto legs = LegsOfKind(structure, terminalCode);
    if (!RelateLegs(ostrix, structure, legs, window, error)) {
        return false;
    }
    // The Kind is created only after every leg was related.
    Kind& kind = kinds_[terminalCode];
    kind.ostrix = &ostrix;
    Remember(kind, structure, legs);
    // true also sets FamilyConnected; the flags are set after SetHandle and before any
    // subscription command.
    SetFlags(wake, true);
    for (TradeInstrument* leg : legs) {
        // Per leg, the add-symbol command comes first, and for MetaTrader only the quotes command
        // follows. Each takes its own NextTransID, so two MetaTrader legs send four commands with
        // four ids, in the order add, quotes, add, quotes.
        for (int code : {int(exchange::MT_COMMAND_ADD_SYMBOL), MetaTraderQuotesCommand}) {
            if (code == MetaTraderQuotesCommand && terminalCode != TerminalMetaTrader) {
                continue;
            }
            ostrix.SetCommand(structure.SystemID, structure.NextTransID(), leg->Account,
                              leg->SecCode.c_str(), code, 0.0, 0.0, 0.0, 0.0, 0.0);
        }
    }
    // Waking comes last, so the woken threads find the flags set and the commands queued.
    Wake(wake);
    return true;
}

bool TerminalTestConnections::ConnectVenlow(exchange::VenlowLibrary& venlow,
                                            TradingStructure& structure, int terminalCode,
                                            std::int32_t window, std::string& error,
                                            const WakeUp& wake) {
    // A code already in kinds_ returns true at once, as in ConnectOstrix.
    if (kinds_.count(terminalCode) != 0) {
        return true;
    }
    // Bridge creates the SpawnedProgram on first use, and it stays in bridges_ across disconnects.
    SpawnedProgram& bridge = Bridge(terminalCode);
    // The bridge is started only when it is not running and its program is built. When the program
    // is not built, the connect goes on without a bridge; only a failed start of a built program
    // fails the connect.
    if (!bridge.Running() && SpawnedProgram::Built(VenlowBridge(terminalCode)) &&
        !bridge.Start(VenlowBridge(terminalCode), {})) {
        error = std::string("cannot start ") + VenlowBridge(terminalCode);
        return false;
    }
    const auto legs = LegsOfKind(structure, terminalCode);
    if (!RelateLegs(venlow, structure, legs, window, error)) {
        return false;
    }
    Kind& kind = kinds_[terminalCode];
    kind.venlow = &venlow;
    Remember(kind, structure, legs);
    // false: the Venlow kinds have no family flag.
    SetFlags(wake, false);
    for (TradeInstrument* leg : legs) {
        venlow.SetCommand(structure.SystemID, structure.NextTransID(), leg->Account,
                          leg->SecCode.c_str(), exchange::MT_COMMAND_ADD_SYMBOL);
    }
    Wake(wake);
    return true;
}

int TerminalTestConnections::ConnectQuoteSpeed(TQSDDEProvider& provider,
                                               TradingStructure& structure,
                                               DdeClientCallback callback,
                                               dde::DdeExecutor executor, const WakeUp& wake,
                                               std::string& error) {
    // Every leg of the kind gets an item before Connect, and each item carries its leg pointer.
    for (TradeInstrument* leg : LegsOfKind(structure, TerminalQuoteSpeed))
        provider.AddItem(leg->BidDDEItem.c_str(), leg->AskDDEItem.c_str(), leg);
    // callback and executor are moved into Connect.
    const int result = provider.Connect(std::move(callback), std::move(executor));
    return FinishDdeConnect(provider, result, wake, error);
}

int TerminalTestConnections::ConnectCqg(TCQGDDEProvider& provider, TradingStructure& structure,
                                        DdeClientCallback callback, dde::DdeExecutor executor,
                                        const WakeUp& wake, std::string& error) {
    // Unlike the QuoteSpeed items, the CQG items also carry the leg's SecCode.
    for (TradeInstrument* leg : LegsOfKind(structure, TerminalCqg))
        provider.AddItem(leg->BidDDEItem.c_str(), leg->AskDDEItem.c_str(), leg->SecCode.c_str(),
                         leg);
    const int result = provider.Connect(std::move(callback), std::move(executor));
    return FinishDdeConnect(provider, result, wake, error);
}

void TerminalTestConnections::DisconnectQuoteSpeed(TQSDDEProvider& provider,
                                                   TradingStructure& structure,
                                                   std::atomic<uint8_t>& connected) {
    // Picks the same legs the connect used, so only this kind's prices are cleared.
    DisconnectDde(provider, LegsOfKind(structure, TerminalQuoteSpeed), connected);
}

void TerminalTestConnections::DisconnectCqg(TCQGDDEProvider& provider, TradingStructure& structure,
                                            std::atomic<uint8_t>& connected) {
    DisconnectDde(provider, LegsOfKind(structure, TerminalCqg), connected);
}

// An unknown code returns at once, as does a second Disconnect for the same code.
void TerminalTestConnections::Disconnect(int terminalCode) {
    auto found = kinds_.find(terminalCode);
    if (found == kinds_.end()) {
        return;
    }
    const Kind& kind = found->second;
    // A Kind holds only one of the two libraries, so each relation is deleted through whichever
    // pointer is set, using the system id recorded at connect.
    for (const auto& [account, symbol] : kind.relations) {
        if (kind.ostrix != nullptr) {
            kind.ostrix->DeleteRelation(kind.system, account, symbol.c_str());
        }
        if (kind.venlow != nullptr) {
            kind.venlow->DeleteRelation(kind.system, account, symbol.c_str());
        }
    }
    // Erasing the entry lets the same code connect again; its bridge stays in bridges_.
    kinds_.erase(found);
}

// operator[] inserts an empty pointer for a new code, and it is filled here; the program is held
// on the heap, so the returned reference stays valid while this object lives.
SpawnedProgram& TerminalTestConnections::Bridge(int terminalCode) {
    auto& bridge = bridges_[terminalCode];
    if (!bridge) {
        bridge = std::make_unique<SpawnedProgram>();
    }
    return *bridge;
}

} // namespace kalvoris::test
