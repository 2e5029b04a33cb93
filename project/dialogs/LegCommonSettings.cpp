/*
 * Moves a leg's weight, time source, time shift and data-collection flag between the leg and the
 * dialog fields. Save loads the leg again into a scratch copy and writes only the fields that
 * differ from it.
 */
#include "project/dialogs/LegCommonSettings.h"

#include "core/structure/TradeInstrument.h"
#include "project/dialogs/NumberBox.h"

#include <algorithm>

namespace kalvoris {

void LegCommonSettings::Load(const TradeInstrument& leg) {
    Weight = NumberBox::TextOf(leg.Weight);
    // Any nonzero source shows as 1, so a stored 2 stays 2 unless the choice is changed.
    TimeSource = leg.DateTimeSource == 0 ? 0 : 1;
    TimeShift = std::clamp(leg.TimeZoneShift, TimeShiftMinimum, TimeShiftMaximum);
    CollectData = leg.CollectData != 0;
}

void LegCommonSettings::Save(TradeInstrument& leg) const {
    // A field still showing what it was loaded with keeps the leg's value.
    LegCommonSettings shown;
    shown.Load(leg);
    if (Weight != shown.Weight)
        leg.Weight = NumberBox::RealOf(Weight);
    if (TimeSource != shown.TimeSource)
        leg.DateTimeSource = TimeSource == 0 ? 0 : 1;
    if (TimeShift != shown.TimeShift)
        leg.TimeZoneShift = std::clamp(TimeShift, TimeShiftMinimum, TimeShiftMaximum);
    if (CollectData != shown.CollectData)
        leg.CollectData = CollectData ? 1 : 0;
}

} // namespace kalvoris
