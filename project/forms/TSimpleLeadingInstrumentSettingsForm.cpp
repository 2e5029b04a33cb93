/*
 * Builds a leg dialog that has only a typed symbol code plus the weight row. LoadInstrument fills
 * the edit and the common fields from a leg through SimpleLeadingLegSettings. Fields reads them
 * back, and SaveInstrument writes them into a leg. AddTerminalName puts the terminal's name into
 * the window title.
 */
#include "project/forms/TSimpleLeadingInstrumentSettingsForm.h"

#include "core/structure/TradeInstrument.h"
#include "project/dialogs/LegDialogChoice.h"

#include <QLineEdit>

namespace kalvoris {

TSimpleLeadingInstrumentSettingsForm::TSimpleLeadingInstrumentSettingsForm(QWidget* parent)
    : LegSettingsForm(parent, "SimpleLeadingInstrumentSettingsForm", "Настройки инструмента") {
    SecCodeE = NewTextBox("SecCodeE");
    AddMainRow("SecCodeL", "Код инструмента:", SecCodeE);
    AddWeightRow();
}

void TSimpleLeadingInstrumentSettingsForm::LoadInstrument(TLocalizator& localizator,
                                                          const TradeInstrument& leg) {
    // Localises before filling, so the loaded values are set after the texts are in place.
    Localize(localizator);
    SimpleLeadingLegSettings fields;
    fields.LoadInstrument(leg);
    SecCodeE->setText(QString::fromStdString(fields.SecCode));
    ShowCommon(fields.Common);
}

SimpleLeadingLegSettings TSimpleLeadingInstrumentSettingsForm::Fields() const {
    SimpleLeadingLegSettings fields;
    fields.SecCode = SecCodeE->text().toStdString();
    ReadCommon(fields.Common);
    return fields;
}

void TSimpleLeadingInstrumentSettingsForm::SaveInstrument(TradeInstrument& leg) const {
    Fields().SaveInstrument(leg);
}

// Starts from the title as it stands, so a second call builds on the title the first call
// produced.
void TSimpleLeadingInstrumentSettingsForm::AddTerminalName(const std::string& name,
                                                           const std::string& languageName) {
    setWindowTitle(QString::fromStdString(
        LegDialogChoice::LeadingCaption(windowTitle().toStdString(), name, languageName)));
}

} // namespace kalvoris
