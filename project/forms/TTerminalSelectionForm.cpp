/*
 * A dialog that lists the terminals a TerminalSelection builds from the availability given, with
 * OK and Close buttons. The constructor fills the list, selects the first row and localises the
 * form inside one open and close of the language file. Result maps the current row back to a
 * terminal code through selection_, and gives -1 unless the dialog was accepted.
 */
#include "project/forms/TTerminalSelectionForm.h"

#include "project/forms/OkCloseButtons.h"
#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvoris {

TTerminalSelectionForm::TTerminalSelectionForm(QWidget* parent, TLocalizator& localizator,
                                               const TerminalAvailability& available)
    : QDialog(parent), selection_(available) {
    setObjectName("TerminalSelectionForm");
    setWindowTitle(QString::fromUtf8("Выберите терминал"));
    auto* label = new QLabel(QString::fromUtf8("Терминал:"), this);
    label->setObjectName("TerminalL");
    TerminalList = new QListWidget(this);
    TerminalList->setObjectName("TerminalList");
    for (const std::string& name : selection_.Items())
        TerminalList->addItem(QString::fromStdString(name));
    // Starts on the first row, so OK pressed without a click still has a row to map.
    TerminalList->setCurrentRow(0);
    QHBoxLayout* buttons = MakeOkCloseButtons(this, OkB, CloseB);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(TerminalList);
    layout->addLayout(buttons);
    resize(260, 280);

    // LocalizeForm does nothing without an open file, so the file is opened first. Closing it
    // writes back any texts the form found missing.
    localizator.OpenLanguageFile();
    QtLocalizable form(this);
    localizator.LocalizeForm(form, true);
    localizator.CloseLanguageFile();
}

int TTerminalSelectionForm::Result() const {
    // Close, or a window closed any other way, gives -1 without consulting selection_.
    if (result() != QDialog::Accepted)
        return -1;
    return selection_.Result(TerminalList->currentRow());
}

} // namespace kalvoris
