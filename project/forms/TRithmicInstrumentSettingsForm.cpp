/*
 * Builds the Rithmic leg dialog and moves a leg's values through RithmicLegSettings. The
 * constructor puts an editable exchange combo and a symbol edit side by side on one main row, then
 * adds the weight row. LoadInstrument goes from leg to settings to controls; Fields reads the
 * controls back into settings, and SaveInstrument writes that result into a leg.
 */
#include "project/forms/TRithmicInstrumentSettingsForm.h"

#include "core/structure/TradeInstrument.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

namespace kalvoris {

TRithmicInstrumentSettingsForm::TRithmicInstrumentSettingsForm(QWidget* parent)
    : LegSettingsForm(parent, "RithmicInstrumentSettingsForm", "Настройки инструмента Rithmic") {
    auto* code = new QWidget(MainTS);
    code->setObjectName("SecCodePanel");
    StockCodeCB = new QComboBox(code);
    StockCodeCB->setObjectName("StockCodeCB");
    StockCodeCB->setEditable(true);
    for (const char* exchange : RithmicLegSettings::Exchanges)
        StockCodeCB->addItem(exchange);
    // Until a leg is loaded, the combo shows the default exchange.
    StockCodeCB->setCurrentText(RithmicLegSettings::DefaultExchange);
    SecCodeE = NewTextBox("SecCodeE", code);
    auto* row = new QHBoxLayout(code);
    // Zero margins line the inner panel up with the form's other rows.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(StockCodeCB);
    // The symbol edit takes the spare width; the combo keeps its natural size.
    row->addWidget(SecCodeE, 1);
    AddMainRow("SecCodeL", "Код инструмента:", code);
    AddWeightRow();
}

void TRithmicInstrumentSettingsForm::LoadInstrument(TLocalizator& localizator,
                                                    const TradeInstrument& leg) {
    // Localises first, then fills the controls from the leg.
    Localize(localizator);
    RithmicLegSettings fields;
    fields.LoadInstrument(leg);
    // The combo is editable, so an exchange outside the list still appears as the leg's text.
    StockCodeCB->setCurrentText(QString::fromStdString(fields.Exchange));
    SecCodeE->setText(QString::fromStdString(fields.SecCode));
    ShowCommon(fields.Common);
}

RithmicLegSettings TRithmicInstrumentSettingsForm::Fields() const {
    RithmicLegSettings fields;
    fields.Exchange = StockCodeCB->currentText().toStdString();
    fields.SecCode = SecCodeE->text().toStdString();
    ReadCommon(fields.Common);
    return fields;
}

void TRithmicInstrumentSettingsForm::SaveInstrument(TradeInstrument& leg) const {
    // Builds the settings from the controls, then lets them write into the leg.
    Fields().SaveInstrument(leg);
}

} // namespace kalvoris
