#include "project/dialogs/IntegralLegSettings.h"

#include "core/structure/TradeInstrument.h"

namespace kalvoris {

const std::array<const char*, 10> IntegralLegSettings::Pairs = {
    "EUR/USD", "USD/JPY", "GBP/USD", "EUR/GBP", "USD/CHF",
    "EUR/JPY", "EUR/CHF", "USD/CAD", "AUD/USD", "GBP/JPY"};

void IntegralLegSettings::LoadInstrument(const TradeInstrument& leg) {
    Pair = -1;
    for (std::size_t i = 0; i < Pairs.size(); ++i)
        if (leg.SecCode == Pairs[i])
            Pair = static_cast<int>(i);
    Common.Load(leg);
}

void IntegralLegSettings::SaveInstrument(TradeInstrument& leg) const {
    // A list left as loaded keeps the code, also one that is none of the ten pairs.
    IntegralLegSettings shown;
    shown.LoadInstrument(leg);
    const bool chosen = Pair >= 0 && Pair < static_cast<int>(Pairs.size());
    if (Pair != shown.Pair)
        leg.SecCode = chosen ? Pairs[static_cast<std::size_t>(Pair)] : "";
    leg.MinSharesCountStep = 0;
    Common.Save(leg);
}

} // namespace kalvoris
