#pragma once

#include "core/marketdata/sources/DdeClientCallback.h"
#include "core/marketdata/sources/TCQGDDEProvider.h"
#include "core/marketdata/sources/TQSDDEProvider.h"
#include "exchange/Gorrick.h"
#include "exchange/Ostrix.h"
#include "exchange/Venlow.h"
#include "platform/thread/Event.h"
#include "platform/thread/WorkerThread.h"
#include "support/SpawnedProgram.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TradeInstrument;
class TradingStructure;

namespace kalvoris::test {

// What a connect command sets and wakes; null members are skipped. FamilyConnected is
// MetaTraderFamilyConnected, set with Connected for the Ostrix kinds.
struct TerminalWakeUp {
    WorkerThread* MarketData = nullptr;
    WorkerThread* Update = nullptr;
    Event* UpdateEvent = nullptr;
    std::atomic<uint8_t>* Connected = nullptr;
    std::atomic<uint8_t>* FamilyConnected = nullptr;
};

// The main window's terminal connections, for tests and benchmarks that run the real programs,
// done the way its connect commands do them; the main window's own commands replace this helper.
//   QUIK: Gorrick SetRelation on the terminal's folder, Ambrel started with the terminal index,
//         "," and the folder, then SetHandle for the replies.
//   Ostrix kinds (MetaTrader, Rithmic, dxFeed, LMAX): SetRelation (SystemID, Account, SecCode) for
//         each leg of the kind (ShortLegs first), SetHandle, then per leg the subscription
//         commands (101, and 103 for MetaTrader) with ids from the structure's NextTransID.
//   Venlow kinds (SaxoTrader, Integral): the bridge program (torvane, pellwick) started when it
//         was built, then as for Ostrix with command 101 only.
//   Both: the connected flags set before SetHandle, and after the commands the market-data
//         thread and the kind's update thread resumed and its event set (WakeUp).
//   QuoteSpeed, CQG: an item per leg of the kind, Connect (0 and 4 count as connected), the
//         flag, the advise loops, the market-data thread resumed.
// Every call that fails gives false with the reason in error. What is still connected at the end
// is disconnected, and the programs started here are stopped.
class TerminalTestConnections {
public:
    TerminalTestConnections() = default;
    ~TerminalTestConnections();
    TerminalTestConnections(const TerminalTestConnections&) = delete;
    TerminalTestConnections& operator=(const TerminalTestConnections&) = delete;

    // window: the handle that SetHandle registers (the main window's).
    bool ConnectQuik(exchange::GorrickLibrary& gorrick, const std::string& quikFolder,
                     std::int32_t window, std::string& error);
    // Gorrick DeleteRelation; Ambrel then closes by itself. Returns Ambrel's exit status, or -1
    // when it did not end within timeoutMs (it is then killed).
    int DisconnectQuik(int timeoutMs = 10000);
    // Takes Gorrick's broadcasts (command id 0) until one with the status and result arrives.
    bool WaitForQuikBroadcast(int status, int result, int timeoutMs = 10000);
    int QuikSystem() const { return quikSystem_; }
    int QuikTerminal() const { return quikTerminal_; }
    SpawnedProgram& Ambrel() { return ambrel_; }

    using WakeUp = TerminalWakeUp;

    // terminalCode: TerminalMetaTrader, TerminalRithmic, TerminalDxFeed or TerminalLmax.
    bool ConnectOstrix(exchange::OstrixLibrary& ostrix, TradingStructure& structure,
                       int terminalCode, std::int32_t window, std::string& error,
                       const WakeUp& wake = {});
    // terminalCode: TerminalSaxoTrader or TerminalIntegral.
    bool ConnectVenlow(exchange::VenlowLibrary& venlow, TradingStructure& structure,
                       int terminalCode, std::int32_t window, std::string& error,
                       const WakeUp& wake = {});

    // The DDE clients: Connect's result; error tells a refused connect or a failed advise.
    static int ConnectQuoteSpeed(TQSDDEProvider& provider, TradingStructure& structure,
                                 DdeClientCallback callback, dde::DdeExecutor executor,
                                 const WakeUp& wake, std::string& error);
    static int ConnectCqg(TCQGDDEProvider& provider, TradingStructure& structure,
                          DdeClientCallback callback, dde::DdeExecutor executor, const WakeUp& wake,
                          std::string& error);
    // The DDE disconnect commands: advise loops stopped, client disconnected and emptied, the
    // kind's legs without prices, the flag cleared. Nothing while the flag is clear.
    static void DisconnectQuoteSpeed(TQSDDEProvider& provider, TradingStructure& structure,
                                     std::atomic<uint8_t>& connected);
    static void DisconnectCqg(TCQGDDEProvider& provider, TradingStructure& structure,
                              std::atomic<uint8_t>& connected);
    // DeleteRelation for each leg of the kind; the bridge keeps running, as in the program.
    void Disconnect(int terminalCode);
    // The bridge program started for a Venlow kind (not running when it was not built).
    SpawnedProgram& Bridge(int terminalCode);

private:
    struct Kind {
        exchange::OstrixLibrary* ostrix = nullptr;
        exchange::VenlowLibrary* venlow = nullptr;
        int system = 0;
        std::vector<std::pair<int, std::string>> relations; // (Account, SecCode)
    };
    // The relations to undo at the disconnect, kept apart from the legs, which may go first.
    static void Remember(Kind& kind, const TradingStructure& structure,
                         const std::vector<TradeInstrument*>& legs);

    exchange::GorrickLibrary* gorrick_ = nullptr;
    int quikSystem_ = -1;
    int quikTerminal_ = -1;
    SpawnedProgram ambrel_;
    std::map<int, Kind> kinds_; // connected Ostrix and Venlow kinds by terminal code
    std::map<int, std::unique_ptr<SpawnedProgram>> bridges_; // stopped only at the end
};

} // namespace kalvoris::test
