#pragma once

#include "core/marketdata/DdeQuote.h"
#include "core/marketdata/QuoteEntryCopy.h"
#include "core/marketdata/quik/TDdeQueItem.h"
#include "platform/text/DateTime.h"

#include <memory>
#include <variant>

namespace kalvoris {

enum TIncomingKind : int {
    ikQuikBlock = 0,       // payload TDdeQueItem
    ikMTQuote = 1,         // payload QuoteEntryCopy of an Ostrix quote
    ikSaxoQuote = 2,       // payload QuoteEntryCopy of a Venlow quote
    ikQuoteSpeedQuote = 3, // payload DdeQuote
    ikCQGQuote = 5,        // payload DdeQuote
};

// What an item carries: a QUIK block, an exchange-library quote or a DDE client quote.
using TIncomingPayload = std::variant<std::monostate, TDdeQueItem, QuoteEntryCopy, DdeQuote>;

// One queued market-data item: its kind, the time it was stamped with (date and time in one
// value; the codes are made from it where they are needed), and its payload. The item holds its
// payload, so whatever is still queued at shut-down or dropped on the way is freed with it.
struct TIncomingItem {
    int Kind = ikQuikBlock;
    TDateTime Time = 0.0;
    TIncomingPayload Data;

    // An item stamped with the time given (the clock now for a live source).
    template <class T>
    static std::unique_ptr<TIncomingItem> Make(int kind, T payload, TDateTime time) {
        auto item = std::make_unique<TIncomingItem>();
        item->Kind = kind;
        item->Time = time;
        item->Data = std::move(payload);
        return item;
    }

    // The payload when it is a T, else null.
    template <class T> const T* DataAs() const { return std::get_if<T>(&Data); }
};

} // namespace kalvoris
