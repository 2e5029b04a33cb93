#pragma once

#include "project/dialogs/LegCommonSettings.h"

#include <array>
#include <string>

namespace kalvoris {

class TradeInstrument;

// The Rithmic leg dialog's fields: an exchange and a symbol, stored as "exchange.symbol". OK
// stores 0 lots per spread unit: the leg only leads.
struct RithmicLegSettings {
    static const std::array<const char*, 8> Exchanges;
    static constexpr const char* DefaultExchange = "CME";

    std::string Exchange; // an editable list
    std::string SecCode;
    LegCommonSettings Common;

    void LoadInstrument(const TradeInstrument& leg);
    void SaveInstrument(TradeInstrument& leg) const;
};

} // namespace kalvoris
