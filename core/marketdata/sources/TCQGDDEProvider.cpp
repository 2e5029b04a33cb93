/*
 * Runs the CQG DDE client with a conversation of its own per leg. AddItem records the names and
 * the leg. Connect creates the string handles and one conversation per item on that item's topic.
 * StartAdvise and StopAdvise run advise loops on every item's bid and ask, and Disconnect ends the
 * conversations before freeing the handles. The advise calls count an item without a conversation
 * as failed, so Connect comes first.
 */
#include "core/marketdata/sources/TCQGDDEProvider.h"

namespace kalvoris {

using kalvoris::dde::DdeConversation;
using kalvoris::dde::DdeFormatText;
using kalvoris::dde::DdeStringHandle;

namespace {

// Failures that the connect command refuses rank above a missing item handle, which it accepts.
int Severity(int result) {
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

} // namespace

void TCQGDDEProvider::AddItem(const char* bidItemName, const char* askItemName,
                              const char* topicName, TradeInstrument* leg) {
    auto item = std::make_unique<TCQGDDEItem>();
    // A null name is stored as an empty string.
    item->BidItemName = bidItemName != nullptr ? bidItemName : "";
    item->AskItemName = askItemName != nullptr ? askItemName : "";
    item->TopicName = topicName != nullptr ? topicName : "";
    item->Leg = leg;
    Items.Push(item.get());
    // Released only after Push, so the item is deleted if Push throws.
    item.release();
}

int TCQGDDEProvider::Connect(DdeClientCallback callback, kalvoris::dde::DdeExecutor executor) {
    // Old conversations are dropped first, so a failed reconnect leaves none of them bound to the
    // callback.
    for (TCQGDDEItem* item : Items)
        item->Conversation.reset();
    Instance = 0;
    if (!callback || !executor)
        return DdeInitFailed;
    Instance = NewDdeClientInstance();
    ServiceHandle = DdeStringHandle::Create(Service);
    if (!ServiceHandle)
        return DdeNoServiceHandle;
    // Keeps the most severe item result. For example, one item with DdeItemHandleFailed (1) and
    // another with DdeNoTopicHandle (2) make Connect return DdeNoTopicHandle.
    int result = DdeConnected;
    for (TCQGDDEItem* item : Items) {
        item->TopicHandle = DdeStringHandle::Create(item->TopicName);
        item->BidItem = DdeStringHandle::Create(item->BidItemName);
        item->AskItem = DdeStringHandle::Create(item->AskItemName);
        int itemResult = DdeConnected;
        if (item->TopicHandle) {
            item->Conversation =
                DdeConversation::Connect(ServiceHandle.Name(), item->TopicHandle.Name(),
                                         DdeClientConnectTimeoutMs, executor);
            if (!item->Conversation)
                itemResult = DdeConversationFailed;
            else
                BindDdeClientCallback(*item->Conversation, callback);
        } else {
            itemResult = DdeNoTopicHandle;
        }
        // Missing bid or ask handles only downgrade an item that did connect; a failed topic or
        // conversation already ranks higher.
        if (itemResult == DdeConnected && (!item->BidItem || !item->AskItem))
            itemResult = DdeItemHandleFailed;
        if (Severity(itemResult) > Severity(result))
            result = itemResult;
    }
    return result;
}

void TCQGDDEProvider::Disconnect() {
    for (TCQGDDEItem* item : Items) {
        item->Conversation.reset();
        item->TopicHandle.Free();
        item->BidItem.Free();
        item->AskItem.Free();
    }
    ServiceHandle.Free();
    Instance = 0;
}

namespace {

template <class Transaction> bool ForEveryItem(DynArrayRef<TCQGDDEItem>& items, Transaction run) {
    bool all = true;
    for (TCQGDDEItem* item : items) {
        // run is called before && so a failure never skips the remaining items. The result is true
        // only if every call succeeds, and true for no items.
        all = run(*item, item->BidItem) && all;
        all = run(*item, item->AskItem) && all;
    }
    return all;
}

} // namespace

bool TCQGDDEProvider::StartAdvise() {
    return ForEveryItem(Items, [](TCQGDDEItem& item, const DdeStringHandle& name) {
        // An item without a conversation or handle counts as a failure without a call.
        return item.Conversation && name &&
               item.Conversation->AdviseStart(name.Name(), DdeFormatText, DdeClientAdviseTimeoutMs);
    });
}

bool TCQGDDEProvider::StopAdvise() {
    return ForEveryItem(Items, [](TCQGDDEItem& item, const DdeStringHandle& name) {
        return item.Conversation && name &&
               item.Conversation->AdviseStop(name.Name(), DdeClientAdviseTimeoutMs);
    });
}

} // namespace kalvoris
