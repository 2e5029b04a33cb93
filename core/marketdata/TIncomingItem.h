#pragma once

#include "core/marketdata/DdeQuote.h"
#include "core/marketdata/QuoteEntryCopy.h"
#include "core/marketdata/quik/TDdeQueItem.h"
#include "platform/text/DateTime.h"

#include <cstdint>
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

// One queued market-data item: its kind, the time it was stamped with, whole and in parts, and
// its payload. The item holds its payload, so whatever is still queued at shut-down or dropped on
// the way is freed with it.
struct TIncomingItem {
    int Kind = ikQuikBlock;
    TDateTime Time = 0.0;
    std::uint16_t Day = 0, Month = 0, Year = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
    TIncomingPayload Data;

    // An item stamped with the time given (the clock now for a live source).
    template <class T>
    static std::unique_ptr<TIncomingItem> Make(int kind, T payload, TDateTime time) {
        auto item = std::make_unique<TIncomingItem>();
        item->Kind = kind;
        item->Stamp(time);
        item->Data = std::move(payload);
        return item;
    }

    // The payload when it is a T, else null.
    template <class T> const T* DataAs() const { return std::get_if<T>(&Data); }

    // Sets Time and its parts.
    void Stamp(TDateTime time);
};

} // namespace kalvoris
