/*
 * Builds an eight-page wizard for a pair-trading project and drives it from the state object held
 * in wizard_. NextBClick runs ReadControls to copy the widgets into wizard_, calls wizard_.Next,
 * then calls ShowState to show the page, the button states and the values wizard_ now holds. After
 * the history page, the spread chart and the per-symbol rows are built from wizard_.Analysis. The
 * rows feed edits back: an info change recomputes lots, and a weight change also redraws the
 * chart. Dates and times cross between widgets and wizard_ as packed integers, and closing the
 * dialog closes wizard_ once.
 */
#include "project/forms/TPairTradingProjectWizardForm.h"

#include "project/dialogs/NumberBox.h"
#include "project/forms/FormTexts.h"
#include "project/forms/PairTradingSpreadChart.h"
#include "project/forms/TSymbolInfoFrame.h"
#include "project/forms/WizardPages.h"
#include "project/pairtrading/PairTradingMath.h"
#include "project/wizards/ArbitrageWizard.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>

namespace kalvoris {

namespace {

// A real box of the strategy pages: no sign to type.
std::string PositiveRealWhileTyping(const std::string& text) {
    // Only a text that is exactly a minus sign is cleared here; any other text is left for
    // ArbitrageWizard::RealWhileTyping to judge.
    return text == "-" ? std::string() : ArbitrageWizard::RealWhileTyping(text);
}

// Puts the caption in column 0 and a width-capped edit in column 1 of the given row; callers
// stretch column 2 so the pair stays at the left.
QLineEdit* LabelledEdit(QWidget* page, QGridLayout* grid, int row, const char* labelName,
                        const char* label, const char* name) {
    auto* caption = new QLabel(label, page);
    caption->setObjectName(labelName);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    edit->setMaximumWidth(140);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

// Splits a year-month-day code the same way TimeOf splits hours, minutes and seconds: division by
// 10000, then by 100 modulo 100, then modulo 100.
QDate DateOf(int code) {
    return QDate(code / 10000, code / 100 % 100, code % 100);
}

// For example, 93005 gives 93005/10000 = 9 hours, 93005/100%100 = 30 minutes and 93005%100 = 5
// seconds.
QTime TimeOf(int code) {
    return QTime(code / 10000, code / 100 % 100, code % 100);
}

// Packs a date the same way DateOf unpacks it, so for a valid date code, DateOf followed by CodeOf
// returns the code unchanged.
int CodeOf(const QDate& date) {
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// The inverse of TimeOf: 9:30:05 packs to 9*10000 + 30*100 + 5 = 93005.
int CodeOf(const QTime& time) {
    return time.hour() * 10000 + time.minute() * 100 + time.second();
}

} // namespace

// Pages are created in the index order that wizard_.Page and ShowState rely on, with 2 as the
// chart page; then the window is laid out, the number boxes are bound, the window is localised,
// the signals are wired, and Start is called last.
TPairTradingProjectWizardForm::TPairTradingProjectWizardForm(QWidget* owner,
                                                             const WizardContext& context)
    : WizardWindow(owner, context, "PairTradingProjectWizardForm", 760, 520) {
    // Page 0: terminal, time frame, symbols.
    QWidget* page = AddWizardPage(Pages, "SymbolsTS",
                                  "Вас приветсвует Мастер создания проекта для Парного Трейдинга");
    {
        auto* grid = new QGridLayout;
        auto* account = new QLabel("Account:", page);
        account->setObjectName("AccountL");
        TerminalCombo = new TerminalComboBox(page);
        TerminalCombo->setObjectName("TerminalCombo");
        TerminalCombo->setMinimumWidth(120);
        RefreshSymbolListB = new QPushButton("Refresh", page);
        RefreshSymbolListB->setObjectName("RefreshSymbolListB");
        auto* timeFrame = new QLabel("Time frame:", page);
        timeFrame->setObjectName("TimeFrameL");
        TimeFrameCB = new QComboBox(page);
        TimeFrameCB->setObjectName("TimeFrameCB");
        // These texts are what ReadControls stores in wizard_.TimeFrame, so they come straight
        // from PairTradingWizard::TimeFrames.
        for (const char* frame : PairTradingWizard::TimeFrames)
            TimeFrameCB->addItem(frame);
        grid->addWidget(account, 0, 0);
        grid->addWidget(TerminalCombo, 0, 1);
        grid->addWidget(RefreshSymbolListB, 0, 2);
        grid->addWidget(timeFrame, 1, 0);
        grid->addWidget(TimeFrameCB, 1, 1);
        grid->setColumnStretch(3, 1);
        PageLayout(page)->addLayout(grid);
        SymbolsCLB = new QListWidget(page);
        SymbolsCLB->setObjectName("SymbolsCLB");
        // Four columns: the items flow down and wrap into the next column.
        SymbolsCLB->setFlow(QListView::TopToBottom);
        SymbolsCLB->setWrapping(true);
        SymbolsCLB->setResizeMode(QListView::Adjust);
        SymbolsCLB->setUniformItemSizes(true);
        // Stretch factor 1 gives the list the rest of the page's height.
        PageLayout(page)->addWidget(SymbolsCLB, 1);
    }
    // Page 1: the history period.
    page = AddWizardPage(Pages, "HistoryTS", "Загрузка исторических данных");
    {
        PeriodGB = new QGroupBox("Period", page);
        PeriodGB->setObjectName("PeriodGB");
        auto* grid = new QGridLayout(PeriodGB);
        auto* from = new QLabel("From", PeriodGB);
        from->setObjectName("FromL");
        auto* to = new QLabel("to", PeriodGB);
        to->setObjectName("ToL");
        FromDateDTP = new QDateEdit(PeriodGB);
        FromDateDTP->setObjectName("FromDateDTP");
        FromDateDTP->setDisplayFormat("dd.MM.yyyy");
        FromTimeDTP = new QTimeEdit(PeriodGB);
        FromTimeDTP->setObjectName("FromTimeDTP");
        FromTimeDTP->setDisplayFormat("HH:mm:ss");
        ToDateDTP = new QDateEdit(PeriodGB);
        ToDateDTP->setObjectName("ToDateDTP");
        ToDateDTP->setDisplayFormat("dd.MM.yyyy");
        ToTimeDTP = new QTimeEdit(PeriodGB);
        ToTimeDTP->setObjectName("ToTimeDTP");
        ToTimeDTP->setDisplayFormat("HH:mm:ss");
        grid->addWidget(from, 0, 0);
        grid->addWidget(FromDateDTP, 0, 1);
        grid->addWidget(FromTimeDTP, 0, 2);
        grid->addWidget(to, 1, 0);
        grid->addWidget(ToDateDTP, 1, 1);
        grid->addWidget(ToTimeDTP, 1, 2);
        grid->setColumnStretch(3, 1);
        PageLayout(page)->addWidget(PeriodGB);
        auto* shiftRow = new QHBoxLayout;
        auto* shift = new QLabel("Time shift (hours):", page);
        shift->setObjectName("TimeShiftL");
        TimeShiftCSE = new QSpinBox(page);
        TimeShiftCSE->setObjectName("TimeShiftCSE");
        TimeShiftCSE->setRange(-23, 23);
        shiftRow->addWidget(shift);
        shiftRow->addWidget(TimeShiftCSE);
        shiftRow->addStretch();
        PageLayout(page)->addLayout(shiftRow);
        PageLayout(page)->addStretch();
    }
    // Page 2: the spread.
    page = AddWizardPage(Pages, "SpreadTS", "Настройка спреда");
    {
        Chart = new PairTradingSpreadChart(page);
        PageLayout(page)->addWidget(Chart, 1);
        SymbolsSB = new QScrollArea(page);
        SymbolsSB->setObjectName("SymbolsSB");
        SymbolsSB->setWidgetResizable(true);
        SymbolsSB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The height is fixed at 118 pixels, and the vertical bar stays off until BuildRows turns
        // it on for more than three rows.
        SymbolsSB->setMinimumHeight(118);
        SymbolsSB->setMaximumHeight(118);
        PageLayout(page)->addWidget(SymbolsSB);
    }
    // Page 3: the strategy.
    page = AddWizardPage(Pages, "StrategyTS", "Торговая стратегия");
    BollingerStrategyRB = new QRadioButton("Торговля по линиям Боллинжера", page);
    BollingerStrategyRB->setObjectName("BollingerStrategyRB");
    // Bollinger is checked from the start, so ReadControls always finds a strategy even if the
    // page is never touched; the three radios share page as parent and so exclude each other.
    BollingerStrategyRB->setChecked(true);
    MAStrategyRB = new QRadioButton("Торговля на возврате к средней", page);
    MAStrategyRB->setObjectName("MAStrategyRB");
    NetStrategyRB = new QRadioButton("Торговля по уровням (сетка уровней)", page);
    NetStrategyRB->setObjectName("NetStrategyRB");
    for (QRadioButton* button : {BollingerStrategyRB, MAStrategyRB, NetStrategyRB})
        PageLayout(page)->addWidget(button);
    PageLayout(page)->addStretch();
    // Pages 4 to 6: the strategies' parameters.
    page = AddWizardPage(Pages, "BollingerTS", "Торговля по линиям Боллинжера");
    {
        auto* grid = new QGridLayout;
        BBPeriodE =
            LabelledEdit(page, grid, 0, "BBPeriodL", "Период линий Боллинжера:", "BBPeriodE");
        BBDeviationE = LabelledEdit(page, grid, 1, "BBDeviationL",
                                    "Ширина канала (в стандартных отклонениях):", "BBDeviationE");
        BBPyramidingE = LabelledEdit(page, grid, 2, "BBPyramidingL",
                                     "Шаг пирамидинга (в пунктах спреда):", "BBPyramidingE");
        grid->setColumnStretch(2, 1);
        PageLayout(page)->addLayout(grid);
        PageLayout(page)->addStretch();
    }
    page = AddWizardPage(Pages, "MATS", "Торговля на возврате к средней");
    {
        auto* grid = new QGridLayout;
        MAPeriodE =
            LabelledEdit(page, grid, 0, "MAPeriodL", "Период скользящей средней:", "MAPeriodE");
        MADeviationE = LabelledEdit(page, grid, 1, "MADeviationL",
                                    "Отклонение от средней для входа:", "MADeviationE");
        MAPyramidingE = LabelledEdit(page, grid, 2, "MAPyramidingL",
                                     "Шаг пирамидинга (в пунктах спреда):", "MAPyramidingE");
        grid->setColumnStretch(2, 1);
        PageLayout(page)->addLayout(grid);
        PageLayout(page)->addStretch();
    }
    page = AddWizardPage(Pages, "NetTS", "Торговля по уровням (сетка уровней)");
    {
        auto* grid = new QGridLayout;
        NetMAPeriodE = LabelledEdit(page, grid, 0, "NetMAPeriodL",
                                    "Период скользящей средней:", "NetMAPeriodE");
        NetLevelE = LabelledEdit(page, grid, 1, "NetLevelL", "Шаг сетки уровней:", "NetLevelE");
        grid->setColumnStretch(2, 1);
        PageLayout(page)->addLayout(grid);
        PageLayout(page)->addStretch();
    }
    // Page 7.
    page = AddWizardPage(Pages, "DoneTS", "Проект успешно создан и готов к работе");
    AddWizardLabel(page, "DoneL",
                   "Проект открыт. Подключите MetaTrader и запустите скрипт, или проверьте "
                   "стратегию в тестере на загруженной истории.");
    PageLayout(page)->addStretch();

    LayOut();

    // The period boxes take integers, and the deviation, pyramiding and level boxes take reals
    // without a leading sign, through PositiveRealWhileTyping.
    for (QLineEdit* edit : {BBPeriodE, MAPeriodE, NetMAPeriodE})
        BindWizardNumber(edit, &NumberBox::AfterIntegerChange);
    for (QLineEdit* edit : {BBDeviationE, BBPyramidingE, MADeviationE, MAPyramidingE, NetLevelE})
        BindWizardNumber(edit, &PositiveRealWhileTyping);

    LocalizeWindow(context.Localizator, this, true, &wizard_.Texts);
    // The terminal list is refilled every time the combo opens, not once at start.
    TerminalCombo->OnDropDown = [this] { TerminalComboDropDown(); };
    // Picking a terminal and pressing Refresh both end in RefreshSymbolListBClick.
    connect(TerminalCombo, &QComboBox::activated, this,
            &TPairTradingProjectWizardForm::RefreshSymbolListBClick);
    connect(RefreshSymbolListB, &QPushButton::clicked, this,
            &TPairTradingProjectWizardForm::RefreshSymbolListBClick);
    // A check the wizard refuses is undone with signals blocked, so this handler does not run
    // again for its own uncheck; Next follows wizard_.NextEnabled in either case.
    connect(SymbolsCLB, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = SymbolsCLB->row(item);
        if (!wizard_.CheckSymbol(row, item->checkState() == Qt::Checked)) {
            const QSignalBlocker block(SymbolsCLB);
            item->setCheckState(Qt::Unchecked);
        }
        NextB->setEnabled(wizard_.NextEnabled);
    });
    Start();
}

// The blocker keeps the clear and refill from signalling listeners; no item is left selected, so
// the user must pick one, and that emits activated and loads the symbols.
void TPairTradingProjectWizardForm::TerminalComboDropDown() {
    wizard_.TerminalDropDown();
    const QSignalBlocker block(TerminalCombo);
    TerminalCombo->clear();
    for (const std::string& terminal : wizard_.Terminals)
        TerminalCombo->addItem(QString::fromStdString(terminal));
    TerminalCombo->setCurrentIndex(-1);
}

// Stores the chosen index (-1 when none is chosen), locks the terminal, Refresh and Next while
// wizard_.RefreshSymbolList runs, then shows the new symbols and lets ShowState restore the
// enabled states from wizard_.
void TPairTradingProjectWizardForm::RefreshSymbolListBClick() {
    wizard_.TerminalIndex = TerminalCombo->currentIndex();
    SymbolsCLB->clear();
    TerminalCombo->setEnabled(false);
    RefreshSymbolListB->setEnabled(false);
    NextB->setEnabled(false);
    wizard_.RefreshSymbolList();
    ShowSymbols();
    ShowState();
}

void TPairTradingProjectWizardForm::ShowSymbols() {
    // Without this blocker, each setCheckState below would reach the itemChanged handler and call
    // wizard_.CheckSymbol for a check that is only being restored.
    const QSignalBlocker block(SymbolsCLB);
    SymbolsCLB->clear();
    // Symbols and Checked are read at the same index i, so Checked must be at least as long as
    // Symbols.
    for (size_t i = 0; i < wizard_.Symbols.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(wizard_.Symbols[i]), SymbolsCLB);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(wizard_.Checked[i] ? Qt::Checked : Qt::Unchecked);
    }
    // Four columns of the list's width.
    SymbolsCLB->setGridSize(QSize(std::max(SymbolsCLB->viewport()->width() / 4 - 2, 80),
                                  SymbolsCLB->fontMetrics().height() + 6));
}

// Copies every control into wizard_ whatever the current page, so values from pages not shown are
// sent again unchanged on each Next.
void TPairTradingProjectWizardForm::ReadControls() {
    wizard_.TimeFrame = TimeFrameCB->currentText().toStdString();
    wizard_.StartDate = CodeOf(FromDateDTP->date());
    wizard_.StartTime = CodeOf(FromTimeDTP->time());
    wizard_.EndDate = CodeOf(ToDateDTP->date());
    wizard_.EndTime = CodeOf(ToTimeDTP->time());
    wizard_.TimeShift = TimeShiftCSE->value();
    // Falls back to Grid when neither of the first two radios is checked.
    wizard_.SelectedStrategy = BollingerStrategyRB->isChecked() ? PairTradingWizard::Bollinger
                               : MAStrategyRB->isChecked()      ? PairTradingWizard::MeanReversion
                                                                : PairTradingWizard::Grid;
    // Each box's text is passed through ArbitrageWizard::WhenLeft before it is stored in its
    // field.
    auto read = [](QLineEdit* edit, std::string& field) {
        field = ArbitrageWizard::WhenLeft(edit->text().toStdString());
    };
    read(BBPeriodE, wizard_.BBPeriod);
    read(BBDeviationE, wizard_.BBDeviation);
    read(BBPyramidingE, wizard_.BBPyramiding);
    read(MAPeriodE, wizard_.MAPeriod);
    read(MADeviationE, wizard_.MADeviation);
    read(MAPyramidingE, wizard_.MAPyramiding);
    read(NetMAPeriodE, wizard_.NetMAPeriod);
    read(NetLevelE, wizard_.NetLevel);
}

// Pushes the state of wizard_ to the window: page, buttons, enabled parts and the strategy texts;
// ReadControls does the reverse.
void TPairTradingProjectWizardForm::ShowState() {
    Pages->setCurrentIndex(wizard_.Page);
    // The chart page needs the whole width.
    Picture->setVisible(wizard_.Page != 2);
    BackB->setEnabled(wizard_.BackEnabled);
    NextB->setEnabled(wizard_.NextEnabled);
    CancelB->setEnabled(wizard_.CancelEnabled);
    // Only sets the caption; nothing here turns it back.
    if (wizard_.NextIsFinish)
        NextB->setText("Finish");
    TerminalCombo->setEnabled(wizard_.TerminalEnabled);
    RefreshSymbolListB->setEnabled(wizard_.RefreshEnabled);
    PeriodGB->setEnabled(wizard_.PeriodEnabled);
    // The period widgets are written only on the history page while the period is editable; for
    // example, StartTime 93005 shows as 09:30:05.
    if (wizard_.PeriodEnabled && wizard_.Page == 1) {
        FromDateDTP->setDate(DateOf(wizard_.StartDate));
        FromTimeDTP->setTime(TimeOf(wizard_.StartTime));
        ToDateDTP->setDate(DateOf(wizard_.EndDate));
        ToTimeDTP->setTime(TimeOf(wizard_.EndTime));
    }
    // All eight strategy boxes are refilled from wizard_ each time, so they show what wizard_
    // holds after the last Next.
    const std::pair<QLineEdit*, const std::string*> edits[] = {
        {BBPeriodE, &wizard_.BBPeriod},         {BBDeviationE, &wizard_.BBDeviation},
        {BBPyramidingE, &wizard_.BBPyramiding}, {MAPeriodE, &wizard_.MAPeriod},
        {MADeviationE, &wizard_.MADeviation},   {MAPyramidingE, &wizard_.MAPyramiding},
        {NetMAPeriodE, &wizard_.NetMAPeriod},   {NetLevelE, &wizard_.NetLevel}};
    for (const auto& [edit, text] : edits)
        edit->setText(QString::fromStdString(*text));
}

void TPairTradingProjectWizardForm::NextBClick() {
    ReadControls();
    // Keeps the page being left, because wizard_.Next changes wizard_.Page and the steps before
    // and after depend on that earlier page.
    const int page = wizard_.Page;
    // Leaving the symbols page disables the period until ShowState enables it again from
    // PeriodEnabled.
    if (page == 0)
        PeriodGB->setEnabled(false);
    // Leaving the history page clears the old chart before a new spread is computed.
    if (page == 1)
        Chart->Clear();
    // Back and Next are off during wizard_.Next; ShowState sets them again, unless the wizard
    // finished and accept closes the dialog.
    BackB->setEnabled(false);
    NextB->setEnabled(false);
    wizard_.Next();
    if (wizard_.Finished) {
        accept();
        return;
    }
    ShowState();
    // The chart and the rows are rebuilt only when page 1 is left with a ready spread; other moves
    // keep the chart and rows as they are.
    if (page == 1 && wizard_.SpreadReady) {
        // The chart measures its title on its own width: lay the new page out first.
        Pages->currentWidget()->layout()->activate();
        DrawSpreadChart();
        BuildRows();
    }
}

// Every close, by accept or reject, comes through done, and closed_ makes wizard_.Close run only
// once even if done is called again.
void TPairTradingProjectWizardForm::done(int result) {
    if (!closed_) {
        closed_ = true;
        wizard_.Close();
    }
    QDialog::done(result);
}

// The title maker captures its own copies of the names and weights, so the title keeps the weights
// of this draw; it measures lines with the chart's text width against the width it is given.
void TPairTradingProjectWizardForm::DrawSpreadChart() {
    const PairTradingAnalysis& analysis = wizard_.Analysis;
    // Items is read as a plain array of Count doubles.
    std::vector<double> weights(analysis.WizardWeights.Items,
                                analysis.WizardWeights.Items + analysis.WizardWeights.Count);
    Chart->SetTitleMaker([this, names = analysis.Names(), weights](int maxWidth) {
        return SpreadTitleLines(
            names, weights, [this](const std::string& line) { return Chart->TitleTextWidth(line); },
            maxWidth);
    });
    // One label per point, from PointLabel, goes with the spread values.
    std::vector<std::string> labels;
    for (int t = 0; t < analysis.PointCount(); ++t)
        labels.push_back(analysis.PointLabel(t));
    Chart->SetValues(analysis.Spread(), std::move(labels));
}

void TPairTradingProjectWizardForm::BuildRows() {
    // takeWidget hands back the old container, and deleting it deletes its header and rows, so
    // Rows is cleared to drop the stale pointers.
    delete SymbolsSB->takeWidget();
    Rows.clear();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Header = new TSymbolInfoHeaderFrame(box);
    column->addWidget(Header);
    PairTradingAnalysis& analysis = wizard_.Analysis;
    // One row per entry of WizardSymbols, in that order; row->Info holds WizardSymbols[i], and
    // both callbacks send the row's edits back to this form.
    for (int i = 0; i < analysis.WizardSymbols.Count; ++i) {
        auto* row = new TSymbolInfoFrame(box, i);
        row->Info = analysis.WizardSymbols[i];
        row->OnInfoChanged = [this](TSymbolInfoFrame* r) { OnSymbolInfoChanged(r); };
        row->OnWeightChanged = [this](TSymbolInfoFrame* r) { OnSymbolWeightChanged(r); };
        row->NameL->setText(QString::fromStdString(row->Info->Name));
        // A symbol in a currency other than ReferenceCurrency shows its rate pair; for example,
        // currency X against reference Y reads "* X/Y".
        if (row->Info->Currency != analysis.ReferenceCurrency) {
            row->CurrencyL->setText(QString::fromStdString("* " + row->Info->Currency + "/" +
                                                           analysis.ReferenceCurrency));
            row->CurrencyPanel->setVisible(true);
        }
        column->addWidget(row);
        Rows.push_back(row);
    }
    column->addStretch();
    SymbolsSB->setWidget(box);
    // More than three rows turn the vertical bar on inside the fixed 118-pixel height.
    SymbolsSB->setVerticalScrollBarPolicy(Rows.size() > 3 ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
    // The first fill also writes the weights.
    RefreshRows(true);
}

// Weights are written only when asked, so the refresh after a weight edit leaves the weight boxes
// as the user typed them.
void TPairTradingProjectWizardForm::RefreshRows(bool weights) {
    const PairTradingAnalysis& analysis = wizard_.Analysis;
    for (size_t i = 0; i < Rows.size(); ++i) {
        TSymbolInfoFrame* row = Rows[i];
        if (weights && static_cast<int>(i) < analysis.WizardWeights.Count)
            row->WeightE->setText(
                QString::fromStdString(RowNumberText(analysis.WizardWeights.Items[i])));
        row->TickSizeE->setText(QString::fromStdString(RowNumberText(row->Info->TickSize)));
        row->TickValueE->setText(QString::fromStdString(RowNumberText(row->Info->TickValue)));
        // Rows past WizardLots.Count show 0 lots; the lot count goes through RoundTo2Decimals
        // before RowNumberText formats it.
        const double lots =
            static_cast<int>(i) < analysis.WizardLots.Count ? analysis.WizardLots.Items[i] : 0;
        row->LotsL->setText(QString::fromStdString(RowNumberText(RoundTo2Decimals(lots))));
    }
}

// A tick size or tick value edit only changes lots: ComputeLots runs, the rows refresh without
// touching the weights, and the chart stays as it was.
void TPairTradingProjectWizardForm::OnSymbolInfoChanged(TSymbolInfoFrame*) {
    wizard_.Analysis.ComputeLots();
    RefreshRows(false);
}

// Gathers every row's weight in row order, hands the list to wizard_.WeightsEdited, then refreshes
// the rows and redraws the chart from the analysis as WeightsEdited leaves it.
void TPairTradingProjectWizardForm::OnSymbolWeightChanged(TSymbolInfoFrame*) {
    std::vector<double> weights;
    for (TSymbolInfoFrame* row : Rows)
        weights.push_back(row->Weight());
    wizard_.WeightsEdited(weights);
    RefreshRows(false);
    DrawSpreadChart();
}

} // namespace kalvoris
