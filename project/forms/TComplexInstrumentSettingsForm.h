#pragma once

#include "project/dialogs/ComplexInstrumentSettings.h"

#include <QDialog>

class QGroupBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace kalvoris {

class TLocalizator;
class TradingStructure;

// The trading instrument dialog over a copy of the project's trading structure. The terminal
// choice and the leg dialogs come from its creator. OK accepts; the edits are in the copy and in
// Session.
class TComplexInstrumentSettingsForm : public QDialog {
    Q_OBJECT
public:
    TComplexInstrumentSettingsForm(QWidget* parent,
                                   ComplexInstrumentSettings::ChooseTerminal chooseTerminal,
                                   ComplexInstrumentSettings::ShowLegDialog showLegDialog);

    void LoadStructure(TLocalizator& localizator, TradingStructure& structure,
                       ComplexInstrumentSettings::SessionTimes session);
    // The session as the pickers show it.
    ComplexInstrumentSettings::SessionTimes Session() const;

    QTabWidget* PageControl = nullptr;
    QListWidget* ShortList = nullptr;
    QListWidget* LongList = nullptr;
    QPushButton* AddShortB = nullptr;
    QPushButton* DeleteShortB = nullptr;
    QPushButton* EditShortB = nullptr;
    QToolButton* UpShortB = nullptr;
    QToolButton* DownShortB = nullptr;
    QPushButton* AddLongB = nullptr;
    QPushButton* DeleteLongB = nullptr;
    QPushButton* EditLongB = nullptr;
    QToolButton* UpLongB = nullptr;
    QToolButton* DownLongB = nullptr;
    QPushButton* MoveRightB = nullptr;
    QPushButton* MoveLeftB = nullptr;
    QTimeEdit* SessionOpenDTP = nullptr;
    QTimeEdit* SessionCloseDTP = nullptr;
    QPushButton* OkB = nullptr;
    QPushButton* CloseB = nullptr;

private:
    QGroupBox* SideGroup(int side, QWidget* page);
    // Shows the lists, their selection and the buttons as the edited structure stands.
    void UpdateButtons();

    ComplexInstrumentSettings settings_;
};

} // namespace kalvoris
