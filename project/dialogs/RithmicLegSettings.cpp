/*
 * Splits a Rithmic code "exchange.symbol" into an exchange and a symbol, and joins them again on
 * save. A code without a dot loads with the default exchange and the whole code as the symbol.
 */
#include "project/dialogs/RithmicLegSettings.h"

#include "core/structure/TradeInstrument.h"

namespace kalvoris {

const std::array<const char*, 8> RithmicLegSettings::Exchanges = {"CBOT",  "CME", "COMEX", "EDGX",
                                                                  "EUREX", "IEX", "NYBOT", "NYMEX"};

void RithmicLegSettings::LoadInstrument(const TradeInstrument& leg) {
    const std::size_t dot = leg.SecCode.find('.');
    if (dot == std::string::npos) {
        Exchange = DefaultExchange;
        SecCode = leg.SecCode;
    } else {
        // Only the first dot splits: "CME.ES.Z" gives exchange "CME" and symbol "ES.Z".
        Exchange = leg.SecCode.substr(0, dot);
        SecCode = leg.SecCode.substr(dot + 1);
    }
    Common.Load(leg);
}

void RithmicLegSettings::SaveInstrument(TradeInstrument& leg) const {
    // An untouched pair of boxes keeps the code, also one without an exchange.
    RithmicLegSettings shown;
    shown.LoadInstrument(leg);
    if (Exchange != shown.Exchange || SecCode != shown.SecCode)
        leg.SecCode = Exchange + "." + SecCode;
    leg.MinSharesCountStep = 0;
    Common.Save(leg);
}

} // namespace kalvoris
