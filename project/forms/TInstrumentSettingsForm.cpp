/*
 * Builds the leg dialog on the pages that LegSettingsForm provides, and moves a leg's values
 * between a TradeInstrument and the widgets through QuikLegSettings. LoadInstrument localises the
 * form, fills a QuikLegSettings from the leg and shows each field. Fields reads every widget back
 * into a fresh QuikLegSettings, and SaveInstrument writes that into the leg. UpdateEnabled asks
 * those same fields which price boxes apply, so the radio order and the mode numbers used in
 * LoadInstrument and Fields must stay in step. Every radio toggle reruns UpdateEnabled, and
 * LoadInstrument calls it once more after all values are shown.
 */
#include "project/forms/TInstrumentSettingsForm.h"

#include "core/structure/TradeInstrument.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace kalvoris {

namespace {

// Creates a radio under parent with a caption decoded as UTF-8, because the captions passed in are
// UTF-8 literals; the object name given matches the member the radio is stored in.
QRadioButton* NewRadio(const char* name, const char* text, QWidget* parent) {
    auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
    radio->setObjectName(name);
    return radio;
}

// The range is fixed here, and QSpinBox::setValue clamps into it, so a loaded value outside
// minimum..maximum is shown, and later read back, as the nearest bound.
QSpinBox* NewSpin(const char* name, int minimum, int maximum, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    return spin;
}

} // namespace

// The main rows go in display order: class code, security code, lot size, price step, the base
// class's weight row, then lots per spread unit; the step-price group follows on the main page,
// and the two offset groups go on the additional page.
TInstrumentSettingsForm::TInstrumentSettingsForm(QWidget* parent)
    : LegSettingsForm(parent, "InstrumentSettingsForm", "Настройки инструмента Quik") {
    ClassCodeE = NewTextBox("ClassCodeE");
    SecCodeE = NewTextBox("SecCodeE");
    // Both spin boxes take their ranges from the constants declared in QuikLegSettings.
    LotSizeCSE = NewSpin("LotSizeCSE", QuikLegSettings::LotSizeMinimum,
                         QuikLegSettings::LotSizeMaximum, MainTS);
    MinPriceStepE = NewNumberBox("MinPriceStepE", NumberBoxBinding::Kind::Real);
    MinSharesCountStepCSE = NewSpin("MinSharesCountStepCSE", QuikLegSettings::LotsMinimum,
                                    QuikLegSettings::LotsMaximum, MainTS);
    AddMainRow("ClassCodeL", "Код класса:", ClassCodeE);
    AddMainRow("SecCodeL", "Код инструмента:", SecCodeE);
    AddMainRow("LotSizeL", "Размер лота:", LotSizeCSE);
    AddMainRow("MinPriceStepL", "Мин. шаг цены:", MinPriceStepE);
    AddWeightRow();
    AddMainRow("MinSharesCountStepL", "Количество лотов в единице спреда:", MinSharesCountStepCSE);

    // The three step-price radios share this group box as parent, so Qt makes them exclude one
    // another; the fixed-price edit sits beside the second radio.
    auto* stepGroup = new QGroupBox(QString::fromUtf8("Стоимость шага цены"), MainTS);
    stepGroup->setObjectName("StepPriceGB");
    StepPriceNotUseRB = NewRadio("StepPriceNotUseRB", "Не использовать", stepGroup);
    StepPriceFixRB = NewRadio("StepPriceFixRB", "Фиксированная:", stepGroup);
    StepPriceQuikRB = NewRadio("StepPriceQuikRB", "Из таблицы Quik", stepGroup);
    StepPriceE = NewNumberBox("StepPriceE", NumberBoxBinding::Kind::Real, stepGroup);
    auto* stepLayout = new QGridLayout(stepGroup);
    stepLayout->addWidget(StepPriceNotUseRB, 0, 0, 1, 2);
    stepLayout->addWidget(StepPriceFixRB, 1, 0);
    stepLayout->addWidget(StepPriceE, 1, 1);
    stepLayout->addWidget(StepPriceQuikRB, 2, 0, 1, 2);
    stepLayout->setColumnStretch(1, 1);
    // Expects the main page's layout to be a QFormLayout; the group is added as one full-width
    // row.
    qobject_cast<QFormLayout*>(MainTS->layout())->addRow(stepGroup);

    // The groups of the order price offsets, each a constant or a percentage.
    auto offsetGroup = [this](const char* groupName, const char* title, const char* constName,
                              const char* constText, const char* percName, const char* constBox,
                              const char* percBox, QRadioButton*& constRadio,
                              QRadioButton*& percRadio, QLineEdit*& constEdit,
                              QLineEdit*& percEdit) {
        // Each group is the parent of its own two radios, so the constant and percent radios
        // exclude each other only inside that group, and the open and market choices stay
        // independent.
        auto* group = new QGroupBox(QString::fromUtf8(title), AdditionalTS);
        group->setObjectName(groupName);
        constRadio = NewRadio(constName, constText, group);
        percRadio = NewRadio(percName, "процент", group);
        constEdit = NewNumberBox(constBox, NumberBoxBinding::Kind::Real, group);
        percEdit = NewNumberBox(percBox, NumberBoxBinding::Kind::Real, group);
        auto* grid = new QGridLayout(group);
        grid->addWidget(constRadio, 0, 0);
        grid->addWidget(constEdit, 0, 1);
        grid->addWidget(percRadio, 1, 0);
        grid->addWidget(percEdit, 1, 1);
        grid->setColumnStretch(1, 1);
        AddAdditionalWidget(group);
    };
    offsetGroup("OpenPriceDeltaGB", "Отступ цены для заявок на открытие позиции",
                "OpenPriceDeltaConstRB", "костанта", "OpenPriceDeltaPercRB", "OpenPriceDeltaConstE",
                "OpenPriceDeltaPercE", OpenPriceDeltaConstRB, OpenPriceDeltaPercRB,
                OpenPriceDeltaConstE, OpenPriceDeltaPercE);
    offsetGroup("MarketPriceDeltaGB", "Отступ цены для заявок на закрытие позиции",
                "MarketPriceDeltaConstRB", "константа", "MarketPriceDeltaPercRB",
                "MarketPriceDeltaConstE", "MarketPriceDeltaPercE", MarketPriceDeltaConstRB,
                MarketPriceDeltaPercRB, MarketPriceDeltaConstE, MarketPriceDeltaPercE);

    // A switch fires toggled twice, once for the radio turned off and once for the one turned on;
    // UpdateEnabled reads the whole form each time, so both calls end with the same enabled
    // states.
    for (QRadioButton* radio :
         {StepPriceNotUseRB, StepPriceFixRB, StepPriceQuikRB, OpenPriceDeltaConstRB,
          OpenPriceDeltaPercRB, MarketPriceDeltaConstRB, MarketPriceDeltaPercRB})
        connect(radio, &QRadioButton::toggled, this, &TInstrumentSettingsForm::UpdateEnabled);
}

