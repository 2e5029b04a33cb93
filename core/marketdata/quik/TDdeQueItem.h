#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvoris {

// The payload of a queued QUIK block: the poked bytes, the topic ("[book]sheet") and the item
// (the cell range, R1C1:R10C6).
struct TDdeQueItem {
    std::vector<std::uint8_t> Data;
    std::string Topic;
    std::string Item;

    std::uint32_t Size() const { return static_cast<std::uint32_t>(Data.size()); }
};

} // namespace kalvoris
