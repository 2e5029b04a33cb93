/*
 * Builds the dialog for choosing which project wizard to run: a picture, a bold heading, two radio
 * choices, and OK and Cancel buttons. The button handlers record the choice as 0, 1 or -1 and then
 * close the dialog, so the caller reads Choice() after exec() returns.
 */
#include "project/forms/TProjectWizardSelectionForm.h"

#include "project/forms/FormTexts.h"
#include "project/forms/WizardPicture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kalvoris {

TProjectWizardSelectionForm::TProjectWizardSelectionForm(QWidget* owner, TLocalizator* localizator,
                                                         const std::string& programFolder)
    : QDialog(owner) {
    setObjectName("ProjectWizardSelectionForm");
    setWindowTitle("Мастер создания проекта");
    Picture = new QLabel(this);
    Picture->setObjectName("PictureImage");
    Picture->setPixmap(WizardPicture(programFolder, "WizardSelection.jpg"));
    // The fixed 140×200 size together with scaled contents stretches the picture to that box,
    // whatever the image's own size.
    Picture->setFixedSize(140, 200);
    Picture->setScaledContents(true);
    auto* heading = new QLabel("Выберите тип проекта:", this);
    heading->setObjectName("SelectL");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    ForexArbitrageRB = new QRadioButton("Одноногий Арбитраж на Форекс", this);
    ForexArbitrageRB->setObjectName("ForexArbitrageRB");
    // The arbitrage choice starts checked, so OK normally gives 0.
    ForexArbitrageRB->setChecked(true);
    PairTradingRB = new QRadioButton("Парный Трейдинг (Торговля Спредом)", this);
    PairTradingRB->setObjectName("PairTradingRB");
    OkB = new QPushButton("Ok", this);
    OkB->setObjectName("OkB");
    // Pressing Enter in the dialog triggers OK.
    OkB->setDefault(true);
    CancelB = new QPushButton("Cancel", this);
    CancelB->setObjectName("CancelB");

    auto* choices = new QVBoxLayout;
    choices->addWidget(heading);
    choices->addSpacing(12);
    choices->addWidget(ForexArbitrageRB);
    choices->addWidget(PairTradingRB);
    choices->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(Picture);
    top->addSpacing(12);
    // The stretch factor gives the choices all the spare width beside the fixed-size picture.
    top->addLayout(choices, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkB);
    buttons->addWidget(CancelB);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    LocalizeWindow(localizator, this, true);
    connect(OkB, &QPushButton::clicked, this, &TProjectWizardSelectionForm::OkBClick);
    connect(CancelB, &QPushButton::clicked, this, &TProjectWizardSelectionForm::CancelBClick);
}

void TProjectWizardSelectionForm::OkBClick() {
    // 0 for arbitrage and 1 for pair trading; -1 only if neither button is checked.
    choice_ = ForexArbitrageRB->isChecked() ? 0 : PairTradingRB->isChecked() ? 1 : -1;
    accept();
}

void TProjectWizardSelectionForm::CancelBClick() {
    // Closing from the title bar does not come through here; choice_ then keeps its starting -1.
    choice_ = -1;
    reject();
}

} // namespace kalvoris
