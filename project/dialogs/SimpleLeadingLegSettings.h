#pragma once

#include "project/dialogs/LegCommonSettings.h"

#include <string>

namespace kalvoris {

class TradeInstrument;

// The fields of the dialog of SaxoTrader, CQG, dxFeed and LMAX legs: the symbol as typed. OK
// stores 0 lots per spread unit: the leg only leads.
struct SimpleLeadingLegSettings {
    std::string SecCode;
    LegCommonSettings Common;

    void LoadInstrument(const TradeInstrument& leg);
    void SaveInstrument(TradeInstrument& leg) const;
};

} // namespace kalvoris
