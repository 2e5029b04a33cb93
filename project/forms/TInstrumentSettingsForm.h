/*
 * Declares the leg dialog whose widgets hold the QuikLegSettings fields: LoadInstrument shows a
 * leg, Fields reads the widgets back, and SaveInstrument writes them into a leg.
 */
#pragma once

#include "project/dialogs/QuikLegSettings.h"
#include "project/forms/LegSettingsForm.h"

class QRadioButton;

namespace kalvoris {

class TradeInstrument;

// The QUIK leg dialog.
class TInstrumentSettingsForm : public LegSettingsForm {
    Q_OBJECT
public:
    explicit TInstrumentSettingsForm(QWidget* parent = nullptr);

    // Localises the form and shows the leg.
    void LoadInstrument(TLocalizator& localizator, const TradeInstrument& leg);
    // Writes the fields into the leg.
    void SaveInstrument(TradeInstrument& leg) const;
    // Returns the settings as the widgets stand now, without touching any leg.
    QuikLegSettings Fields() const;

    QLineEdit* ClassCodeE = nullptr;
    QLineEdit* SecCodeE = nullptr;
    QSpinBox* LotSizeCSE = nullptr;
    QLineEdit* MinPriceStepE = nullptr;
    QSpinBox* MinSharesCountStepCSE = nullptr;
    // In this order the three radios give StepPriceMode 0, 1 and 2.
    QRadioButton* StepPriceNotUseRB = nullptr;
    QRadioButton* StepPriceFixRB = nullptr;
    QRadioButton* StepPriceQuikRB = nullptr;
    QLineEdit* StepPriceE = nullptr;
    QRadioButton* OpenPriceDeltaConstRB = nullptr;
    QRadioButton* OpenPriceDeltaPercRB = nullptr;
    QLineEdit* OpenPriceDeltaConstE = nullptr;
    QLineEdit* OpenPriceDeltaPercE = nullptr;
    QRadioButton* MarketPriceDeltaConstRB = nullptr;
    QRadioButton* MarketPriceDeltaPercRB = nullptr;
    QLineEdit* MarketPriceDeltaConstE = nullptr;
    QLineEdit* MarketPriceDeltaPercE = nullptr;

private:
    // Recomputes which price edits are enabled; it is connected to the toggled signal of every
    // radio.
    void UpdateEnabled();
};

} // namespace kalvoris
