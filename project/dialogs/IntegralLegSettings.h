#pragma once

#include "project/dialogs/LegCommonSettings.h"

#include <array>
#include <string>

namespace kalvoris {

class TradeInstrument;

// The Integral leg dialog's fields: one of the ten currency pairs. OK stores 0 lots per spread
// unit: the leg only leads.
struct IntegralLegSettings {
    static const std::array<const char*, 10> Pairs;

    int Pair = -1; // index in Pairs; -1 none
    LegCommonSettings Common;

    void LoadInstrument(const TradeInstrument& leg);
    void SaveInstrument(TradeInstrument& leg) const;
};

} // namespace kalvoris
