#pragma once

#include "project/dialogs/SimpleLeadingLegSettings.h"
#include "project/forms/LegSettingsForm.h"

#include <string>

namespace kalvoris {

class TradeInstrument;

// The dialog of SaxoTrader, CQG, dxFeed and LMAX legs: the symbol as typed.
class TSimpleLeadingInstrumentSettingsForm : public LegSettingsForm {
    Q_OBJECT
public:
    explicit TSimpleLeadingInstrumentSettingsForm(QWidget* parent = nullptr);

    void LoadInstrument(TLocalizator& localizator, const TradeInstrument& leg);
    void SaveInstrument(TradeInstrument& leg) const;
    SimpleLeadingLegSettings Fields() const;
    // Adds the terminal's name to the localised caption, in the order of the language.
    void AddTerminalName(const std::string& name, const std::string& languageName);

    QLineEdit* SecCodeE = nullptr;
};

} // namespace kalvoris
