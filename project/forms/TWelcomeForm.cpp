/*
 * The start dialog, built in code: a group with New and Open radio buttons over a list of recent
 * projects. The decisions are held in WelcomeChoice; the form only copies widget state into
 * choice_ and shows its Items. The constructor localises the texts before it builds choice_,
 * because the file-selection item's text comes from localising. FillProjectList runs again on show
 * and on resize, because path shortening depends on the list's width. OkBClick copies the radio
 * button and row into choice_, asks for a file when choice_ says so, and then accepts.
 */
#include "project/forms/TWelcomeForm.h"

#include "project/forms/FormTexts.h"
#include "project/forms/ScreenCentre.h"
#include "widgets/dialogs/FileDialogColumns.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kalvoris {

TWelcomeForm::TWelcomeForm(QWidget* owner, TLocalizator* localizator,
                           std::vector<std::string> recent, std::string programFolder,
                           bool newProjectEnabled)
    : QDialog(owner), programFolder_(std::move(programFolder)) {
    setObjectName("WelcomeForm");
    setWindowTitle("Проекты Kalvoris");
    resize(460, 340);
    auto* group = new QGroupBox(this);
    group->setObjectName("ProjectGB");
    NewProjRB = new QRadioButton("Создать новый проект", group);
    NewProjRB->setObjectName("NewProjRB");
    NewProjRB->setEnabled(newProjectEnabled);
    OpenProjRB = new QRadioButton("Открыть существующий", group);
    OpenProjRB->setObjectName("OpenProjRB");
    // Open starts checked, so the dialog never starts with neither option chosen, even when New is
    // disabled.
    OpenProjRB->setChecked(true);
    ProjListBox = new QListWidget(group);
    ProjListBox->setObjectName("ProjListBox");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(NewProjRB);
    groupLayout->addWidget(OpenProjRB);
    groupLayout->addWidget(ProjListBox);
    OkB = new QPushButton("Ok", this);
    OkB->setObjectName("OkB");
    OkB->setDefault(true);
    CloseB = new QPushButton("Close", this);
    CloseB->setObjectName("CloseB");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkB);
    buttons->addWidget(CloseB);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // The map holds the built-in text of the file-selection item. After LocalizeWindow the entry
    // is read back, so choice_ is made only after localising.
    std::map<std::string, std::string> texts = {{"RS_Welcome_Select_File", "< Выбрать файл ... >"}};
    LocalizeWindow(localizator, this, true, &texts);
    choice_ = std::make_unique<WelcomeChoice>(std::move(recent), texts["RS_Welcome_Select_File"]);

    // The default file prompt runs a modal QFileDialog and returns "" on cancel or when nothing is
    // selected. The unique_ptr deletes the dialog after each use.
    AskFile = [this](const QString& folder) {
        std::unique_ptr<QFileDialog> dialog(OpenFileDialog(folder));
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::string();
        return dialog->selectedFiles().first().toStdString();
    };
    connect(OkB, &QPushButton::clicked, this, &TWelcomeForm::OkBClick);
    connect(CloseB, &QPushButton::clicked, this, &TWelcomeForm::CloseBClick);
    // Clicking a row checks Open, since picking a row means opening that project.
    connect(ProjListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        OpenProjRB->setChecked(true);
        choice_->ItemClicked(ProjListBox->row(item));
    });
    // A double click makes the same choice and confirms it at once.
    connect(ProjListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        OpenProjRB->setChecked(true);
        choice_->ItemClicked(ProjListBox->row(item));
        OkBClick();
    });
    FillProjectList();
}

void TWelcomeForm::FillProjectList() {
    const QFontMetrics metrics(ProjListBox->font());
    // Before the dialog is shown the viewport can be narrow, so the width never drops below 200
    // px. For example, a 150 px viewport still gives 200.
    const int width = std::max(ProjListBox->viewport()->width() - 8, 200);
    // Each path is shortened until its pixel advance in the list's font fits the width.
    choice_->FillProjectList([&](const std::string& path) {
        return WelcomeChoice::ShortenPath(path, [&](const std::string& text) {
            return metrics.horizontalAdvance(QString::fromStdString(text)) <= width;
        });
    });
    // The row is remembered before clear and restored only if it is still in range after the list
    // is rebuilt.
    const int selected = ProjListBox->currentRow();
    ProjListBox->clear();
    for (const std::string& item : choice_->Items)
        ProjListBox->addItem(QString::fromStdString(item));
    if (selected >= 0 && selected < ProjListBox->count())
        ProjListBox->setCurrentRow(selected);
}

QFileDialog* TWelcomeForm::OpenFileDialog(const QString& folder) {
    auto* dialog = new QFileDialog(this, QString(), folder, "INI files (*.ini)");
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Only an existing file can be chosen.
    dialog->setFileMode(QFileDialog::ExistingFile);
    // A name typed without an extension means the project file of that name.
    dialog->setDefaultSuffix("ini");
    FitFileDialogColumns(*dialog);
    return dialog;
}

void TWelcomeForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // resize() in the constructor sends a resize before choice_ exists, hence the check.
    if (choice_)
        FillProjectList();
}

void TWelcomeForm::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example on restoring the window.
    // The dialog is centred only on its first programmatic show.
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        CentreOnScreen(*this);
    }
    QDialog::showEvent(event);
    if (choice_)
        FillProjectList();
}

void TWelcomeForm::OkBClick() {
    choice_->OpenChecked = OpenProjRB->isChecked();
    choice_->Selected = ProjListBox->currentRow();
    if (choice_->Ok() == WelcomeChoice::OkResult::AskFile) {
        // AskFile may be empty; "" then stands for no file chosen.
        choice_->FileChosen(AskFile ? AskFile(QString::fromStdString(programFolder_)) : "");
    }
    accept();
}

void TWelcomeForm::CloseBClick() {
    reject();
}

} // namespace kalvoris
