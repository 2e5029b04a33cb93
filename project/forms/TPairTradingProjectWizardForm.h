/*
 * Declares the pair-trading wizard's window, a WizardWindow over PairTradingWizard, along with a
 * combo box that refills itself on demand. TerminalComboBox calls OnDropDown just before its list
 * opens, so the owner can reload the items each time. The form keeps pointers to its controls: the
 * terminal and time-frame pickers, the symbol list, the date range, the spread chart, and a scroll
 * area that holds a header plus one TSymbolInfoFrame row per entry in Rows. It also keeps the
 * three strategy choices and the edits for each strategy.
 */
#pragma once

#include "project/forms/WizardWindow.h"
#include "project/wizards/PairTradingWizard.h"

#include <QComboBox>
#include <functional>
#include <vector>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace kalvoris {

class PairTradingSpreadChart;
class TSymbolInfoFrame;
class TSymbolInfoHeaderFrame;

// The terminal combo: asks for its items each time it drops down.
class TerminalComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Optional hook; when it is empty the popup opens with the items it already has.
    std::function<void()> OnDropDown;
    void showPopup() override {
        // Runs before the base popup, so any items the hook adds or removes appear in the list
        // that opens.
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

// The pair-trading wizard's window over PairTradingWizard.
class TPairTradingProjectWizardForm : public WizardWindow<PairTradingWizard> {
    Q_OBJECT
public:
    TPairTradingProjectWizardForm(QWidget* owner, const WizardContext& context);

    TerminalComboBox* TerminalCombo = nullptr;
    QPushButton* RefreshSymbolListB = nullptr;
    QComboBox* TimeFrameCB = nullptr;
    QListWidget* SymbolsCLB = nullptr;
    QGroupBox* PeriodGB = nullptr;
    QDateEdit* FromDateDTP = nullptr;
    QTimeEdit* FromTimeDTP = nullptr;
    QDateEdit* ToDateDTP = nullptr;
    QTimeEdit* ToTimeDTP = nullptr;
    QSpinBox* TimeShiftCSE = nullptr;
    PairTradingSpreadChart* Chart = nullptr;
    QScrollArea* SymbolsSB = nullptr;
    TSymbolInfoHeaderFrame* Header = nullptr;
    // The row frames under Header, in display order; each row is a TSymbolInfoFrame.
    std::vector<TSymbolInfoFrame*> Rows;
    QRadioButton* BollingerStrategyRB = nullptr;
    QRadioButton* MAStrategyRB = nullptr;
    QRadioButton* NetStrategyRB = nullptr;
    QLineEdit* BBPeriodE = nullptr;
    QLineEdit* BBDeviationE = nullptr;
    QLineEdit* BBPyramidingE = nullptr;
    QLineEdit* MAPeriodE = nullptr;
    QLineEdit* MADeviationE = nullptr;
    QLineEdit* MAPyramidingE = nullptr;
    QLineEdit* NetMAPeriodE = nullptr;
    QLineEdit* NetLevelE = nullptr;

    void NextBClick() override;
    void TerminalComboDropDown();
    void RefreshSymbolListBClick();

    // Every way out passes here: the wizard's relation is closed.
    void done(int result) override;

private:
    void ReadControls() override;
    void ShowState() override;
    void ShowSymbols();
    void DrawSpreadChart();
    void BuildRows();
    void RefreshRows(bool weights);
    void OnSymbolInfoChanged(TSymbolInfoFrame* row);
    void OnSymbolWeightChanged(TSymbolInfoFrame* row);

    bool closed_ = false;
};

} // namespace kalvoris
