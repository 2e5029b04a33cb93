#pragma once

// Records, codes and messages of the exchange libraries Ostrix, Venlow and Gorrick, as their
// C++ callers see them; the records themselves are those of the libraries' C headers.

#include "exchange/ExchangeApi.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)

namespace kalvoris::exchange {

// Results of the exported operations.
enum : int {
    ResultDone = 1,
    ResultNothing = 0,
    ResultOutOfRange = -1,
    ResultTimeout = -2,
    ResultNoSuchKey = -3,
    ResultNoSuchSymbol = -4,
    ResultMappingNotCreated = -5,
    ResultViewNotMapped = -6,
};

// Window messages the libraries post (wParam and lParam 0 unless stated).
enum : std::uint32_t {
    WM_USER_BASE = 1024,
    WM_MT_DATA = WM_USER_BASE + 2,
    WM_SAXO_DATA = WM_USER_BASE + 3,
    WM_QUIK_REPLY = WM_USER_BASE + 4,
    // wParam 2: a transaction was queued; wParam 1: the terminal's last system has left.
    WM_QUIK_COMMAND = WM_USER_BASE + 5,
};

enum : int {
    QUOTE_STATUS_LIVE = 0,
    QUOTE_STATUS_NO_DATA = 1,
    QUOTE_STATUS_CLOSING = 2,
};

enum : int {
    QUIK_REPLY_TRANSACTION = 0,
    QUIK_REPLY_CONNECT_ERROR = 1,
    QUIK_REPLY_CONNECTION_STATUS = 2,
    QUIK_REPLY_TRANSACTION_ERROR = 3,
};

enum : int {
    MT_COMMAND_RELOAD_SYMBOLS = 100,
    MT_COMMAND_ADD_SYMBOL = 101,
    MT_COMMAND_REMOVE_SYMBOL = 102,
};

using QuoteEntry = ::KalvorisQuoteEntry;
using PositionEntry = ::KalvorisPositionEntry;
using ReplyEntry = ::KalvorisReplyEntry;
using ExtendedReplyEntry = ::KalvorisExtendedReplyEntry;
using TransReplyEntry = ::KalvorisTransReplyEntry;

static_assert(offsetof(QuoteEntry, symbol) == 4 && offsetof(QuoteEntry, day) == 20 &&
              offsetof(QuoteEntry, second) == 30 && offsetof(QuoteEntry, receiptDay) == 32 &&
              offsetof(QuoteEntry, receiptHour) == 38 &&
              offsetof(QuoteEntry, receiptMillisecond) == 44 &&
              offsetof(QuoteEntry, price1) == 48 && offsetof(QuoteEntry, price2) == 56 &&
              offsetof(QuoteEntry, status) == 64 && sizeof(QuoteEntry) == 72);
static_assert(offsetof(PositionEntry, symbol) == 4 && offsetof(PositionEntry, position) == 24 &&
              sizeof(PositionEntry) == 32);
static_assert(offsetof(ReplyEntry, key) == 4 && offsetof(ReplyEntry, error) == 8 &&
              offsetof(ReplyEntry, value) == 16 && sizeof(ReplyEntry) == 24);
static_assert(offsetof(ExtendedReplyEntry, value) == 16 &&
              offsetof(ExtendedReplyEntry, text) == 24 && sizeof(ExtendedReplyEntry) == 48);
static_assert(offsetof(TransReplyEntry, status) == 4 && offsetof(TransReplyEntry, replyCode) == 8 &&
              offsetof(TransReplyEntry, result) == 12 &&
              offsetof(TransReplyEntry, orderNumber) == 16 &&
              offsetof(TransReplyEntry, message) == 24 &&
              offsetof(TransReplyEntry, extendedErrorCode) == 280 &&
              offsetof(TransReplyEntry, errorMessage) == 284 && sizeof(TransReplyEntry) == 544);

} // namespace kalvoris::exchange

#pragma pack(pop)
