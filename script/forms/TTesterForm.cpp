/*
 * A modal tester dialog with four tabs: settings, report, trades and equity chart. PrepareTester
 * fills the settings from the tester and the series set. TestBClick writes the chosen settings
 * back and starts the script. TestFinished re-enables the buttons and redraws the results. While a
 * run is in progress, both buttons are disabled, and closeEvent and reject refuse to close the
 * window. Reads and writes of the series set and the tester settings happen under the shared
 * series lock.
 */
#include "script/forms/TTesterForm.h"

#include "core/services/MainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "script/ScriptThread.h"
#include "script/forms/EquityChart.h"
#include "script/forms/FormTexts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace kalvoris {

namespace {

// TDateTime values count days from this date. The whole part is a day offset and the fraction is
// the time of day. For example, 1.5 maps to 31.12.1899 12:00.
const QDate DayZero(1899, 12, 30);

QDate DateOf(TDateTime value) {
    return DayZero.addDays(static_cast<qint64>(std::floor(value)));
}

// The fraction is taken with floor, so it stays in [0,1) even for negative values. It is then
// turned into milliseconds of the day.
QTime TimeOf(TDateTime value) {
    const double fraction = value - std::floor(value);
    int ms = static_cast<int>(std::lround(fraction * 86400000.0));
    // Rounding a fraction close to 1 can give 86400000. addMSecs would wrap that to 00:00 of the
    // same date, so the value is clamped to the last millisecond of the day.
    ms = qBound(0, ms, 86399999);
    return QTime(0, 0).addMSecs(ms);
}

// The inverse of DateOf and TimeOf: the day offset from DayZero plus milliseconds divided by a
// day's milliseconds. Precision is one millisecond, matching the time pickers.
TDateTime ValueOf(const QDate& date, const QTime& time) {
    return static_cast<double>(DayZero.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

QLabel* NamedLabel(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    return label;
}

// Spin boxes for step and delays, with the given minimum and 999999999 as the upper bound.
QSpinBox* SpinBox(const char* name, int minimum, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, 999999999);
    box->setMinimumWidth(120);
    return box;
}

} // namespace

// Only the widgets are built here. No values are loaded until PrepareTester.
TTesterForm::TTesterForm(const TesterWindowContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName("TesterForm");
    setWindowTitle(QString::fromUtf8("Тестер скрипта"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName("PageControl");

    // Settings page.
    auto* settings = new QWidget;
    settings->setObjectName("TabSheet4");
    auto* groupBox = new QGroupBox(QString::fromUtf8("Период"), settings);
    groupBox->setObjectName("GroupBox1");
    startDatePicker_ = new QDateEdit(groupBox);
    startDatePicker_->setObjectName("StartDatePicker");
    startTimePicker_ = new QTimeEdit(groupBox);
    startTimePicker_->setObjectName("StartTimePicker");
    endDatePicker_ = new QDateEdit(groupBox);
    endDatePicker_->setObjectName("EndDatePicker");
    endTimePicker_ = new QTimeEdit(groupBox);
    endTimePicker_->setObjectName("EndTimePicker");
    for (QDateEdit* date : {startDatePicker_, endDatePicker_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat("dd.MM.yyyy");
    }
    // Points may lie milliseconds apart: the period keeps them.
    for (QTimeEdit* time : {startTimePicker_, endTimePicker_})
        time->setDisplayFormat("HH:mm:ss.zzz");
    auto* period = new QGridLayout(groupBox);
    period->addWidget(NamedLabel("Label1", "С", groupBox), 0, 0);
    period->addWidget(startDatePicker_, 0, 1);
    period->addWidget(startTimePicker_, 0, 2);
    period->addWidget(NamedLabel("Label2", "по", groupBox), 1, 0);
    period->addWidget(endDatePicker_, 1, 1);
    period->addWidget(endTimePicker_, 1, 2);
    period->setColumnStretch(3, 1);

    instrumentCombo_ = new QComboBox(settings);
    instrumentCombo_->setObjectName("InstrumentCombo");
    instrumentCombo_->setMinimumWidth(200);
    commissionE_ = new QLineEdit("0", settings);
    commissionE_->setObjectName("CommissionE");
    commissionE_->setMaximumWidth(160);
    testerStepCSE_ = SpinBox("TesterStepCSE", 1, settings);
    tickDelayCSE_ = SpinBox("TickDelayCSE", 0, settings);
    timeDelayCSE_ = SpinBox("TimeDelayCSE", 0, settings);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(NamedLabel("Label6", "Инструмент:", settings), instrumentCombo_);
    form->addRow(NamedLabel("Label13", "Комиссия:", settings), commissionE_);
    form->addRow(NamedLabel("Label5", "Шаг тестера:", settings), testerStepCSE_);
    form->addRow(NamedLabel("Label3", "Задержка (в тиках):", settings), tickDelayCSE_);
    form->addRow(NamedLabel("Label4", "Задержка (в миллисекундах):", settings), timeDelayCSE_);
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->addWidget(groupBox);
    settingsLayout->addLayout(form);
    settingsLayout->addStretch(1);

    // Report page.
    auto* report = new QWidget;
    report->setObjectName("TabSheet1");
    // The 12 rows are only an initial size; ShowResults sets the row count to the number of report
    // rows.
    commonReportVLE_ = new QTableWidget(12, 2, report);
    commonReportVLE_->setObjectName("CommonReportVLE");
    commonReportVLE_->verticalHeader()->hide();
    commonReportVLE_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    commonReportVLE_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    commonReportVLE_->horizontalHeader()->setStretchLastSection(true);
    (new QVBoxLayout(report))->addWidget(commonReportVLE_);

    // Trades page.
    auto* trades = new QWidget;
    trades->setObjectName("TabSheet2");
    // Seven columns; ShowResults fills exactly seven cells per trade row.
    tradesGrid_ = new QTableWidget(0, 7, trades);
    tradesGrid_->setObjectName("TradesGrid");
    tradesGrid_->verticalHeader()->hide();
    tradesGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every column as wide as its widest text, one line a trade; the last takes the rest.
    tradesGrid_->setWordWrap(false);
    tradesGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tradesGrid_->horizontalHeader()->setStretchLastSection(true);
    (new QVBoxLayout(trades))->addWidget(tradesGrid_);

    // Chart page.
    auto* chart = new QWidget;
    chart->setObjectName("TabSheet3");
    equityChart_ = new EquityChart(chart);
    equityChart_->setObjectName("EquityChart");
    (new QVBoxLayout(chart))->addWidget(equityChart_);

    pageControl_->addTab(settings, QString::fromUtf8("Настройки"));
    pageControl_->addTab(report, QString::fromUtf8("Отчет"));
    pageControl_->addTab(trades, QString::fromUtf8("Сделки"));
    pageControl_->addTab(chart, QString::fromUtf8("График"));

    testB_ = new QPushButton(QString::fromUtf8("Тестировать"), this);
    testB_->setObjectName("TestB");
    closeB_ = new QPushButton(QString::fromUtf8("Закрыть"), this);
    closeB_->setObjectName("CloseB");
    testB_->setAutoDefault(false);
    closeB_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(testB_);
    buttons->addWidget(closeB_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageControl_);
    layout->addLayout(buttons);
    resize(680, 500);

    connect(testB_, &QPushButton::clicked, this, &TTesterForm::TestBClick);
    // Close goes through close(), and so through closeEvent, which refuses while a test is
    // running.
    connect(closeB_, &QPushButton::clicked, this, &QDialog::close);
    // Each edit is checked as typed, and the text is normalized when the field is left. TestBClick
    // also calls the normalizer itself before reading the field.
    connect(commissionE_, &QLineEdit::textEdited, this, &TTesterForm::CommissionEChange);
    connect(commissionE_, &QLineEdit::editingFinished, this, &TTesterForm::CommissionEExit);
}

TTesterForm::~TTesterForm() = default;

// Shows two TDateTime values in the date and time pickers, split by DateOf and TimeOf.
void TTesterForm::SetPeriod(TDateTime start, TDateTime end) {
    startDatePicker_->setDate(DateOf(start));
    startTimePicker_->setTime(TimeOf(start));
    endDatePicker_->setDate(DateOf(end));
    endTimePicker_->setTime(TimeOf(end));
}

TDateTime TTesterForm::PickedStart() const {
    return ValueOf(startDatePicker_->date(), startTimePicker_->time());
}

TDateTime TTesterForm::PickedEnd() const {
    return ValueOf(endDatePicker_->date(), endTimePicker_->time());
}

// Localizes the window, then sets the period pickers, the tester values, the instrument list and
// the current results. With no points to test, the Test button stays disabled and the pickers show
// the current date and time.
void TTesterForm::PrepareTester() {
    LocalizeWindow(context_.Localizator, this, true, setup_);

    TDateTime start = 0, end = 0;
    bool hasPoints = false;
    {
        std::lock_guard series(context_.Locks.SeriesLock);
        hasPoints = TesterSetup::PreparePeriod(context_.Tester, context_.Series, start, end);
    }
    if (hasPoints) {
        SetPeriod(start, end);
    } else {
        testB_->setEnabled(false);
        const QDateTime now = QDateTime::currentDateTime();
        for (QDateEdit* date : {startDatePicker_, endDatePicker_})
            date->setDate(now.date());
        for (QTimeEdit* time : {startTimePicker_, endTimePicker_})
            time->setTime(now.time());
    }

    testerStepCSE_->setValue(context_.Tester.TestStep);
    tickDelayCSE_->setValue(context_.Tester.TickDelay);
    timeDelayCSE_->setValue(TesterSetup::TimeDelayMs(context_.Tester.TimeDelay));
    commissionE_->setText(Q(TesterSetup::CommissionText(context_.Tester.Commission)));

    // The instrument list is kept in instruments_ so that TestBClick can map the combo index back
    // to the chosen leg.
    instruments_ = setup_.Instruments(context_.Structure);
    instrumentCombo_->clear();
    for (const TesterSetup::Instrument& instrument : instruments_)
        instrumentCombo_->addItem(Q(instrument.Text));
    instrumentCombo_->setCurrentIndex(0);

    ShowResults();
}

// Reads the settings from the form, validates the period against the series, stores everything
// into the tester under the series lock, and starts a run. An invalid period only shows an error
// message.
void TTesterForm::TestBClick() {
    int startIndex = 0, endIndex = 0;
    bool valid = false;
    TDateTime start = 0, end = 0;
    {
        // The indices and their point times are read under one lock, so the times match the
        // indices even if the series changes right after.
        std::lock_guard series(context_.Locks.SeriesLock);
        valid = TesterSetup::SelectPeriod(context_.Series, PickedStart(), PickedEnd(), startIndex,
                                          endIndex);
        if (valid) {
            start = TesterSetup::PointTime(context_.Series, startIndex);
            end = TesterSetup::PointTime(context_.Series, endIndex);
        }
    }
    if (!valid) {
        context_.Services.ShowMessage(MessageKind::Error, setup_.T(TesterSetup::WrongTestPeriod));
        return;
    }
    TesterSetup::Settings settings;
    settings.StartIndex = startIndex;
    settings.EndIndex = endIndex;
    const int item = instrumentCombo_->currentIndex();
    // With no instrument selected, or an index outside the list, the leg is null.
    settings.Leg = item >= 0 && item < static_cast<int>(instruments_.size())
                       ? instruments_[item].Leg
                       : nullptr;
    settings.TestStep = testerStepCSE_->value();
    settings.TickDelay = tickDelayCSE_->value();
    settings.TimeDelayMs = timeDelayCSE_->value();
    // Normalizes the commission text first, so text still being edited is stored in its final
    // form.
    CommissionEExit();
    settings.Commission = commissionE_->text().toStdString();
    {
        std::lock_guard series(context_.Locks.SeriesLock);
        TesterSetup::Apply(context_.Tester, settings);
    }
    // Moves the pickers to the times of the selected points, so the form shows the period actually
    // tested.
    SetPeriod(start, end);

    // Both buttons are disabled from here until TestFinished; with Close disabled, closeEvent and
    // reject keep the window open.
    testB_->setEnabled(false);
    closeB_->setEnabled(false);
    context_.Services.ShowProgress(1, 100);
    // With no script thread, the run ends at once, and the buttons and progress are restored right
    // away.
    if (!context_.Script) {
        TestFinished();
        return;
    }
    // The event is reset before a suspended script is resumed and then set. This order keeps the
    // script from seeing an earlier set state before it is resumed.
    context_.Locks.ScriptEvent.Reset();
    if (context_.Script->Suspended())
        context_.Script->Resume();
    context_.Locks.ScriptEvent.Set();
}

// Closes the progress indicator, redraws the results and re-enables both buttons.
void TTesterForm::TestFinished() {
    context_.Services.CloseProgress();
    ShowResults();
    testB_->setEnabled(true);
    closeB_->setEnabled(true);
}

// Rebuilds the report table, the trades grid and the equity chart from the tester's current state.
// It is called after preparation and after each run.
void TTesterForm::ShowResults() {
    commonReportVLE_->setHorizontalHeaderLabels(
        {Q(setup_.T(TesterSetup::Parameter)), Q(setup_.T(TesterSetup::Value))});
    const auto report = setup_.ReportRows(context_.Tester);
    commonReportVLE_->setRowCount(static_cast<int>(report.size()));
    for (int row = 0; row < static_cast<int>(report.size()); ++row) {
        commonReportVLE_->setItem(row, 0, new QTableWidgetItem(Q(report[row].first)));
        commonReportVLE_->setItem(row, 1, new QTableWidgetItem(Q(report[row].second)));
    }

    // Row 0 of the trade rows holds the column titles: the grid's header row.
    const auto rows = setup_.TradeRows(context_.Tester);
    QStringList titles;
    for (const std::string& title : rows.front())
        titles << Q(title);
    tradesGrid_->setHorizontalHeaderLabels(titles);
    // The title row is not a trade, so the grid has one row fewer than the table. Two
    // title-plus-trade rows, for example, give one grid row.
    tradesGrid_->setRowCount(static_cast<int>(rows.size()) - 1);
    for (int row = 1; row < static_cast<int>(rows.size()); ++row) {
        for (int column = 0; column < 7; ++column) {
            auto* item = new QTableWidgetItem(Q(rows[row][column]));
            // Columns 3 through 6 are right-aligned; the first three stay left-aligned.
            if (column >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tradesGrid_->setItem(row - 1, column, item);
        }
    }

    // The labels are copied: the next run changes the tester's trades while the chart draws.
    const TSystemTester& tester = context_.Tester;
    // There is one axis label per equity point, with its parts separated by line breaks.
    auto points = TesterSetup::EquityPoints(tester);
    QStringList labels;
    for (std::size_t k = 0; k < points.size(); ++k)
        labels << Q(TesterSetup::AxisLabel(tester, static_cast<int>(k), "\n"));
    // The label lambda returns an empty string for any point outside the copied list.
    equityChart_->SetCurve(std::move(points), [labels](int point) {
        return point >= 0 && point < labels.size() ? labels[point] : QString();
    });
}

// If the new text fails the commission check, the whole field is emptied.
void TTesterForm::CommissionEChange() {
    if (!TesterSetup::CommissionTextAccepted(commissionE_->text().toStdString()))
        commissionE_->clear();
}

// Replaces the text with its normalized form; it is also called from TestBClick.
void TTesterForm::CommissionEExit() {
    commissionE_->setText(Q(TesterSetup::CommissionTextOnExit(commissionE_->text().toStdString())));
}

void TTesterForm::closeEvent(QCloseEvent* event) {
    // A running test keeps the window open.
    if (!closeB_->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches reject rather than closeEvent, so the same Close-button check is repeated here to
// keep a running test's window open.
void TTesterForm::reject() {
    if (closeB_->isEnabled())
        QDialog::reject();
}

} // namespace kalvoris
