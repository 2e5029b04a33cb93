#pragma once

#include "platform/dde/DdeConversation.h"

#include <atomic>
#include <functional>
#include <string>

namespace kalvoris {

// What a DDE client's callback is told about.
enum class DdeClientTransaction {
    AdviseData, // an advised item changed
    Disconnect, // the server ended the conversation
};

// The callback a quote client connects with; it runs on the owner's thread (the thread whose
// executor the client was connected with). topic and item are empty for a disconnect.
using DdeClientCallback =
    std::function<void(DdeClientTransaction type, kalvoris::dde::DdeConversation& conversation,
                       const std::string& topic, const std::string& item)>;

// Routes a conversation's advise data and its end to callback.
inline void BindDdeClientCallback(kalvoris::dde::DdeConversation& conversation,
                                  const DdeClientCallback& callback) {
    auto* conv = &conversation;
    // The conversation delivers nothing once it is destroyed, so conv stays valid here.
    conversation.SetAdviseHandler(
        [conv, callback](const std::string& item, uint32_t, const kalvoris::dde::DdeBytes&) {
            callback(DdeClientTransaction::AdviseData, *conv, conv->Topic(), item);
        });
    conversation.SetDisconnectHandler(
        [conv, callback] { callback(DdeClientTransaction::Disconnect, *conv, {}, {}); });
}

// A new DDE client instance id, never 0.
inline int NewDdeClientInstance() {
    static std::atomic<int> next{0};
    int id = ++next;
    return id != 0 ? id : ++next;
}

} // namespace kalvoris
