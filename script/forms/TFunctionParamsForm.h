#pragma once

#include "script/windows/FunctionParamsTable.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace kalvoris {

class CriticalSection;
class LineColorBox;
class MainWindowServices;
class TLocalizator;
class TSerieFunction;
class TTimeSeriesSet;

// What the indicator parameter dialog works on; everything outlives the dialog.
struct IndicatorDialogContext {
    TTimeSeriesSet& Series;
    CriticalSection& SeriesLock;
    MainWindowServices& Services;
    TLocalizator& Localizator;
};

// The parameter dialog of one indicator: a frame per input (a source series, a real or an
// integer) and per output (identifier and line colour). OK writes them into the indicator and,
// the first time, gives it its output group, series, chart lines and chart menu items.
class TFunctionParamsForm : public QDialog {
    Q_OBJECT
public:
    explicit TFunctionParamsForm(const IndicatorDialogContext& context, QWidget* parent = nullptr);

    // result: 1 after OK, 0 after Cancel; a dialog closed by its title bar leaves it as it was.
    void BuildParamFrames(TSerieFunction& indicator, int& result);
    void OkBClick();
    void CancelBClick();

    // The frames' controls by input or output number (null where the kind differs).
    QComboBox* SourceCombo(int input) const;
    QLineEdit* RealEdit(int input) const;
    QSpinBox* IntegerSpin(int input) const;
    QLineEdit* IdNameEdit(int output) const;
    LineColorBox* ColorBox(int output) const;
    QLabel* InputLabel(int input) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    template <class T> T* FrameChild(const QString& frame, const char* name) const;

    IndicatorDialogContext context_;
    FunctionParamsTable table_;
    TSerieFunction* indicator_ = nullptr;
    int* result_ = nullptr;
    QWidget* inputParamsPanel_;
    QWidget* outputParamsPanel_;
    bool shown_ = false;
};

} // namespace kalvoris
