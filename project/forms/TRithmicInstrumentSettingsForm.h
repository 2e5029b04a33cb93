#pragma once

#include "project/dialogs/RithmicLegSettings.h"
#include "project/forms/LegSettingsForm.h"

namespace kalvoris {

class TradeInstrument;

// The Rithmic leg dialog: the exchange and the symbol side by side.
class TRithmicInstrumentSettingsForm : public LegSettingsForm {
    Q_OBJECT
public:
    explicit TRithmicInstrumentSettingsForm(QWidget* parent = nullptr);

    void LoadInstrument(TLocalizator& localizator, const TradeInstrument& leg);
    void SaveInstrument(TradeInstrument& leg) const;
    RithmicLegSettings Fields() const;

    QComboBox* StockCodeCB = nullptr;
    QLineEdit* SecCodeE = nullptr;
};

} // namespace kalvoris
