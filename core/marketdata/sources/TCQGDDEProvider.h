#pragma once

#include "core/base/DynArrayRef.h"
#include "core/marketdata/sources/DdeClientCallback.h"
#include "core/marketdata/sources/DdeClientCodes.h"
#include "core/marketdata/sources/TCQGDDEItem.h"

#include <string>

namespace kalvoris {

// The CQG DDE client: one conversation per leg on ("CQGPC", the leg's code), advise loops on the
// leg's bid and ask items. Filled with the legs and connected by the connect command; runs on the
// main thread.
class TCQGDDEProvider {
public:
    kalvoris::dde::DdeStringHandle ServiceHandle;
    DynArrayRef<TCQGDDEItem> Items;
    int Instance = 0; // 0 while not initialised
    std::string Service = "CQGPC";

    TCQGDDEProvider() = default;
    TCQGDDEProvider(const TCQGDDEProvider&) = delete;
    TCQGDDEProvider& operator=(const TCQGDDEProvider&) = delete;

    // Appends an item with copies of the names; null counts as empty.
    void AddItem(const char* bidItemName, const char* askItemName, const char* topicName,
                 TradeInstrument* leg);
    // A DdeConnectResult: the most severe of the items' results, so one failed conversation
    // is never reported as a success. callback runs through executor on the owner's thread.
    int Connect(DdeClientCallback callback, kalvoris::dde::DdeExecutor executor);
    // Frees the string handles and ends every conversation; Instance 0. The items stay.
    void Disconnect();
    // True when the advise loop of every bid and ask item started (or stopped).
    bool StartAdvise();
    bool StopAdvise();
};

} // namespace kalvoris
