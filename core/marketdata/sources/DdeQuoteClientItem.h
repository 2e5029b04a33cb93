#pragma once

#include "platform/dde/DdeConversation.h"
#include "platform/dde/DdeStringHandle.h"

#include <string>

namespace kalvoris {

class TradeInstrument;

// One leg of a quote DDE client: its bid and ask item names with their string handles (none
// until the client connects), its own topic (used where each leg has a conversation of its
// own), the conversation its items go over and the leg the quotes are for (not owned).
struct DdeQuoteClientItem {
    // Owned by the client; null while not connected or when the leg's conversation failed.
    kalvoris::dde::DdeConversation* Conversation = nullptr;
    kalvoris::dde::DdeStringHandle BidItem;
    kalvoris::dde::DdeStringHandle AskItem;
    std::string BidItemName;
    std::string AskItemName;
    std::string TopicName;
    TradeInstrument* Leg = nullptr;
};

} // namespace kalvoris
