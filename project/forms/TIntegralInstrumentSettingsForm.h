#pragma once

#include "project/dialogs/IntegralLegSettings.h"
#include "project/forms/LegSettingsForm.h"

namespace kalvoris {

class TradeInstrument;

// The Integral leg dialog: one of the ten currency pairs.
class TIntegralInstrumentSettingsForm : public LegSettingsForm {
    Q_OBJECT
public:
    explicit TIntegralInstrumentSettingsForm(QWidget* parent = nullptr);

    void LoadInstrument(TLocalizator& localizator, const TradeInstrument& leg);
    void SaveInstrument(TradeInstrument& leg) const;
    IntegralLegSettings Fields() const;

    QComboBox* SecCodeCB = nullptr;
};

} // namespace kalvoris
