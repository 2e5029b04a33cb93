#pragma once

#include "project/dialogs/LegCommonSettings.h"

#include <string>

namespace kalvoris {

class TradeInstrument;

// The QUIK leg dialog's fields: codes, lot size, price step, lots per spread unit, the price of a
// step, and the price offsets of opening and closing orders. Real boxes hold their text.
struct QuikLegSettings {
    static constexpr int LotSizeMinimum = 1;
    static constexpr int LotSizeMaximum = 999999999;
    static constexpr int LotsMinimum = 0;
    static constexpr int LotsMaximum = 999999999;

    std::string ClassCode;
    std::string SecCode;
    int LotSize = 1;
    std::string MinPriceStep;
    int MinSharesCountStep = 1; // lots per spread unit, a whole number
    int StepPriceMode = 0;      // 0 not used, 1 fixed, 2 from the QUIK table
    std::string StepPrice;
    int DeltaOpenPriceType = 0; // 0 constant, 1 percent
    std::string DeltaOpenPrice;
    std::string DeltaOpenPricePerc;
    int DeltaMarketPriceType = 0;
    std::string DeltaMarketPrice;
    std::string DeltaMarketPricePerc;
    LegCommonSettings Common;

    void LoadInstrument(const TradeInstrument& leg);
    void SaveInstrument(TradeInstrument& leg) const;

    // Which boxes may be edited.
    bool StepPriceEnabled() const { return StepPriceMode == 1; }
    bool OpenConstEnabled() const { return DeltaOpenPriceType == 0; }
    bool OpenPercEnabled() const { return DeltaOpenPriceType != 0; }
    bool MarketConstEnabled() const { return DeltaMarketPriceType == 0; }
    bool MarketPercEnabled() const { return DeltaMarketPriceType != 0; }
};

} // namespace kalvoris
