/*
 * Moves a leading-only leg's symbol and common fields to and from the dialog.
 */
#include "project/dialogs/SimpleLeadingLegSettings.h"

#include "core/structure/TradeInstrument.h"

namespace kalvoris {

void SimpleLeadingLegSettings::LoadInstrument(const TradeInstrument& leg) {
    SecCode = leg.SecCode;
    Common.Load(leg);
}

void SimpleLeadingLegSettings::SaveInstrument(TradeInstrument& leg) const {
    // Unlike the other leg dialogs, this always writes the symbol, changed or not.
    leg.SecCode = SecCode;
    leg.MinSharesCountStep = 0;
    Common.Save(leg);
}

} // namespace kalvoris
