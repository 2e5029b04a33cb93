/*
 * Copies the fields shared by every leg kind between a leg and its dialog: the weight as text
 * through NumberBox, the time source as 0 or 1, the time shift clamped to its range on both load
 * and save, and the collect flag as a bool stored as 0 or 1.
 */
#include "project/LegCommonSettings.h"

#include "core/structure/TradeInstrument.h"
#include "project/NumberBox.h"

#include <algorithm>

namespace kalvoris {

void LegCommonSettings::Load(const TradeInstrument& leg) {
    Weight = NumberBox::TextOf(leg.Weight);
    TimeSource = leg.DateTimeSource == 0 ? 0 : 1;
    TimeShift = std::clamp(leg.TimeZoneShift, TimeShiftMinimum, TimeShiftMaximum);
    CollectData = leg.CollectData != 0;
}

void LegCommonSettings::Save(TradeInstrument& leg) const {
    leg.Weight = NumberBox::RealOf(Weight);
    leg.DateTimeSource = TimeSource == 0 ? 0 : 1;
    leg.TimeZoneShift = std::clamp(TimeShift, TimeShiftMinimum, TimeShiftMaximum);
    leg.CollectData = CollectData ? 1 : 0;
}

} // namespace kalvoris
