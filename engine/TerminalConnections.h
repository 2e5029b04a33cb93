#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "core/marketdata/sources/TCQGDDEProvider.h"
#include "core/marketdata/sources/TQSDDEProvider.h"
#include "core/structure/TerminalKinds.h"
#include "core/structure/TradeInstrument.h"
#include "exchange/Gorrick.h"
#include "exchange/Ostrix.h"
#include "exchange/Venlow.h"
#include "platform/dde/DdeTypes.h"
#include "platform/ipc/ChildProgram.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalvoris {

class TradingStructure;

class MainWindowServices;
class WorkerThread;
struct ProjectSettings;
struct SharedLocks;

// The order in which the shut-down disconnects the terminals.
inline constexpr std::array<TerminalCode, TerminalKindCount> DisconnectOrder =
    TerminalCodesBy(&TerminalKindInfo::DisconnectRank);

// Whether the kind's quotes come through Ostrix (the MetaTrader family) or Venlow.
bool ThroughOstrix(TerminalCode kind);
bool ThroughVenlow(TerminalCode kind);

// The connection flags of the program. The main thread writes them; the pollers read them.
struct TerminalFlags {
    std::array<std::atomic<std::uint8_t>, TerminalKindCount> Connected{};
    // One of the Ostrix family is connected.
    std::atomic<std::uint8_t> MetaTraderFamilyConnected{0};
    // Set at start-up for the kinds offered for a new leg: those always offered, and those
    // whose family's library is loaded and whose bridge program was found.
    std::array<std::atomic<std::uint8_t>, TerminalKindCount> Available{};

    std::atomic<std::uint8_t>& Of(TerminalCode kind) {
        return Connected[static_cast<std::size_t>(kind)];
    }
    const std::atomic<std::uint8_t>& Of(TerminalCode kind) const {
        return Connected[static_cast<std::size_t>(kind)];
    }
};

// The main window's connect and disconnect commands of every terminal kind, the handlers of the
// exchange libraries' window messages, and the bridge programs they start. Every call runs on the
// main thread; the DDE clients' callbacks reach it through DdeExecutor.
class TerminalConnections {
public:
    struct Parts {
        TradingStructure* Structure = nullptr;
        ProjectSettings* Settings = nullptr; // QuikPath
        SharedLocks* Locks = nullptr;
        MainWindowServices* Services = nullptr;
        TerminalFlags* Flags = nullptr;
        // A connection checks that the entries it calls are bound before any call.
        exchange::GorrickLibrary* Gorrick = nullptr;
        exchange::OstrixLibrary* Ostrix = nullptr;
        exchange::VenlowLibrary* Venlow = nullptr;
        // Woken by the connect commands; null ones are skipped.
        WorkerThread* MarketData = nullptr;
        WorkerThread* MTUpdate = nullptr;
        WorkerThread* SaxoUpdate = nullptr;
        // What the QuoteSpeed and CQG callbacks queue into.
        QuoteSourceContext QuoteSources;
        // Runs the DDE clients' callbacks (on the main thread, or on a thread of their own).
        dde::DdeExecutor DdeExecutor;
        // Held while a callback runs when they run off the main thread; null otherwise.
        std::mutex* DdeCallbackLock = nullptr;
        // The current text of a message key; null: the built-in text.
        std::function<std::string(const std::string& key)> Text;
        // Where the bridge programs are looked for.
        std::string ProgramFolder;
        // The window the libraries post their messages to (SetHandle).
        std::int32_t Window = 0;
    };

    explicit TerminalConnections(Parts parts);
    // Bridge programs still running are left running.
    ~TerminalConnections();
    TerminalConnections(const TerminalConnections&) = delete;
    TerminalConnections& operator=(const TerminalConnections&) = delete;

    // The threads to wake, once they exist.
    void SetThreads(WorkerThread* marketData, WorkerThread* mtUpdate, WorkerThread* saxoUpdate);

