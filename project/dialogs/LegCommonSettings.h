#pragma once

#include <string>

namespace kalvoris {

class TradeInstrument;

// What every leg dialog edits: the weight on its first page, the time source, time shift and
// data collection on its second.
struct LegCommonSettings {
    static constexpr int TimeShiftMinimum = -23;
    static constexpr int TimeShiftMaximum = 23;

    std::string Weight; // a real box
    int TimeSource = 0; // 0 the terminal's time, 1 the computer's
    int TimeShift = 0;  // hours
    bool CollectData = false;

    void Load(const TradeInstrument& leg);
    // Writes the fields the user changed into the leg they were loaded from; a field still
    // showing its loaded value leaves the leg's value as it was.
    void Save(TradeInstrument& leg) const;
};

} // namespace kalvoris
