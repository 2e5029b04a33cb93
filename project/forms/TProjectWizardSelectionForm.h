#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;

namespace kalvoris {

class TLocalizator;

// "Мастер создания проекта": the choice of a wizard. Choice() is 0 for the arbitrage wizard, 1
// for the pair-trading wizard and -1 for none (Cancel or the title bar).
class TProjectWizardSelectionForm : public QDialog {
    Q_OBJECT
public:
    TProjectWizardSelectionForm(QWidget* owner, TLocalizator* localizator,
                                const std::string& programFolder);

    int Choice() const { return choice_; }

    QLabel* Picture = nullptr;
    QRadioButton* ForexArbitrageRB = nullptr;
    QRadioButton* PairTradingRB = nullptr;
    QPushButton* OkB = nullptr;
    QPushButton* CancelB = nullptr;

    void OkBClick();
    void CancelBClick();

private:
    int choice_ = -1;
};

} // namespace kalvoris
