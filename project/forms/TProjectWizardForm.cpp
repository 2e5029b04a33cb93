/*
 * Builds the single-leg arbitrage wizard's pages and moves values between them and
 * ArbitrageWizard. The constructor adds eleven pages in order: the source choice, then the
 * settings pages for each source, the trading instrument, the script levels, and the final page.
 * It then sets defaults, attaches number filters, localises the window and calls Start().
 * ReadControls copies every control into wizard_. ShowState sends wizard_'s page index and button
 * states back to the window, so the wizard decides the flow and the form only shows it.
 */
#include "project/forms/TProjectWizardForm.h"

#include "project/dialogs/NumberBox.h"
#include "project/forms/FormTexts.h"
#include "project/forms/ScreenCentre.h"
#include "project/forms/WizardPages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace kalvoris {

namespace {

// Lets ReadControls store combo and edit contents as std::string; for a combo this is the current
// text, which is what was typed if the combo is editable.
std::string Text(const QComboBox* combo) {
    return combo->currentText().toStdString();
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

} // namespace

// Pages are added in a fixed order, so their position in Pages is the index that ShowState takes
// from wizard_.Page. Inserting or reordering a page changes which page each wizard step shows.
TProjectWizardForm::TProjectWizardForm(QWidget* owner, const WizardContext& context)
    : WizardWindow(owner, context, "ProjectWizardForm", 620, 380) {
    // Page 0: the leading source.
    QWidget* page =
        AddWizardPage(Pages, "SourceTS",
                      "Вас приветсвует Мастер создания проекта для одноногого Арбитража на Forex ");
    AddWizardLabel(page, "SourceL", "Выберите источник опережающих котировок:");
    // names and captions run in parallel; both are read at index i for i < SourceCount, so each
    // needs an entry for every source in the order of ArbitrageWizard::Source.
    const char* names[] = {"MetaTraderRB", "SaxoTraderRB", "IntegralRB", "CQGRB",
                           "LMAXRB",       "RithmicRB",    "dxFeedRB"};
    const char* captions[] = {"MetaTrader 4 или MetaTrader 5",
                              "Saxo Trader",
                              "Integral",
                              "CGQ (CQG FX, CQG Trader, CQG QTrader, CQG IC)",
                              "LMAX",
                              "Rithmic",
                              "dxFeed"};
    // Button i stands for Source value i; ReadControls relies on this when it casts the index back
    // to a Source.
    for (int i = 0; i < ArbitrageWizard::SourceCount; ++i) {
        SourceRB[i] = new QRadioButton(captions[i], page);
        SourceRB[i]->setObjectName(names[i]);
        PageLayout(page)->addWidget(SourceRB[i]);
    }
    PageLayout(page)->addStretch();
    // Page 1.
    page = AddWizardPage(Pages, "IntegralTS", "Настройка опережающего инструмента Integral");
    AddWizardLabel(page, "IntegralSymbolL", "Инструмент:");
    IntegralSymbolCombo =
        AddWizardCombo(page, "IntegralSymbolCombo", ArbitrageWizard::IntegralSymbols, false);
    PageLayout(page)->addStretch();
    // Page 2.
    page = AddWizardPage(Pages, "SaxoTS", "Настройка опережающего инструмента SaxoTrader");
    AddWizardLabel(page, "SaxoSymbolL", "Инструмент:");
    SaxoSymbolCombo = AddWizardCombo(page, "SaxoSymbolCombo", ArbitrageWizard::FxSymbols, true);
    PageLayout(page)->addStretch();
    // Page 3.
    page = AddWizardPage(Pages, "MetaTraderTS",
                         "Настройка опережающего инструмента MetaTrader 4 или 5");
    AddWizardLabel(page, "MetaTraderAccountL", "Счёт (номер терминала):");
    MetaTraderAccountE = AddWizardEdit(page, "MetaTraderAccountE", "0");
    AddWizardLabel(page, "MetaTraderSymbolL", "Инструмент:");
    MetaTraderSymbolCombo =
        AddWizardCombo(page, "MetaTraderSymbolCombo", ArbitrageWizard::FxSymbols, true);
    PageLayout(page)->addStretch();
    // Page 4.
    page =
        AddWizardPage(Pages, "MetaTrader2TS", "Настройка торгового инструмента MetaTrader 4 или 5");
    AddWizardLabel(page, "MetaTrader2AccountL", "Счёт (номер терминала):");
    MetaTrader2AccountE = AddWizardEdit(page, "MetaTrader2AccountE", "0");
    AddWizardLabel(page, "MetaTrader2SymbolL", "Инструмент:");
    MetaTrader2SymbolCombo =
        AddWizardCombo(page, "MetaTrader2SymbolCombo", ArbitrageWizard::FxSymbols, true);
    AddWizardLabel(page, "MilLotL", "Минимальный лот:");
    MilLotCombo = AddWizardCombo(page, "MilLotCombo", ArbitrageWizard::MinLots, true);
    PageLayout(page)->addStretch();
    // Page 5.
    page = AddWizardPage(Pages, "ScriptTS", "Настройка торгового алгоритма (скрипта)");
    AddWizardLabel(page, "OpenLevelL", "Уровень отклонения для открытия позиции:");
    OpenLevelE = AddWizardEdit(page, "OpenLevelE", "0.0001");
    AddWizardLabel(page, "CloseLevelL", "Уровень отклонения для закрытия позиции:");
    CloseLevelE = AddWizardEdit(page, "CloseLevelE", "-0.00005");
    AddWizardLabel(page, "MinTimeL", "Минимальное время удержания позиции:");
    MinTimeCombo = AddWizardCombo(page, "MinTimeCombo", ArbitrageWizard::MinTimes, false);
    PageLayout(page)->addStretch();
    // Page 6.
    page = AddWizardPage(Pages, "DoneTS", "Проект успешно создан и готов к работе");
    AddWizardLabel(page, "DoneL",
                   "Сохраните проект под своим именем, подключите терминалы и запустите скрипт.");
    PageLayout(page)->addStretch();
    // Page 7.
    page = AddWizardPage(Pages, "CQGTS", "Настройка опережающего инструмента CQG");
    AddWizardLabel(page, "CQGSymbolL", "Инструмент:");
    CQGSymbolCombo = AddWizardCombo(page, "CQGSymbolCombo", ArbitrageWizard::CQGSymbols, true);
    PageLayout(page)->addStretch();
    // Page 8: exchange and symbol side by side.
    page = AddWizardPage(Pages, "RithmicTS", "Настройка опережающего инструмента Rithmic");
    AddWizardLabel(page, "RithmicL", "Биржа и инструмент:");
    {
        // The exchange combo and the symbol edit share one row, with stretch factors 1 and 2, so
        // the edit gets twice the combo's share of the spare width.
        auto* row = new QHBoxLayout;
        RithmicStockCombo = new QComboBox(page);
        RithmicStockCombo->setObjectName("RithmicStockCombo");
        // Editable, so an exchange missing from RithmicStocks can still be typed in.
        RithmicStockCombo->setEditable(true);
        for (const std::string& stock : ArbitrageWizard::RithmicStocks)
            RithmicStockCombo->addItem(QString::fromStdString(stock));
        RithmicSymbolE = new QLineEdit("6E", page);
        RithmicSymbolE->setObjectName("RithmicSymbolE");
        // Wide enough for the longest exchange name.
        RithmicStockCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        row->addWidget(RithmicStockCombo, 1);
        row->addWidget(RithmicSymbolE, 2);
        PageLayout(page)->addLayout(row);
    }
    PageLayout(page)->addStretch();
    // Page 9.
    page = AddWizardPage(Pages, "dxFeedTS", "Настройка опережающего инструмента dxFeed");
    AddWizardLabel(page, "dxFeedSymbolL", "Инструмент:");
    dxFeedSymbolE = AddWizardEdit(page, "dxFeedSymbolE", "/6E");
    PageLayout(page)->addStretch();
    // Page 10.
    page = AddWizardPage(Pages, "LMAXTS", "Настройка опережающего инструмента LMAX");
    AddWizardLabel(page, "LMAXSymbolL", "Инструмент:");
    LMAXSymbolCombo = AddWizardCombo(page, "LMAXSymbolCombo", ArbitrageWizard::LMAXSymbols, true);
    PageLayout(page)->addStretch();

    LayOut();

    // Defaults: the selected items the wizard starts with.
    SaxoSymbolCombo->setCurrentText("EURUSD");
    MetaTraderSymbolCombo->setCurrentText("EURUSD");
    MetaTrader2SymbolCombo->setCurrentText("EURUSD");
    MilLotCombo->setCurrentText("0.01");
    // The starting index comes from the wizard's own value, and ReadControls writes it back.
    MinTimeCombo->setCurrentIndex(wizard_.MinTime);
    CQGSymbolCombo->setCurrentText("DREURUSD");
    RithmicStockCombo->setCurrentText("CME");
    LMAXSymbolCombo->setCurrentText("EUR/USD");
    // The account edits get the integer handler; the minimum lot and both levels get the
    // real-number handler.
    BindWizardNumber(MetaTraderAccountE, &NumberBox::AfterIntegerChange);
    BindWizardNumber(MetaTrader2AccountE, &NumberBox::AfterIntegerChange);
    BindWizardNumber(MilLotCombo->lineEdit(), &ArbitrageWizard::RealWhileTyping);
    BindWizardNumber(OpenLevelE, &ArbitrageWizard::RealWhileTyping);
    BindWizardNumber(CloseLevelE, &ArbitrageWizard::RealWhileTyping);

    // Localisation runs after every control exists, so each control's text can be replaced.
    LocalizeWindow(context.Localizator, this, true, &wizard_.Texts);
    // The wizard decides which sources are offered: a source's button can be hidden or disabled.
    for (int i = 0; i < ArbitrageWizard::SourceCount; ++i) {
        SourceRB[i]->setVisible(wizard_.Buttons[i].Visible);
        SourceRB[i]->setEnabled(wizard_.Buttons[i].Enabled);
    }
    // One source is checked from the start; the source radio buttons share a parent and are
    // auto-exclusive, so clicks keep one checked and ReadControls always finds one.
    SourceRB[ArbitrageWizard::MetaTrader]->setChecked(true);
    // ShowState puts this caption on NextB when the wizard says the next step finishes.
    finishText_ = "Finish";
    // Called last, once every page, default and binding is in place.
    Start();
}

// Copies every control into wizard_, whichever page is showing, so the wizard always sees the full
// set of settings.
void TProjectWizardForm::ReadControls() {
    for (int i = 0; i < ArbitrageWizard::SourceCount; ++i) {
        if (SourceRB[i]->isChecked())
            wizard_.Checked = static_cast<ArbitrageWizard::Source>(i);
    }
    // currentIndex() is -1 when no item is selected; the clamp stores 0 in that case.
    wizard_.IntegralSymbol = std::max(IntegralSymbolCombo->currentIndex(), 0);
    wizard_.SaxoSymbol = Text(SaxoSymbolCombo);
    wizard_.MetaTraderAccount = ArbitrageWizard::WhenLeft(Text(MetaTraderAccountE));
    wizard_.MetaTraderSymbol = Text(MetaTraderSymbolCombo);
    wizard_.MetaTrader2Account = ArbitrageWizard::WhenLeft(Text(MetaTrader2AccountE));
    wizard_.MetaTrader2Symbol = Text(MetaTrader2SymbolCombo);
    wizard_.MinLot = ArbitrageWizard::WhenLeft(Text(MilLotCombo));
    wizard_.OpenLevel = ArbitrageWizard::WhenLeft(Text(OpenLevelE));
    wizard_.CloseLevel = ArbitrageWizard::WhenLeft(Text(CloseLevelE));
    wizard_.MinTime = std::max(MinTimeCombo->currentIndex(), 0);
    wizard_.CQGSymbol = Text(CQGSymbolCombo);
    wizard_.RithmicStock = Text(RithmicStockCombo);
    wizard_.RithmicSymbol = Text(RithmicSymbolE);
    wizard_.DxFeedSymbol = Text(dxFeedSymbolE);
    wizard_.LMAXSymbol = Text(LMAXSymbolCombo);
}

void TProjectWizardForm::showEvent(QShowEvent* event) {
    // Centres only once, on the first show that comes from the program. A spontaneous show from
    // the window system, such as a restore after minimising, does not move the window.
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        CentreOnScreen(*this);
    }
    WizardWindow::showEvent(event);
}

void TProjectWizardForm::ShowState() {
    // Each call re-applies the page and button states from wizard_.
    Pages->setCurrentIndex(wizard_.Page);
    BackB->setEnabled(wizard_.BackEnabled);
    CancelB->setEnabled(wizard_.CancelEnabled);
    // The caption is set only when NextIsFinish is true; NextB's text is not changed otherwise.
    if (wizard_.NextIsFinish)
        NextB->setText(finishText_);
}

} // namespace kalvoris
