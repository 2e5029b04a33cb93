#pragma once

#include "core/base/DynArrayRef.h"
#include "core/marketdata/sources/DdeClientCallback.h"
#include "core/marketdata/sources/DdeClientCodes.h"
#include "core/marketdata/sources/DdeQuoteClientItem.h"

#include <memory>
#include <string>
#include <vector>

namespace kalvoris {

// What sets one terminal's quote DDE client apart.
struct DdeQuoteTerminal {
    const char* Service;
    // The topic of the one conversation that carries every leg's items, where an advise on any
    // item brings the quotes of all legs. Null: each leg has a conversation of its own on its
    // own topic, and an advise there brings the quote of the first leg on that topic.
    const char* SharedTopic;
    int QuoteKind; // the history-queue kind of the quotes
};

// A terminal's quote DDE client: conversations with the terminal's DDE server and advise loops
// on each leg's bid and ask items. Filled with the legs and connected by the connect command;
// runs on the main thread.
class DdeQuoteClient {
public:
    DynArrayRef<DdeQuoteClientItem> Items;
    int Instance = 0; // 0 while not initialised
    std::string Service;
    std::string Topic; // the shared conversation's topic; unused with a conversation per leg

    explicit DdeQuoteClient(const DdeQuoteTerminal& terminal);
    DdeQuoteClient(const DdeQuoteClient&) = delete;
    DdeQuoteClient& operator=(const DdeQuoteClient&) = delete;

    bool SharesOneConversation() const { return sharesOneConversation_; }
    int QuoteKind() const { return quoteKind_; }

    // Appends an item with copies of the names; null counts as empty. topicName matters only
    // with a conversation per leg.
    void AddItem(const char* bidItemName, const char* askItemName, const char* topicName,
                 TradeInstrument* leg);
    // A DdeConnectResult: the most severe of the conversations' and items' results, so one
    // failed conversation is never reported as a success. callback runs through executor on
    // the owner's thread; without either the client cannot be initialised.
    int Connect(DdeClientCallback callback, kalvoris::dde::DdeExecutor executor);
    // Frees the string handles and ends every conversation; Instance 0. The items stay.
    void Disconnect();
    // True when the advise loop of every bid and ask item started (or stopped).
    bool StartAdvise();
    bool StopAdvise();
    // From any thread: a callback waiting for the server on any conversation returns at once.
    void CancelConversations();
    size_t OpenConversations() const { return conversations_.size(); }

private:
    // Opens a conversation on topic that reports to callback: DdeConnected with it in
    // conversation, else DdeNoTopicHandle or DdeConversationFailed with null.
    int Open(const std::string& topic, const DdeClientCallback& callback,
             const kalvoris::dde::DdeExecutor& executor,
             kalvoris::dde::DdeConversation*& conversation);
    void CloseConversations();

    bool sharesOneConversation_;
    int quoteKind_;
    std::vector<std::unique_ptr<kalvoris::dde::DdeConversation>> conversations_;
};

} // namespace kalvoris
