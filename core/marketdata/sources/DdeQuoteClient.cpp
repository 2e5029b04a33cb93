/*
 * Runs a terminal's DDE quote client. AddItem fills Items. Connect starts a client instance, opens
 * either one shared conversation or one per item, creates each item's bid and ask string handles,
 * and reports the most severe result. StartAdvise and StopAdvise then run over every handle.
 * conversations_ owns the conversations, while items hold only raw pointers into it;
 * CloseConversations nulls those pointers before any conversation is destroyed.
 */
#include "core/marketdata/sources/DdeQuoteClient.h"

namespace kalvoris {

using kalvoris::dde::DdeConversation;
using kalvoris::dde::DdeExecutor;
using kalvoris::dde::DdeFormatText;
using kalvoris::dde::DdeStringHandle;

namespace {

// Failures that the connect command refuses rank above a missing item handle, which it accepts.
int Severity(int result) {
    // Example: a shared conversation that failed (3) followed by items whose handles failed (1)
    // still reports the conversation failure.
    switch (result) {
    case DdeConnected:
        return 0;
    case DdeItemHandleFailed:
        return 1;
    case DdeNoTopicHandle:
        return 2;
    default:
        return 3;
    }
}

template <class Transaction>
bool ForEveryItem(DynArrayRef<DdeQuoteClientItem>& items, Transaction run) {
    bool all = true;
    for (DdeQuoteClientItem* item : items) {
        // run comes before && so that a failed handle does not stop the remaining handles from
        // being tried.
        all = run(item->Conversation, item->BidItem) && all;
        all = run(item->Conversation, item->AskItem) && all;
    }
    return all;
}

} // namespace

// A null SharedTopic gives an empty Topic and a conversation per leg.
DdeQuoteClient::DdeQuoteClient(const DdeQuoteTerminal& terminal)
    : Service(terminal.Service), Topic(terminal.SharedTopic != nullptr ? terminal.SharedTopic : ""),
      sharesOneConversation_(terminal.SharedTopic != nullptr), quoteKind_(terminal.QuoteKind) {}

void DdeQuoteClient::AddItem(const char* bidItemName, const char* askItemName,
                             const char* topicName, TradeInstrument* leg) {
    auto item = std::make_unique<DdeQuoteClientItem>();
    item->BidItemName = bidItemName != nullptr ? bidItemName : "";
    item->AskItemName = askItemName != nullptr ? askItemName : "";
    item->TopicName = topicName != nullptr ? topicName : "";
    item->Leg = leg;
    // Released only once Push has returned, so a Push that throws still frees the item.
    Items.Push(item.get());
    item.release();
}

int DdeQuoteClient::Open(const std::string& topic, const DdeClientCallback& callback,
                         const DdeExecutor& executor, DdeConversation*& conversation) {
    // Null on every failure path, so the caller's pointer never keeps a stale value.
    conversation = nullptr;
    const DdeStringHandle topicHandle = DdeStringHandle::Create(topic);
    if (!topicHandle)
        return DdeNoTopicHandle;
    auto opened =
        DdeConversation::Connect(Service, topicHandle.Name(), DdeClientConnectTimeoutMs, executor);
    if (!opened)
        return DdeConversationFailed;
    BindDdeClientCallback(*opened, callback);
    conversation = opened.get();
    // The pointer handed out stays valid until CloseConversations destroys this entry.
    conversations_.push_back(std::move(opened));
    return DdeConnected;
}

int DdeQuoteClient::Connect(DdeClientCallback callback, DdeExecutor executor) {
    // A repeated Connect first drops the previous conversations; Instance is cleared so an early
    // DdeInitFailed leaves it 0.
    CloseConversations();
    Instance = 0;
    if (!callback || !executor)
        return DdeInitFailed;
    Instance = NewDdeClientInstance();
    // The handle is created only to test the service name and is discarded at once; on failure
    // Instance stays set.
    if (!DdeStringHandle::Create(Service))
        return DdeNoServiceHandle;
    int result = DdeConnected;
    DdeConversation* shared = nullptr;
    // If the shared open fails, shared stays null and every item gets a null Conversation, but
    // handles are still created and the failure is kept in result.
    if (sharesOneConversation_)
        result = Open(Topic, callback, executor, shared);
    for (DdeQuoteClientItem* item : Items) {
        int itemResult = DdeConnected;
        if (sharesOneConversation_)
            item->Conversation = shared;
        else
            itemResult = Open(item->TopicName, callback, executor, item->Conversation);
        item->BidItem = DdeStringHandle::Create(item->BidItemName);
        item->AskItem = DdeStringHandle::Create(item->AskItemName);
        // A handle failure is recorded only for an item whose conversation opened, because a
        // conversation failure already ranks higher.
        if (itemResult == DdeConnected && (!item->BidItem || !item->AskItem))
            itemResult = DdeItemHandleFailed;
        if (Severity(itemResult) > Severity(result))
            result = itemResult;
    }
    return result;
}

void DdeQuoteClient::CloseConversations() {
    // Nulled first, so no item points at a conversation while it is being destroyed.
    for (DdeQuoteClientItem* item : Items)
        item->Conversation = nullptr;
    // Moved out first: ending a conversation must not find the list half cleared.
    auto closing = std::move(conversations_);
    // Clearing after the move leaves the moved-from vector definitely empty.
    conversations_.clear();
    closing.clear();
}

void DdeQuoteClient::Disconnect() {
    CloseConversations();
    // Handles are freed only after the conversations are closed.
    for (DdeQuoteClientItem* item : Items) {
        item->BidItem.Free();
        item->AskItem.Free();
    }
    Instance = 0;
}

bool DdeQuoteClient::StartAdvise() {
    // A null conversation or missing handle counts as a failure for that handle, but the remaining
    // handles are still tried.
    return ForEveryItem(Items, [](DdeConversation* conversation, const DdeStringHandle& name) {
        return conversation != nullptr && name &&
               conversation->AdviseStart(name.Name(), DdeFormatText, DdeClientAdviseTimeoutMs);
    });
}

bool DdeQuoteClient::StopAdvise() {
    return ForEveryItem(Items, [](DdeConversation* conversation, const DdeStringHandle& name) {
        return conversation != nullptr && name &&
               conversation->AdviseStop(name.Name(), DdeClientAdviseTimeoutMs);
    });
}

void DdeQuoteClient::CancelConversations() {
    for (const auto& conversation : conversations_)
        conversation->Cancel();
}

} // namespace kalvoris
