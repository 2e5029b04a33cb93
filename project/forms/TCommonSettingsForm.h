/*
 * Declares the common settings dialog. Its widgets are public pointers that stay null until the
 * constructor builds them. Fields and the three click handlers are private, and only the
 * constructor's connections reach the handlers. services_ is held by reference, so the
 * MainWindowServices object must outlive the form.
 */
#pragma once

#include "project/dialogs/CommonSettings.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace kalvoris {

class MainWindowServices;
class TLocalizator;

// The common settings dialog. OK shows the restart notice when the DDE service name changed and
// accepts; the edited values are then in Values().
class TCommonSettingsForm : public QDialog {
    Q_OBJECT
public:
    TCommonSettingsForm(QWidget* parent, MainWindowServices& services);

    void LoadSettings(TLocalizator& localizator, const CommonSettingsValues& values);
    // The values as the fields show them.
    CommonSettingsValues Values() const;
    const std::string& DdeNotification() const { return ddeNotification_; }

    QTabWidget* PageControl = nullptr;
    QWidget* QuikTS = nullptr;
    QWidget* MetaTraderTS = nullptr;
    QRadioButton* ChartUpdateModeRB1 = nullptr;
    QRadioButton* ChartUpdateModeRB2 = nullptr;
    QSpinBox* ChartUpdatePeriodCSE = nullptr;
    QComboBox* TimeFrameCombo = nullptr;
    QSpinBox* MaxPointsCountCSE = nullptr;
    QSpinBox* MaxDataSizeCSE = nullptr;
    QSpinBox* TransIDSCE = nullptr;
    QLineEdit* QuikPathE = nullptr;
    QPushButton* OpenFileB = nullptr;
    QLineEdit* ClientCodeE = nullptr;
    QLineEdit* MICEXAccountE = nullptr;
    QLineEdit* FORTSAccountE = nullptr;
    QLineEdit* MICEXForwardAccountE = nullptr;
    QLineEdit* DDEServiceNameE = nullptr;
    QRadioButton* HistorySourceRB1 = nullptr;
    QRadioButton* HistorySourceRB2 = nullptr;
    QTimeEdit* QuikResetTimeDTP = nullptr;
    QSpinBox* SystemIDCSE = nullptr;
    QPushButton* OkB = nullptr;
    QPushButton* CancelB = nullptr;

private:
    CommonSettings Fields() const;
    void OkBClick();
    void OpenFileBClick();
    void ChartUpdateModeRB2Click();

    MainWindowServices& services_;
    // The values as loaded. Fields copies it, so members with no widget keep their loaded value.
    CommonSettings settings_;
    // The notice shown when the DDE service name changed. LoadSettings replaces it with the
    // localized text when the language file provides one.
    std::string ddeNotification_ = "Изменение имени DDE-сервера вступит в силу только после "
                                   "перезапуска системы";
};

} // namespace kalvoris
