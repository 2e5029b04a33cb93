#pragma once

#include "platform/dde/DdeConversation.h"
#include "platform/dde/DdeStringHandle.h"

#include <memory>
#include <string>

namespace kalvoris {

class TradeInstrument;

// One CQG leg of the CQG DDE client: a conversation of its own on the leg's topic, the topic,
// bid and ask names with their string handles (none until the client connects), and the leg
// the quotes are for (not owned).
struct TCQGDDEItem {
    std::unique_ptr<kalvoris::dde::DdeConversation> Conversation;
    kalvoris::dde::DdeStringHandle TopicHandle;
    kalvoris::dde::DdeStringHandle BidItem;
    kalvoris::dde::DdeStringHandle AskItem;
    std::string BidItemName;
    std::string AskItemName;
    std::string TopicName;
    TradeInstrument* Leg = nullptr;
};

} // namespace kalvoris
