/*
 * Runs the QuoteSpeed DDE client over one conversation on the service and topic, shared by every
 * leg. Connect creates the service, topic and per-leg item handles and then the conversation.
 * StartAdvise and StopAdvise run advise loops on each leg's bid and ask items through it, and
 * Disconnect drops the conversation before freeing the handles.
 */
#include "core/marketdata/sources/TQSDDEProvider.h"

namespace kalvoris {

using kalvoris::dde::DdeConversation;
using kalvoris::dde::DdeFormatText;
using kalvoris::dde::DdeStringHandle;

void TQSDDEProvider::AddItem(const char* bidItemName, const char* askItemName,
                             TradeInstrument* leg) {
    auto item = std::make_unique<TQSDDEItem>();
    item->BidItemName = bidItemName != nullptr ? bidItemName : "";
    item->AskItemName = askItemName != nullptr ? askItemName : "";
    item->Leg = leg;
    Items.Push(item.get());
    item.release();
}

int TQSDDEProvider::Connect(DdeClientCallback callback, kalvoris::dde::DdeExecutor executor) {
    // The old conversation is dropped first, so every early return leaves none.
    Conversation.reset();
    Instance = 0;
    if (!callback || !executor)
        return DdeInitFailed;
    Instance = NewDdeClientInstance();
    ServiceHandle = DdeStringHandle::Create(Service);
    if (!ServiceHandle)
        return DdeNoServiceHandle;
    TopicHandle = DdeStringHandle::Create(Topic);
    if (!TopicHandle)
        return DdeNoTopicHandle;
    int result = DdeConnected;
    for (TQSDDEItem* item : Items) {
        item->BidItem = DdeStringHandle::Create(item->BidItemName);
        item->AskItem = DdeStringHandle::Create(item->AskItemName);
        if (!item->BidItem || !item->AskItem)
            result = DdeItemHandleFailed;
    }
    Conversation = DdeConversation::Connect(ServiceHandle.Name(), TopicHandle.Name(),
                                            DdeClientConnectTimeoutMs, std::move(executor));
    // A failed conversation outranks any missing item handle.
    if (!Conversation)
        return DdeConversationFailed;
    BindDdeClientCallback(*Conversation, callback);
    return result;
}

void TQSDDEProvider::Disconnect() {
    Conversation.reset();
    for (TQSDDEItem* item : Items) {
        item->BidItem.Free();
        item->AskItem.Free();
    }
    ServiceHandle.Free();
    TopicHandle.Free();
    Instance = 0;
}

namespace {

template <class Transaction> bool ForEveryItem(DynArrayRef<TQSDDEItem>& items, Transaction run) {
    bool all = true;
    for (TQSDDEItem* item : items) {
        // run comes before && so each handle is tried even after a failure; the result is true
        // only when all succeed.
        all = run(item->BidItem) && all;
        all = run(item->AskItem) && all;
    }
    return all;
}

} // namespace

bool TQSDDEProvider::StartAdvise() {
    return ForEveryItem(Items, [this](const DdeStringHandle& name) {
        // Without a conversation every handle counts as failed.
        return Conversation && name &&
               Conversation->AdviseStart(name.Name(), DdeFormatText, DdeClientAdviseTimeoutMs);
    });
}

bool TQSDDEProvider::StopAdvise() {
    return ForEveryItem(Items, [this](const DdeStringHandle& name) {
        return Conversation && name &&
               Conversation->AdviseStop(name.Name(), DdeClientAdviseTimeoutMs);
    });
}

} // namespace kalvoris
