#pragma once

#include "exchange/ExchangeRecords.h"

namespace kalvoris {

// The exchange-library entries that order execution calls, bound at start-up (null while the
// library is not loaded).
struct OrderEntryPoints {
    // Gorrick
    int (*GorrickSetCommand)(int system, int terminal, int commandId,
                             const char* transStr) = nullptr;
    int (*GorrickGetReply)(int system, int commandId,
                           kalvoris::exchange::TransReplyEntry* out) = nullptr;
    int (*GorrickVoidCommand)(int system, int terminal, int commandId) = nullptr;
    // Sleeps until a reply to the command waits, at most timeoutMs; null without the wake-up.
    int (*GorrickWaitReply)(int system, int commandId, int timeoutMs) = nullptr;
    // Ostrix
    int (*OstrixSetCommand)(int system, int commandId, int key, const char* symbol, int type,
                            double volume, double price, double slippage, double takeProfit,
                            double stopLoss) = nullptr;
    int (*OstrixGetReply)(int system, int commandId, int key,
                          kalvoris::exchange::ReplyEntry* out) = nullptr;
    // Sleeps until a reply to the command waits, at most timeoutMs; null without the wake-up.
    int (*OstrixWaitReply)(int system, int commandId, int key, int timeoutMs) = nullptr;
};

} // namespace kalvoris
