#pragma once

#include "project/forms/WizardPages.h"
#include "project/forms/WizardPicture.h"
#include "project/wizards/WizardContext.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace kalvoris {

// The frame both project wizards share over their wizard logic W: the picture beside the pages,
// Back, Next and Cancel under them, and the steps each button takes. A window adds its pages,
// calls LayOut, binds and localises its controls, then calls Start.
template <class W> class WizardWindow : public QDialog {
public:
    W& Wizard() { return wizard_; }

    QLabel* Picture = nullptr;
    QStackedWidget* Pages = nullptr;
    QPushButton* BackB = nullptr;
    QPushButton* NextB = nullptr;
    QPushButton* CancelB = nullptr;

    virtual void NextBClick() {
        ReadControls();
        wizard_.Next();
        if (wizard_.Finished) {
            accept();
            return;
        }
        ShowState();
    }
    void BackBClick() {
        ReadControls();
        wizard_.Back();
        ShowState();
    }
    void CancelBClick() { reject(); }

protected:
    WizardWindow(QWidget* owner, const WizardContext& context, const char* name, int width,
                 int height)
        : QDialog(owner), wizard_(context) {
        setObjectName(name);
        setWindowTitle("Мастер создания проекта");
        resize(width, height);
        Picture = new QLabel(this);
        Picture->setObjectName("PictureImage");
        Picture->setPixmap(WizardPicture(context.ProgramFolder, "Wizard.jpg"));
        Picture->setFixedSize(164, 314);
        Picture->setScaledContents(true);
        Pages = new QStackedWidget(this);
        Pages->setObjectName("PageControl");
    }

    // Once the pages are added.
    void LayOut() { LayOutWizard(this, Picture, Pages, BackB, NextB, CancelB); }
    // Last in the window's constructor: the buttons take their steps and the first page shows.
    void Start() {
        connect(NextB, &QPushButton::clicked, this, [this] { NextBClick(); });
        connect(BackB, &QPushButton::clicked, this, [this] { BackBClick(); });
        connect(CancelB, &QPushButton::clicked, this, [this] { CancelBClick(); });
        ShowState();
    }

    // The controls into the wizard, and the wizard's state onto the controls.
    virtual void ReadControls() = 0;
    virtual void ShowState() = 0;

    W wizard_;
};

} // namespace kalvoris
