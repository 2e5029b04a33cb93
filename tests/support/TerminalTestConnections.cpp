#include "support/TerminalTestConnections.h"

#include "core/TradeInstrument.h"
#include "core/TradingStructure.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kalvoris::test {

namespace {

// MetaTrader's second subscription command, queued after 101.
constexpr int MetaTraderQuotesCommand = 103;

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
    for (TradeInstrument* leg : legs) {
        if (library.SetRelation(structure.SystemID, leg->Account, leg->SecCode.c_str()) != 1) {
            error = "SetRelation refused " + leg->SecCode;
            return false;
        }
    }
    library.SetHandle(structure.SystemID, window);
    return true;
}

const char* VenlowBridge(int terminalCode) {
    return terminalCode == TerminalSaxoTrader ? "torvane" : "pellwick";
}

} // namespace

void TerminalTestConnections::Remember(Kind& kind, const TradingStructure& structure,
                                       const std::vector<TradeInstrument*>& legs) {
    kind.system = structure.SystemID;
    for (const TradeInstrument* leg : legs) {
        kind.relations.emplace_back(leg->Account, leg->SecCode);
    }
}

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
    gorrick_ = &gorrick;
    quikSystem_ = gorrick.SetRelation(quikFolder.c_str(), &quikTerminal_);
    if (quikSystem_ < 0) {
        error = "SetRelation returned " + std::to_string(quikSystem_);
        return false;
    }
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
    if (quikSystem_ >= 0 && gorrick_ != nullptr) {
        gorrick_->DeleteRelation(quikSystem_, quikTerminal_);
        quikSystem_ = -1;
    }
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
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool TerminalTestConnections::ConnectOstrix(exchange::OstrixLibrary& ostrix,
                                            TradingStructure& structure, int terminalCode,
                                            std::int32_t window, std::string& error) {
    if (kinds_.count(terminalCode) != 0) {
        return true;
    }
    const auto legs = LegsOfKind(structure, terminalCode);
    if (!RelateLegs(ostrix, structure, legs, window, error)) {
        return false;
    }
    Kind& kind = kinds_[terminalCode];
    kind.ostrix = &ostrix;
    Remember(kind, structure, legs);
    for (TradeInstrument* leg : legs) {
        for (int code : {int(exchange::MT_COMMAND_ADD_SYMBOL), MetaTraderQuotesCommand}) {
            if (code == MetaTraderQuotesCommand && terminalCode != TerminalMetaTrader) {
                continue;
            }
            ostrix.SetCommand(structure.SystemID, structure.NextTransID(), leg->Account,
                              leg->SecCode.c_str(), code, 0.0, 0.0, 0.0, 0.0, 0.0);
        }
    }
    return true;
}

bool TerminalTestConnections::ConnectVenlow(exchange::VenlowLibrary& venlow,
                                            TradingStructure& structure, int terminalCode,
                                            std::int32_t window, std::string& error) {
    if (kinds_.count(terminalCode) != 0) {
        return true;
    }
    SpawnedProgram& bridge = Bridge(terminalCode);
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
    for (TradeInstrument* leg : legs) {
        venlow.SetCommand(structure.SystemID, structure.NextTransID(), leg->Account,
                          leg->SecCode.c_str(), exchange::MT_COMMAND_ADD_SYMBOL);
    }
    return true;
}

void TerminalTestConnections::Disconnect(int terminalCode) {
    auto found = kinds_.find(terminalCode);
    if (found == kinds_.end()) {
        return;
    }
    const Kind& kind = found->second;
    for (const auto& [account, symbol] : kind.relations) {
        if (kind.ostrix != nullptr) {
            kind.ostrix->DeleteRelation(kind.system, account, symbol.c_str());
        }
        if (kind.venlow != nullptr) {
            kind.venlow->DeleteRelation(kind.system, account, symbol.c_str());
        }
    }
    kinds_.erase(found);
}

SpawnedProgram& TerminalTestConnections::Bridge(int terminalCode) {
    auto& bridge = bridges_[terminalCode];
    if (!bridge) {
        bridge = std::make_unique<SpawnedProgram>();
    }
    return *bridge;
}

} // namespace kalvoris::test
