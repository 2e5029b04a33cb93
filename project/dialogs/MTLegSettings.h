#pragma once

#include "project/dialogs/LegCommonSettings.h"

#include <string>

namespace kalvoris {

class TradeInstrument;

// The MetaTrader leg dialog's fields: account, symbol, lots per spread unit, whether the leg is
// executed first (the signal leg), slippage and stops. Number boxes hold their text.
struct MTLegSettings {
    std::string Account; // an integer box
    std::string SecCode;
    std::string MinSharesCountStep; // lots, two decimals once the box is left
    bool SignalInstrument = false;
    std::string OpenSlippage;
    std::string CloseSlippage;
    std::string TakeProfit;
    std::string StopLoss;
    LegCommonSettings Common;

    void LoadInstrument(const TradeInstrument& leg, bool signalLeg);
    // Writes the fields into the leg and the signal-leg flag.
    void SaveInstrument(TradeInstrument& leg, bool& signalLeg) const;
};

} // namespace kalvoris
