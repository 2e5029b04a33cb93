/*
 * Repeats the main window's connect and disconnect steps for each terminal kind, so tests can run
 * them without the window. Every entry point first collects one terminal's legs through Legs. The
 * exchange-library paths subscribe each leg, set the connected flags, register the window and send
 * per-leg commands. The DDE paths add an item per leg, connect, and pass the result to the shared
 * ConnectDde. The connected flags are state the caller's threads share with these calls.
 */
#include "support/TerminalTestConnection.h"

namespace kalvoris::test {

namespace {

// Resumes each given thread and sets the event; null members are skipped, so a test may wake only
// the market-data thread.
void Wake(const TerminalTestConnection::WakeUp& wake) {
    if (wake.MarketData != nullptr)
        wake.MarketData->Resume();
    if (wake.Update != nullptr)
        wake.Update->Resume();
    if (wake.UpdateEvent != nullptr)
        wake.UpdateEvent->Set();
}

template <class Library>
bool Subscribe(Library& library, TradingStructure& structure,
               const std::vector<TradeInstrument*>& legs, std::string& error) {
    // This stops at the first leg whose SetRelation does not give 1, and relations made for
    // earlier legs stay in place. An empty leg list succeeds.
    for (TradeInstrument* leg : legs) {
        const int result =
            library.SetRelation(structure.SystemID, leg->Account, leg->SecCode.c_str());
        if (result != 1) {
            error = "SetRelation " + leg->SecCode + " gave " + std::to_string(result);
            return false;
        }
    }
    return true;
}

void ClearPrices(const std::vector<TradeInstrument*>& legs) {
    for (TradeInstrument* leg : legs) {
        // Each leg is locked while its four prices are zeroed, so a reader that takes the lock
        // sees either the old prices or all zeros.
        leg->Lock();
        leg->Bid = 0;
        leg->Offer = 0;
        leg->HistBid = 0;
        leg->HistOffer = 0;
        leg->Unlock();
    }
}

template <class Provider>
int ConnectDde(Provider& provider, int result, std::atomic<uint8_t>& connected,
               const TerminalTestConnection::WakeUp& wake, std::string& error) {
    // Only DdeConnected and DdeItemHandleFailed count as connected; any other result leaves the
    // flag unset and is returned unchanged.
    if (result != DdeConnected && result != DdeItemHandleFailed) {
        error = "connect gave " + std::to_string(result);
        return result;
    }
    // The flag is set before advising starts, and the market-data thread is resumed even if
    // advising fails. A failed advise therefore still leaves the flag set, with error filled and
    // Connect's result returned.
    connected = 1;
    const bool advised = provider.StartAdvise();
    if (wake.MarketData != nullptr)
        wake.MarketData->Resume();
    if (!advised)
        error = "advise failed";
    return result;
}

template <class Provider>
void DisconnectDde(Provider& provider, const std::vector<TradeInstrument*>& legs,
                   std::atomic<uint8_t>& connected) {
    // The flag gates this, so a second call, or a call before any connect, does nothing.
    if (connected == 0)
        return;
    provider.StopAdvise();
    provider.Disconnect();
    // The item list is emptied, so the next connect starts from only the items it adds itself.
    provider.Items.SetCount(0);
    ClearPrices(legs);
    connected = 0;
}

} // namespace

std::vector<TradeInstrument*> TerminalTestConnection::Legs(const TradingStructure& structure,
                                                           uint8_t terminal) {
    std::vector<TradeInstrument*> legs;
    // Short legs come before long legs, each in the structure's order; legs on other terminals are
    // skipped.
    for (const auto* side : {&structure.ShortLegs, &structure.LongLegs}) {
        for (int i = 0; i < side->Count; ++i) {
            if ((*side)[i]->Terminal == terminal)
                legs.push_back((*side)[i]);
        }
    }
    return legs;
}

bool TerminalTestConnection::ConnectOstrix(exchange::OstrixLibrary& ostrix,
                                           TradingStructure& structure, uint8_t terminal,
                                           ipc::WindowHandle window,
                                           std::atomic<uint8_t>& connected,
                                           std::atomic<uint8_t>& familyConnected,
                                           const WakeUp& wake, std::string& error) {
    const auto legs = Legs(structure, terminal);
    if (!Subscribe(ostrix, structure, legs, error))
        return false;
    // The flags are set only after every relation was accepted, and before SetHandle and the
    // commands.
    connected = 1;
    familyConnected = 1;
    ostrix.SetHandle(structure.SystemID, static_cast<std::int32_t>(window));
    for (TradeInstrument* leg : legs) {
        // Each leg gets MT_COMMAND_ADD_SYMBOL, and MetaTrader legs also get 103. Every command
        // takes its own id from NextTransID, so two MetaTrader legs use four ids.
        std::vector<int> codes{exchange::MT_COMMAND_ADD_SYMBOL};
        if (terminal == TerminalMetaTrader)
            codes.push_back(103);
        for (int code : codes)
            ostrix.SetCommand(structure.SystemID, structure.NextTransID(), leg->Account,
                              leg->SecCode.c_str(), code, 0, 0, 0, 0, 0);
    }
    // Waking comes last, so the threads find the flags and subscriptions already in place.
    Wake(wake);
    return true;
}

bool TerminalTestConnection::ConnectVenlow(exchange::VenlowLibrary& venlow,
                                           TradingStructure& structure, uint8_t terminal,
                                           ipc::WindowHandle window,
                                           std::atomic<uint8_t>& connected, const WakeUp& wake,
                                           std::string& error) {
    const auto legs = Legs(structure, terminal);
    if (!Subscribe(venlow, structure, legs, error))
        return false;
    connected = 1;
    // Unlike the Ostrix path there is no family flag, and each leg gets only the add-symbol
    // command.
    venlow.SetHandle(structure.SystemID, static_cast<std::int32_t>(window));
    for (TradeInstrument* leg : legs)
        venlow.SetCommand(structure.SystemID, structure.NextTransID(), leg->Account,
                          leg->SecCode.c_str(), exchange::MT_COMMAND_ADD_SYMBOL);
    Wake(wake);
    return true;
}

int TerminalTestConnection::ConnectQuoteSpeed(TQSDDEProvider& provider, TradingStructure& structure,
                                              DdeClientCallback callback, dde::DdeExecutor executor,
                                              std::atomic<uint8_t>& connected, const WakeUp& wake,
                                              std::string& error) {
    // Items are added before Connect, so Connect sees every QuoteSpeed leg; each item carries its
    // leg's pointer.
    for (TradeInstrument* leg : Legs(structure, TerminalQuoteSpeed))
        provider.AddItem(leg->BidDDEItem.c_str(), leg->AskDDEItem.c_str(), leg);
    const int result = provider.Connect(std::move(callback), std::move(executor));
    return ConnectDde(provider, result, connected, wake, error);
}

int TerminalTestConnection::ConnectCqg(TCQGDDEProvider& provider, TradingStructure& structure,
                                       DdeClientCallback callback, dde::DdeExecutor executor,
                                       std::atomic<uint8_t>& connected, const WakeUp& wake,
                                       std::string& error) {
    // CQG items also carry the leg's SecCode next to the two DDE items.
    for (TradeInstrument* leg : Legs(structure, TerminalCqg))
        provider.AddItem(leg->BidDDEItem.c_str(), leg->AskDDEItem.c_str(), leg->SecCode.c_str(),
                         leg);
    const int result = provider.Connect(std::move(callback), std::move(executor));
    return ConnectDde(provider, result, connected, wake, error);
}

void TerminalTestConnection::DisconnectQuoteSpeed(TQSDDEProvider& provider,
                                                  TradingStructure& structure,
                                                  std::atomic<uint8_t>& connected) {
    // Only the QuoteSpeed legs lose their prices; legs on other terminals keep theirs.
    DisconnectDde(provider, Legs(structure, TerminalQuoteSpeed), connected);
}

void TerminalTestConnection::DisconnectCqg(TCQGDDEProvider& provider, TradingStructure& structure,
                                           std::atomic<uint8_t>& connected) {
    DisconnectDde(provider, Legs(structure, TerminalCqg), connected);
}

} // namespace kalvoris::test
