#pragma once

#include "project/ArbitrageWizard.h"

#include <QDialog>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kalvoris {

// "Мастер создания проекта" of a single-leg FX arbitrage project, over ArbitrageWizard.
class TProjectWizardForm : public QDialog {
    Q_OBJECT
public:
    TProjectWizardForm(QWidget* owner, const WizardContext& context);

    ArbitrageWizard& Wizard() { return wizard_; }

    QLabel* Picture = nullptr;
    QStackedWidget* Pages = nullptr;
    QPushButton* BackB = nullptr;
    QPushButton* NextB = nullptr;
    QPushButton* CancelB = nullptr;
    std::array<QRadioButton*, ArbitrageWizard::SourceCount> SourceRB{};
    QComboBox* IntegralSymbolCombo = nullptr;
    QComboBox* SaxoSymbolCombo = nullptr;
    QLineEdit* MetaTraderAccountE = nullptr;
    QComboBox* MetaTraderSymbolCombo = nullptr;
    QLineEdit* MetaTrader2AccountE = nullptr;
    QComboBox* MetaTrader2SymbolCombo = nullptr;
    QComboBox* MilLotCombo = nullptr;
    QLineEdit* OpenLevelE = nullptr;
    QLineEdit* CloseLevelE = nullptr;
    QComboBox* MinTimeCombo = nullptr;
    QComboBox* CQGSymbolCombo = nullptr;
    QComboBox* RithmicStockCombo = nullptr;
    QLineEdit* RithmicSymbolE = nullptr;
    QLineEdit* dxFeedSymbolE = nullptr;
    QComboBox* LMAXSymbolCombo = nullptr;

    void NextBClick();
    void BackBClick();
    void CancelBClick();

private:
    void ReadControls();
    void ShowState();

    ArbitrageWizard wizard_;
    QString finishText_;
};

} // namespace kalvoris
