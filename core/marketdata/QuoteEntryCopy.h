#pragma once

#include "exchange/ExchangeRecords.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace kalvoris {

// The part of an Ostrix or Venlow quote record that the market-data thread reads, copied out of
// the library's record so the queued item does not depend on the record's memory. A quote whose
// status is not live carries no prices: a leg price of 0 means the leg has no quote.
struct QuoteEntryCopy {
    std::int32_t Key = 0; // the leg's Account
    std::string Symbol;   // at most 16 characters, up to the first NUL
    std::uint16_t Day = 0, Month = 0, Year = 0, Hour = 0, Minute = 0, Second = 0;
    double Offer = 0.0;
    double Bid = 0.0;

    static constexpr std::int32_t LiveStatus = 0;

    static QuoteEntryCopy From(const kalvoris::exchange::QuoteEntry& entry) {
        QuoteEntryCopy copy;
        copy.Key = entry.key;
        // The library does not promise a terminating NUL in the 16 bytes.
        const void* end = std::memchr(entry.symbol, 0, sizeof(entry.symbol));
        std::size_t length =
            end ? static_cast<std::size_t>(static_cast<const char*>(end) - entry.symbol)
                : sizeof(entry.symbol);
        copy.Symbol.assign(entry.symbol, length);
        copy.Day = entry.day;
        copy.Month = entry.month;
        copy.Year = entry.year;
        copy.Hour = entry.hour;
        copy.Minute = entry.minute;
        copy.Second = entry.second;
        if (entry.status == LiveStatus) {
            copy.Offer = entry.price1;
            copy.Bid = entry.price2;
        }
        return copy;
    }
};

} // namespace kalvoris
