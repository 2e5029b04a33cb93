/*
 * Declares the arbitrage wizard window: the source radio buttons, one control per ArbitrageWizard
 * setting, and the state used for the Finish caption and for centring on the first show.
 */
#pragma once

#include "project/forms/WizardWindow.h"
#include "project/wizards/ArbitrageWizard.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kalvoris {

// "Мастер создания проекта" of a single-leg FX arbitrage project, over ArbitrageWizard.
class TProjectWizardForm : public WizardWindow<ArbitrageWizard> {
    Q_OBJECT
public:
    TProjectWizardForm(QWidget* owner, const WizardContext& context);

    // Indexed by ArbitrageWizard::Source; holds nulls until the constructor fills it.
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

protected:
    // Opens in the middle of the screen, wherever the main window stands.
    void showEvent(QShowEvent* event) override;

private:
    void ReadControls() override;
    void ShowState() override;

    // The caption ShowState puts on NextB once the wizard reaches its finishing step.
    QString finishText_;
    // Set on the first program-initiated show so the window is centred only once.
    bool placed_ = false;
};

} // namespace kalvoris
