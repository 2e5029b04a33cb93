/*
 * Stores the time and splits it into seven calendar and clock fields, each narrowed to 16 bits.
 */
#include "core/marketdata/TIncomingItem.h"

namespace kalvoris {

void TIncomingItem::Stamp(TDateTime time) {
    Time = time;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // Date and time are decoded from the same value, so all seven fields describe one instant.
    DecodeDate(time, y, mo, d);
    DecodeTime(time, h, mi, s, ms);
    Year = static_cast<std::uint16_t>(y);
    Month = static_cast<std::uint16_t>(mo);
    Day = static_cast<std::uint16_t>(d);
    Hour = static_cast<std::uint16_t>(h);
    Min = static_cast<std::uint16_t>(mi);
    Sec = static_cast<std::uint16_t>(s);
    MSec = static_cast<std::uint16_t>(ms);
}

} // namespace kalvoris