    void Connect(TerminalCode kind);
    void Disconnect(TerminalCode kind);
    // Told of every connection that closes, whichever command closed it (the order side ends
    // what waited for that terminal). Main thread; null: nobody.
    void SetClosedHandler(std::function<void(TerminalCode)> handler);
    // Told of every connection that opens (the order side takes QUIK's system and terminal).
    // Main thread; null: nobody.
    void SetOpenedHandler(std::function<void(TerminalCode)> handler);
    bool Connected(TerminalCode kind) const;

    // The window's disconnect command of a kind: it switches the kind's actions back, tells the
    // order side and calls Disconnect. Every disconnect not made from the menu runs it, so the
    // menu can connect the terminal again. Null: Disconnect alone.
    void SetDisconnectAction(std::function<void(TerminalCode)> action);
    void RunDisconnectAction(TerminalCode kind);
    // Every kind in DisconnectOrder through the disconnect action; the second leaves QUIK
    // connected.
    void DisconnectAll();
    void DisconnectAllButQuik();

    // The window messages: WM_MT_DATA wakes the MetaTrader poller while one of its family is
    // connected, WM_SAXO_DATA the Venlow poller while one of the Venlow kinds is, WM_QUIK_REPLY
    // logs Ambrel's broadcasts.
    void OnMtData();
    void OnSaxoData();
    void OnQuikReply();
    // Runs the handler of the message; false for a message that is not one of the three.
    bool OnWindowMessage(std::uint32_t message);

    // Gorrick's system and terminal of the QUIK connection (-1 before the first); kept after a
    // disconnect.
    int QuikSystem() const { return quikSystem_; }
    int QuikTerminal() const { return quikTerminal_; }

    // The bridge program last started for the kind (Ambrel for QUIK); not running when none was.
    ipc::ChildProgram& Bridge(TerminalCode kind);

    // Whether the kind's bridge is in the program folder; it makes the kind available. dxFeed's
    // bridge is started only beside its server, but is offered without it.
    bool BridgeFound(TerminalCode kind) const;
    // Whether the library of the kind's family is loaded; QUIK and the DDE clients need none
    // to be offered.
    bool FamilyLoaded(TerminalCode kind) const;
    // Whether the window offers the kind's commands: it is available and its family loaded.
    bool Offered(TerminalCode kind) const;

    TQSDDEProvider& QuoteSpeed() { return quoteSpeed_; }
    TCQGDDEProvider& Cqg() { return cqg_; }

private:
    std::string Text(const std::string& key) const;
    void Log(const std::string& key) const;
    std::vector<TradeInstrument*> LegsOf(TerminalCode kind) const;
    std::string PathOf(const char* file) const;
    // Starts the program in the child slot; a child still running there is kept apart.
    bool StartProgram(std::unique_ptr<ipc::ChildProgram>& slot, const std::string& path,
                      const std::vector<std::string>& args, const std::string& folder);
    void StartBridge(TerminalCode kind);
    void WakeMarketData();

    void ConnectQuik();
    void DisconnectQuik();
    void ConnectLibrary(TerminalCode kind);
    void DisconnectLibrary(TerminalCode kind);
    // The clients' items change only while no callback runs; a callback waiting for a stalled
    // server is cancelled first.
    std::unique_lock<std::mutex> LockDdeCallbacks(TerminalCode kind);
    DdeQuoteClient& DdeClientOf(TerminalCode kind);
    void ConnectDde(TerminalCode kind);
    void DisconnectDde(TerminalCode kind);

    void Closed(TerminalCode kind);

    Parts parts_;
    std::function<void(TerminalCode)> closed_;
    std::function<void(TerminalCode)> opened_;
    std::function<void(TerminalCode)> disconnectAction_;
    int quikSystem_ = -1;
    int quikTerminal_ = -1;
    // The system id each library kind's relations were made under.
    std::array<int, TerminalKindCount> relatedSystem_{};
    TQSDDEProvider quoteSpeed_;
    TCQGDDEProvider cqg_;
    std::array<std::unique_ptr<ipc::ChildProgram>, TerminalKindCount> bridges_;
    std::unique_ptr<ipc::ChildProgram> ostrixServer_;
    // Earlier runs of a bridge that were still running when it was started again.
    std::vector<std::unique_ptr<ipc::ChildProgram>> earlierRuns_;
};

} // namespace kalvoris
