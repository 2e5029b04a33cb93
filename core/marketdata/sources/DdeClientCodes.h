#pragma once

namespace kalvoris {

// Results of a quote DDE client's Connect. The connect commands take DdeConnected and
// DdeItemHandleFailed as connected.
enum DdeConnectResult : int {
    DdeConnected = 0,
    DdeInitFailed = 1, // the DDE client could not be initialised
    DdeNoServiceHandle = 2,
    DdeNoTopicHandle = 3,
    DdeItemHandleFailed = 4,   // a bid or ask item has no string handle
    DdeConversationFailed = 5, // a conversation could not be opened
};

// Time-outs of the quote DDE clients' transactions.
inline constexpr int DdeClientConnectTimeoutMs = 2000;
inline constexpr int DdeClientAdviseTimeoutMs = 1000;
inline constexpr int DdeClientRequestTimeoutMs = 1000;

} // namespace kalvoris
