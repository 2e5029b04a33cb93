/*
 * Builds the leg dialog with account, symbol, weight and lot rows, a signal-leg check box and a
 * slippage group on the main page, and a stops group on the additional page. Values pass through
 * MTLegSettings. LoadInstrument fills it from the leg together with the signalLeg flag and shows
 * each field. Fields reads the widgets back, and SaveInstrument writes the leg and hands the flag
 * out through signalLeg.
 */
#include "project/forms/TMTInstrumentSettingsForm.h"

#include "core/structure/TradeInstrument.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace kalvoris {

TMTInstrumentSettingsForm::TMTInstrumentSettingsForm(QWidget* parent)
    : LegSettingsForm(parent, "MTInstrumentSettingsForm", "Настройки инструмента MetaTrader") {
    using Kind = NumberBoxBinding::Kind;
    // The account box is an Integer box and the lots box a Lots box, unlike the Real boxes in the
    // two groups below.
    AccountE = NewNumberBox("AccountE", Kind::Integer);
    SecCodeE = NewTextBox("SecCodeE");
    MinSharesCountStepE = NewNumberBox("MinSharesCountStepE", Kind::Lots);
    AddMainRow("AccountL", "Аккаунт:", AccountE);
    AddMainRow("SecCodeL", "Код инструмента:", SecCodeE);
    AddWeightRow();
    AddMainRow("MinSharesCountStepL", "Количество лотов в единице спреда:", MinSharesCountStepE);
    SignalInstrumentCB = new QCheckBox(QString::fromUtf8("Исполнять первым"), MainTS);
    SignalInstrumentCB->setObjectName("SignalInstrumentCB");
    // Expects the main page's layout to be a QFormLayout; the check box and the slippage group are
    // added as full-width rows after the weight and lot rows.
    auto* mainRows = qobject_cast<QFormLayout*>(MainTS->layout());
    mainRows->addRow(SignalInstrumentCB);

    // Two labelled boxes in a group.
    auto group = [this](QWidget* page, const char* groupName, const char* title,
                        const char* firstLabel, const char* firstText, const char* firstBox,
                        const char* secondLabel, const char* secondText, const char* secondBox,
                        QLineEdit*& first, QLineEdit*& second) {
        // The group is parented to the page it will go on; both boxes are Real, and the fields
        // grow to the group's width.
        auto* box = new QGroupBox(QString::fromUtf8(title), page);
        box->setObjectName(groupName);
        first = NewNumberBox(firstBox, Kind::Real, box);
        second = NewNumberBox(secondBox, Kind::Real, box);
        auto* rows = new QFormLayout(box);
        rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        rows->addRow(NewLabel(firstLabel, firstText, box), first);
        rows->addRow(NewLabel(secondLabel, secondText, box), second);
        return box;
    };
    // Slippage stays on the main page, while the stops group goes to the additional page through
    // AddAdditionalWidget.
    mainRows->addRow(group(MainTS, "SlippageGB", "Проскальзывание", "OpenSlippageL",
                           "Открытие позиции:", "OpenSlippageE", "CloseSlippageL",
                           "Закрытие позиции:", "CloseSlippageE", OpenSlippageE, CloseSlippageE));
    AddAdditionalWidget(group(AdditionalTS, "StopsGB", "Стопы", "TakeProfitL",
                              "Тейк профит:", "TakeProfitE", "StopLossL", "Стоп-лосс:", "StopLossE",
                              TakeProfitE, StopLossE));
}

// signalLeg goes to MTLegSettings together with the leg, and the check box shows the
// SignalInstrument value that comes out.
void TMTInstrumentSettingsForm::LoadInstrument(TLocalizator& localizator,
                                               const TradeInstrument& leg, bool signalLeg) {
    Localize(localizator);
    MTLegSettings fields;
    fields.LoadInstrument(leg, signalLeg);
    AccountE->setText(QString::fromStdString(fields.Account));
    SecCodeE->setText(QString::fromStdString(fields.SecCode));
    MinSharesCountStepE->setText(QString::fromStdString(fields.MinSharesCountStep));
    SignalInstrumentCB->setChecked(fields.SignalInstrument);
    OpenSlippageE->setText(QString::fromStdString(fields.OpenSlippage));
    CloseSlippageE->setText(QString::fromStdString(fields.CloseSlippage));
    TakeProfitE->setText(QString::fromStdString(fields.TakeProfit));
    StopLossE->setText(QString::fromStdString(fields.StopLoss));
    ShowCommon(fields.Common);
}

MTLegSettings TMTInstrumentSettingsForm::Fields() const {
    MTLegSettings fields;
    fields.Account = AccountE->text().toStdString();
    fields.SecCode = SecCodeE->text().toStdString();
    fields.MinSharesCountStep = MinSharesCountStepE->text().toStdString();
    fields.SignalInstrument = SignalInstrumentCB->isChecked();
    fields.OpenSlippage = OpenSlippageE->text().toStdString();
    fields.CloseSlippage = CloseSlippageE->text().toStdString();
    fields.TakeProfit = TakeProfitE->text().toStdString();
    fields.StopLoss = StopLossE->text().toStdString();
    ReadCommon(fields.Common);
    return fields;
}

// The signal flag reaches the caller through signalLeg rather than through the leg.
void TMTInstrumentSettingsForm::SaveInstrument(TradeInstrument& leg, bool& signalLeg) const {
    Fields().SaveInstrument(leg, signalLeg);
}

} // namespace kalvoris
