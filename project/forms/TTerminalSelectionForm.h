#pragma once

#include "project/dialogs/TerminalSelection.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace kalvoris {

class TLocalizator;

// Asks for the source of a new leg. OK accepts; Result is the chosen TerminalCode, -1 for none.
class TTerminalSelectionForm : public QDialog {
    Q_OBJECT
public:
    TTerminalSelectionForm(QWidget* parent, TLocalizator& localizator,
                           const TerminalAvailability& available);

    int Result() const;

    QListWidget* TerminalList = nullptr;
    QPushButton* OkB = nullptr;
    QPushButton* CloseB = nullptr;

private:
    TerminalSelection selection_;
};

} // namespace kalvoris
