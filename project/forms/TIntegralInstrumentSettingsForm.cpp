/*
 * Builds the leg dialog as one pair combo plus the base weight row, and moves the leg through
 * IntegralLegSettings: LoadInstrument selects the stored pair by index, and SaveInstrument writes
 * the combo's current index back.
 */
#include "project/forms/TIntegralInstrumentSettingsForm.h"

#include "core/structure/TradeInstrument.h"

#include <QComboBox>

namespace kalvoris {

TIntegralInstrumentSettingsForm::TIntegralInstrumentSettingsForm(QWidget* parent)
    : LegSettingsForm(parent, "IntegralInstrumentSettingsForm", "Настройки инструмента Integral") {
    SecCodeCB = new QComboBox(MainTS);
    SecCodeCB->setObjectName("SecCodeCB");
    for (const char* pair : IntegralLegSettings::Pairs)
        SecCodeCB->addItem(pair);
    // Starts with no pair chosen; currentIndex reads -1 until a leg is loaded or the user picks a
    // pair.
    SecCodeCB->setCurrentIndex(-1);
    AddMainRow("SecCodeL", "Код инструмента:", SecCodeCB);
    AddWeightRow();
}

void TIntegralInstrumentSettingsForm::LoadInstrument(TLocalizator& localizator,
                                                     const TradeInstrument& leg) {
    Localize(localizator);
    IntegralLegSettings fields;
    fields.LoadInstrument(leg);
    // The items were added in the order of IntegralLegSettings::Pairs, so Pair is an index into
    // that list.
    SecCodeCB->setCurrentIndex(fields.Pair);
    ShowCommon(fields.Common);
}

IntegralLegSettings TIntegralInstrumentSettingsForm::Fields() const {
    IntegralLegSettings fields;
    fields.Pair = SecCodeCB->currentIndex();
    ReadCommon(fields.Common);
    return fields;
}

void TIntegralInstrumentSettingsForm::SaveInstrument(TradeInstrument& leg) const {
    Fields().SaveInstrument(leg);
}

} // namespace kalvoris
