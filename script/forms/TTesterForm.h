#pragma once

#include "script/windows/TesterSetup.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimeEdit;

namespace kalvoris {

class EquityChart;
class MainWindowServices;
class ScriptThread;
class TLocalizator;
class TradingStructure;
struct SharedLocks;

// What the tester window works on; everything outlives the window.
struct TesterWindowContext {
    TSystemTester& Tester;
    TTimeSeriesSet& Series;
    TradingStructure& Structure;
    SharedLocks& Locks;
    // Resumed when suspended and woken to run the test; null runs nothing (a window without a
    // script thread).
    ScriptThread* Script;
    MainWindowServices& Services;
    TLocalizator& Localizator;
};

// The strategy tester's window: the set-up, the run on the script thread with the progress
// window, and the report, the trades and the equity curve of the last run.
class TTesterForm : public QDialog {
    Q_OBJECT
public:
    TTesterForm(const TesterWindowContext& context, QWidget* parent = nullptr);
    ~TTesterForm() override;

    void PrepareTester();
    // The run has ended (on the main thread): progress closed, results shown, buttons enabled.
    void TestFinished();
    void TestBClick();

    const TesterSetup& Setup() const { return setup_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ShowResults();
    void CommissionEChange();
    void CommissionEExit();
    void SetPeriod(TDateTime start, TDateTime end);
    TDateTime PickedStart() const;
    TDateTime PickedEnd() const;

    TesterWindowContext context_;
    TesterSetup setup_;
    std::vector<TesterSetup::Instrument> instruments_;

    QPushButton* testB_;
    QPushButton* closeB_;
    QTabWidget* pageControl_;
    QDateEdit* startDatePicker_;
    QTimeEdit* startTimePicker_;
    QDateEdit* endDatePicker_;
    QTimeEdit* endTimePicker_;
    QComboBox* instrumentCombo_;
    QLineEdit* commissionE_;
    QSpinBox* testerStepCSE_;
    QSpinBox* tickDelayCSE_;
    QSpinBox* timeDelayCSE_;
    QTableWidget* commonReportVLE_;
    QTableWidget* tradesGrid_;
    EquityChart* equityChart_;
};

} // namespace kalvoris
