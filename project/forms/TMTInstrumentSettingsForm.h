/*
 * Declares the leg dialog with the signal-leg check box; unlike TInstrumentSettingsForm and
 * TIntegralInstrumentSettingsForm, its load and save carry a separate signalLeg flag beside the
 * TradeInstrument.
 */
#pragma once

#include "project/dialogs/MTLegSettings.h"
#include "project/forms/LegSettingsForm.h"

namespace kalvoris {

class TradeInstrument;

// The MetaTrader leg dialog, the one leg dialog that offers the signal-leg flag.
class TMTInstrumentSettingsForm : public LegSettingsForm {
    Q_OBJECT
public:
    explicit TMTInstrumentSettingsForm(QWidget* parent = nullptr);

    void LoadInstrument(TLocalizator& localizator, const TradeInstrument& leg, bool signalLeg);
    // signalLeg is passed by reference to MTLegSettings::SaveInstrument together with the form's
    // fields.
    void SaveInstrument(TradeInstrument& leg, bool& signalLeg) const;
    MTLegSettings Fields() const;

    QLineEdit* AccountE = nullptr;
    QLineEdit* SecCodeE = nullptr;
    QLineEdit* MinSharesCountStepE = nullptr;
    QCheckBox* SignalInstrumentCB = nullptr;
    QLineEdit* OpenSlippageE = nullptr;
    QLineEdit* CloseSlippageE = nullptr;
    QLineEdit* TakeProfitE = nullptr;
    QLineEdit* StopLossE = nullptr;
};

} // namespace kalvoris
