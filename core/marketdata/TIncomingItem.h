#pragma once

#include "platform/text/DateTime.h"

#include <cstdint>
#include <memory>

enum TIncomingKind : int {
    ikQuikBlock = 0,       // payload TDdeQueItem
    ikMTQuote = 1,         // payload QuoteEntryCopy of an Ostrix quote
    ikSaxoQuote = 2,       // payload QuoteEntryCopy of a Venlow quote
    ikQuoteSpeedQuote = 3, // payload DdeQuote
    ikCQGQuote = 5,        // payload DdeQuote
};

// One queued market-data item: its kind, the time it was stamped with, whole and in parts, and
// its payload. Data keeps the payload's own deleter, so whatever is still queued at shut-down or
// dropped on the way is freed with the item.
struct TIncomingItem {
    int Kind = ikQuikBlock;
    TDateTime Time = 0.0;
    std::uint16_t Day = 0, Month = 0, Year = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
    std::shared_ptr<void> Data;

    // An item stamped with the time given (the clock now for a live source).
    template <class T>
    static std::unique_ptr<TIncomingItem> Make(int kind, std::unique_ptr<T> payload,
                                               TDateTime time) {
        auto item = std::make_unique<TIncomingItem>();
        item->Kind = kind;
        item->Stamp(time);
        item->Data = std::shared_ptr<T>(std::move(payload));
        return item;
    }

    template <class T> T* DataAs() const { return static_cast<T*>(Data.get()); }

    // Sets Time and its parts.
    void Stamp(TDateTime time);
};
