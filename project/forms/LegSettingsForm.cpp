/*
 * Builds the frame shared by the leg settings dialogs and moves the common leg fields between its
 * widgets and a LegCommonSettings. The constructor lays out the two tab pages and the button row.
 * Derived dialogs add their own rows through AddMainRow, AddWeightRow and AddAdditionalWidget, and
 * make their fields with the New helpers, which put a widget on the first page when no parent is
 * given. Localize fills the time-source combo, so it has to run before ShowCommon, or the combo's
 * index has no item to select.
 */
#include "project/forms/LegSettingsForm.h"

#include "project/dialogs/LegCommonSettings.h"
#include "project/forms/OkCloseButtons.h"
#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kalvoris {

LegSettingsForm::LegSettingsForm(QWidget* parent, const char* formName, const char* caption)
    : QDialog(parent) {
    // The object name is the form's section in the language file, read back in Localize.
    setObjectName(formName);
    setWindowTitle(QString::fromUtf8(caption));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    MainTS = new QWidget;
    MainTS->setObjectName("MainTS");
    AdditionalTS = new QWidget;
    AdditionalTS->setObjectName("AdditionalTS");
    PageControl->addTab(MainTS, QString::fromUtf8("Основные"));
    PageControl->addTab(AdditionalTS, QString::fromUtf8("Дополнительно"));

    mainRows_ = new QFormLayout(MainTS);
    mainRows_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // WeightE is created here but gets its row only when a dialog calls AddWeightRow, so each
    // dialog chooses where it goes among its own rows.
    WeightE = NewNumberBox("WeightE", NumberBoxBinding::Kind::Real, MainTS);

    additional_ = new QVBoxLayout(AdditionalTS);
    auto* rows = new QFormLayout;
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    TimeSourceCombo = new QComboBox(AdditionalTS);
    TimeSourceCombo->setObjectName("TimeSourceCombo");
    TimeShiftCSE = new QSpinBox(AdditionalTS);
    TimeShiftCSE->setObjectName("TimeShiftCSE");
    // The spin box keeps TimeShift inside the LegCommonSettings range, both for values shown by
    // ShowCommon and for values typed in.
    TimeShiftCSE->setRange(LegCommonSettings::TimeShiftMinimum,
                           LegCommonSettings::TimeShiftMaximum);
    rows->addRow(NewLabel("TimeSourceL", "Источник времени:", AdditionalTS), TimeSourceCombo);
    rows->addRow(NewLabel("TimeShiftL", "Смещение времени (в часах):", AdditionalTS), TimeShiftCSE);
    additional_->addLayout(rows);
    CollectDataCB = new QCheckBox(QString::fromUtf8("Накапливать данные"), AdditionalTS);
    CollectDataCB->setObjectName("CollectDataCB");
    additional_->addWidget(CollectDataCB);
    // The stretch stays last, so widgets added by AddAdditionalWidget stack at the top of the
    // page.
    additional_->addStretch(1);

    QHBoxLayout* buttons = MakeOkCloseButtons(this, OkB, CloseB);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

void LegSettingsForm::Localize(TLocalizator& localizator) {
    localizator.OpenLanguageFile();
    QtLocalizable form(this);
    localizator.LocalizeForm(form, true);
    const std::string section = objectName().toStdString();
    const std::string terminal =
        localizator.ReadText(section, "RS_TimeSource_Terminal", "Терминал");
    const std::string computer =
        localizator.ReadText(section, "RS_TimeSource_Computer", "Компьютер");
    localizator.CloseLanguageFile();
    // Clearing and refilling the combo would lose the selection, so the index is saved first; with
    // a still empty combo it is -1 and stays -1.
    const int index = TimeSourceCombo->currentIndex();
    TimeSourceCombo->clear();
    TimeSourceCombo->addItem(QString::fromStdString(terminal));
    TimeSourceCombo->addItem(QString::fromStdString(computer));
    TimeSourceCombo->setCurrentIndex(index);
}

void LegSettingsForm::ShowCommon(const LegCommonSettings& fields) {
    WeightE->setText(QString::fromStdString(fields.Weight));
    TimeSourceCombo->setCurrentIndex(fields.TimeSource);
    TimeShiftCSE->setValue(fields.TimeShift);
    CollectDataCB->setChecked(fields.CollectData);
}

void LegSettingsForm::ReadCommon(LegCommonSettings& fields) const {
    fields.Weight = WeightE->text().toStdString();
    // Any index other than 0 is stored as 1, including -1 when nothing is selected.
    fields.TimeSource = TimeSourceCombo->currentIndex() == 0 ? 0 : 1;
    fields.TimeShift = TimeShiftCSE->value();
    fields.CollectData = CollectDataCB->isChecked();
}

void LegSettingsForm::AddMainRow(const char* labelName, const char* text, QWidget* field) {
    mainRows_->addRow(NewLabel(labelName, text, MainTS), field);
}

void LegSettingsForm::AddWeightRow() {
    AddMainRow("WeightL", "Вес в спреде:", WeightE);
}

void LegSettingsForm::AddAdditionalWidget(QWidget* widget) {
    // Before the closing stretch.
    additional_->insertWidget(additional_->count() - 1, widget);
}

QLabel* LegSettingsForm::NewLabel(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent ? parent : MainTS);
    label->setObjectName(name);
    return label;
}

QLineEdit* LegSettingsForm::NewTextBox(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent ? parent : MainTS);
    edit->setObjectName(name);
    return edit;
}

QLineEdit* LegSettingsForm::NewNumberBox(const char* name, NumberBoxBinding::Kind kind,
                                         QWidget* parent) {
    QLineEdit* edit = NewTextBox(name, parent);
    // The binding is parented to the edit, so it lives as long as the edit and needs no other
    // owner.
    NumberBoxBinding::Bind(edit, kind);
    return edit;
}

} // namespace kalvoris
