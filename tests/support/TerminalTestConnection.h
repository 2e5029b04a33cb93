#pragma once

#include "core/DdeClientCallback.h"
#include "core/TCQGDDEProvider.h"
#include "core/TQSDDEProvider.h"
#include "core/TradingStructure.h"
#include "exchange/Ostrix.h"
#include "exchange/Venlow.h"
#include "platform/Event.h"
#include "platform/WorkerThread.h"
#include "platform/ipc/WindowRegistry.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kalvoris::test {

// Connects a test, standing in for the main window, to the legs of one terminal kind the way the
// main window's connect commands do. The main window's own connection code replaces this helper.
struct TerminalTestConnection {
    // What a connect command wakes: the market-data thread, and for the exchange-library kinds
    // the source's update thread with its event. Null members are skipped.
    struct WakeUp {
        WorkerThread* MarketData = nullptr;
        WorkerThread* Update = nullptr;
        Event* UpdateEvent = nullptr;
    };

    // The legs whose Terminal is terminal: ShortLegs, then LongLegs.
    static std::vector<TradeInstrument*> Legs(const TradingStructure& structure, uint8_t terminal);

    // Ostrix kinds (MetaTrader, Rithmic, dxFeed, LMAX): SetRelation (SystemID, Account, SecCode)
    // per leg, the connected flag and the family's, SetHandle, command 101 per leg (MetaTrader
    // legs also 103), each with the next id, then the wake-up. Start the bridge before. False,
    // with error, when a relation is refused.
    static bool ConnectOstrix(exchange::OstrixLibrary& ostrix, TradingStructure& structure,
                              uint8_t terminal, ipc::WindowHandle window,
                              std::atomic<uint8_t>& connected,
                              std::atomic<uint8_t>& familyConnected, const WakeUp& wake,
                              std::string& error);
    // Venlow kinds (SaxoTrader, Integral) likewise, with 101 per leg.
    static bool ConnectVenlow(exchange::VenlowLibrary& venlow, TradingStructure& structure,
                              uint8_t terminal, ipc::WindowHandle window,
                              std::atomic<uint8_t>& connected, const WakeUp& wake,
                              std::string& error);

    // QuoteSpeed and CQG: an item per leg, Connect (0 and 4 count as connected), the flag, the
    // advise loops and the market-data thread's resume. Gives Connect's result; error tells an
    // advise that failed.
    static int ConnectQuoteSpeed(TQSDDEProvider& provider, TradingStructure& structure,
                                 DdeClientCallback callback, dde::DdeExecutor executor,
                                 std::atomic<uint8_t>& connected, const WakeUp& wake,
                                 std::string& error);
    static int ConnectCqg(TCQGDDEProvider& provider, TradingStructure& structure,
                          DdeClientCallback callback, dde::DdeExecutor executor,
                          std::atomic<uint8_t>& connected, const WakeUp& wake, std::string& error);
    // The DDE disconnect command: advise loops stopped, client disconnected and emptied, the
    // kind's legs without prices, the flag cleared. Nothing while not connected.
    static void DisconnectQuoteSpeed(TQSDDEProvider& provider, TradingStructure& structure,
                                     std::atomic<uint8_t>& connected);
    static void DisconnectCqg(TCQGDDEProvider& provider, TradingStructure& structure,
                              std::atomic<uint8_t>& connected);
};

} // namespace kalvoris::test
