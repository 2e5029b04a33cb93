#pragma once

#include "core/base/DynArrayRef.h"
#include "core/marketdata/sources/DdeClientCallback.h"
#include "core/marketdata/sources/DdeClientCodes.h"
#include "core/marketdata/sources/TQSDDEItem.h"

#include <memory>
#include <string>

namespace kalvoris {

// The QuoteSpeed DDE client: one conversation on ("SAT", "Realtime") for every leg, advise loops
// on each leg's bid and ask items. Filled with the legs and connected by the connect command;
// runs on the main thread.
class TQSDDEProvider {
public:
    kalvoris::dde::DdeStringHandle ServiceHandle;
    kalvoris::dde::DdeStringHandle TopicHandle;
    DynArrayRef<TQSDDEItem> Items;
    std::unique_ptr<kalvoris::dde::DdeConversation> Conversation;
    int Instance = 0; // 0 while not initialised
    std::string Service = "SAT";
    std::string Topic = "Realtime";

    TQSDDEProvider() = default;
    TQSDDEProvider(const TQSDDEProvider&) = delete;
    TQSDDEProvider& operator=(const TQSDDEProvider&) = delete;

    // Appends an item with copies of the names; null counts as empty.
    void AddItem(const char* bidItemName, const char* askItemName, TradeInstrument* leg);
    // A DdeConnectResult. callback runs through executor on the owner's thread; without either
    // the client cannot be initialised.
    int Connect(DdeClientCallback callback, kalvoris::dde::DdeExecutor executor);
    // Frees the string handles and ends the conversation; Instance 0. The items stay.
    void Disconnect();
    // True when the advise loop of every bid and ask item started (or stopped).
    bool StartAdvise();
    bool StopAdvise();
};

} // namespace kalvoris