// The setChecked calls below emit toggled while other boxes are still being filled, so the final
// UpdateEnabled recomputes once every field is set.
void TInstrumentSettingsForm::LoadInstrument(TLocalizator& localizator,
                                             const TradeInstrument& leg) {
    Localize(localizator);
    QuikLegSettings fields;
    fields.LoadInstrument(leg);
    ClassCodeE->setText(QString::fromStdString(fields.ClassCode));
    SecCodeE->setText(QString::fromStdString(fields.SecCode));
    LotSizeCSE->setValue(fields.LotSize);
    MinPriceStepE->setText(QString::fromStdString(fields.MinPriceStep));
    MinSharesCountStepCSE->setValue(fields.MinSharesCountStep);
    // StepPriceMode indexes this array as 0, 1 or 2, the same mapping Fields uses when it reads
    // back; for example, mode 2 checks StepPriceQuikRB.
    QRadioButton* const modes[] = {StepPriceNotUseRB, StepPriceFixRB, StepPriceQuikRB};
    modes[fields.StepPriceMode]->setChecked(true);
    StepPriceE->setText(QString::fromStdString(fields.StepPrice));
    (fields.DeltaOpenPriceType ? OpenPriceDeltaPercRB : OpenPriceDeltaConstRB)->setChecked(true);
    OpenPriceDeltaConstE->setText(QString::fromStdString(fields.DeltaOpenPrice));
    OpenPriceDeltaPercE->setText(QString::fromStdString(fields.DeltaOpenPricePerc));
    (fields.DeltaMarketPriceType ? MarketPriceDeltaPercRB : MarketPriceDeltaConstRB)
        ->setChecked(true);
    MarketPriceDeltaConstE->setText(QString::fromStdString(fields.DeltaMarketPrice));
    MarketPriceDeltaPercE->setText(QString::fromStdString(fields.DeltaMarketPricePerc));
    ShowCommon(fields.Common);
    UpdateEnabled();
}

// Reads only the widgets, never a leg, so the result reflects edits that are not yet saved;
// UpdateEnabled depends on this.
QuikLegSettings TInstrumentSettingsForm::Fields() const {
    QuikLegSettings fields;
    fields.ClassCode = ClassCodeE->text().toStdString();
    fields.SecCode = SecCodeE->text().toStdString();
    fields.LotSize = LotSizeCSE->value();
    fields.MinPriceStep = MinPriceStepE->text().toStdString();
    fields.MinSharesCountStep = MinSharesCountStepCSE->value();
    // With the fixed radio checked the mode is 1, with the table radio 2, and otherwise 0.
    fields.StepPriceMode = StepPriceFixRB->isChecked() ? 1 : StepPriceQuikRB->isChecked() ? 2 : 0;
    fields.StepPrice = StepPriceE->text().toStdString();
    fields.DeltaOpenPriceType = OpenPriceDeltaPercRB->isChecked() ? 1 : 0;
    fields.DeltaOpenPrice = OpenPriceDeltaConstE->text().toStdString();
    fields.DeltaOpenPricePerc = OpenPriceDeltaPercE->text().toStdString();
    fields.DeltaMarketPriceType = MarketPriceDeltaPercRB->isChecked() ? 1 : 0;
    fields.DeltaMarketPrice = MarketPriceDeltaConstE->text().toStdString();
    fields.DeltaMarketPricePerc = MarketPriceDeltaPercE->text().toStdString();
    ReadCommon(fields.Common);
    return fields;
}

// Load and save both go through QuikLegSettings, so each field passes through its widget once on
// the way from the leg and back.
void TInstrumentSettingsForm::SaveInstrument(TradeInstrument& leg) const {
    Fields().SaveInstrument(leg);
}

// Whether each price box is enabled is decided by QuikLegSettings from the current fields, not by
// this form.
void TInstrumentSettingsForm::UpdateEnabled() {
    const QuikLegSettings fields = Fields();
    StepPriceE->setEnabled(fields.StepPriceEnabled());
    OpenPriceDeltaConstE->setEnabled(fields.OpenConstEnabled());
    OpenPriceDeltaPercE->setEnabled(fields.OpenPercEnabled());
    MarketPriceDeltaConstE->setEnabled(fields.MarketConstEnabled());
    MarketPriceDeltaPercE->setEnabled(fields.MarketPercEnabled());
}

} // namespace kalvoris
