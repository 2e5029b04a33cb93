#pragma once

#include "project/forms/NumberBoxBinding.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

namespace kalvoris {

class TLocalizator;
struct LegCommonSettings;

// The frame every leg dialog shares: the pages "Основные" and "Дополнительно", the weight, the
// time source, time shift and data collection, and the Ok and Close buttons. A dialog adds its
// rows to the first page (the weight where it belongs) and its groups below the second page's.
// OK accepts, Close and the title bar reject; the caller writes the leg only when accepted.
class LegSettingsForm : public QDialog {
    Q_OBJECT
public:
    QTabWidget* PageControl = nullptr;
    QWidget* MainTS = nullptr;
    QWidget* AdditionalTS = nullptr;
    QLineEdit* WeightE = nullptr;
    QComboBox* TimeSourceCombo = nullptr;
    QSpinBox* TimeShiftCSE = nullptr;
    QCheckBox* CollectDataCB = nullptr;
    QPushButton* OkB = nullptr;
    QPushButton* CloseB = nullptr;

protected:
    LegSettingsForm(QWidget* parent, const char* formName, const char* caption);

    // Localises the form under its name and reads the time-source texts of its section.
    void Localize(TLocalizator& localizator);
    void ShowCommon(const LegCommonSettings& fields);
    void ReadCommon(LegCommonSettings& fields) const;

    // A labelled row of the first page.
    void AddMainRow(const char* labelName, const char* text, QWidget* field);
    // The weight's row of the first page.
    void AddWeightRow();
    // A group box below the second page's rows.
    void AddAdditionalWidget(QWidget* widget);

    QLabel* NewLabel(const char* name, const char* text, QWidget* parent = nullptr);
    QLineEdit* NewTextBox(const char* name, QWidget* parent = nullptr);
    QLineEdit* NewNumberBox(const char* name, NumberBoxBinding::Kind kind,
                            QWidget* parent = nullptr);

private:
    QFormLayout* mainRows_ = nullptr;
    QVBoxLayout* additional_ = nullptr;
};

} // namespace kalvoris
