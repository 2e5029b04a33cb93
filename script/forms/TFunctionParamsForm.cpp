/*
 * A modal dialog that edits the parameters of one indicator. Widgets are built from a
 * FunctionParamsTable only when BuildParamFrames is called, so that call must come before the
 * dialog is shown. Each input and output gets its own frame, named by its number. OkBClick then
 * finds each control again by frame name and control name, copies the values back into the table,
 * and calls the table's Apply against the indicator. The indicator and the caller's result
 * variable are held as raw pointers between those two calls, and the series set is read and
 * written under the context's series lock.
 */
#include "script/forms/TFunctionParamsForm.h"

#include "core/series/indicators/TSerieFunction.h"
#include "platform/thread/CriticalSection.h"
#include "script/forms/FormTexts.h"
#include "script/forms/LineColorBox.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <mutex>

namespace kalvoris {

namespace {

// Minimum width given to both input and output frames, so the two panels line up in one column.
constexpr int FrameWidth = 243;
constexpr int InputFrameHeight = 28;

// A centred, bold heading at least 30 pixels high; used above the input panel and above the output
// panel.
QLabel* Heading(const char* name, const std::string& text, QWidget* parent) {
    auto* label = new QLabel(Q(text), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(30);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Builds one input row: the label stretches and the control is moved into the frame. The frame's
// object name is what FrameChild later looks up, so it must stay unique per input.
QFrame* InputFrame(const QString& name, const QString& label, QWidget* control, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setMinimumSize(FrameWidth, InputFrameHeight);
    auto* paramName = new QLabel(label, frame);
    paramName->setObjectName("ParamNameL");
    control->setParent(frame);
    // One column of equal controls, whatever their kind.
    control->setFixedWidth(130);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(paramName, 1);
    layout->addWidget(control);
    return frame;
}

} // namespace

// Only the fixed frame is built here: two empty panels and the OK/Cancel row. Parameter frames are
// added later by BuildParamFrames.
TFunctionParamsForm::TFunctionParamsForm(const IndicatorDialogContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName("FunctionParamsForm");
    setWindowTitle(QString::fromUtf8("Параметры"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    inputParamsPanel_ = new QWidget(this);
    inputParamsPanel_->setObjectName("InputParamsPanel");
    // Each panel gets a vertical layout whose owner is the panel. BuildParamFrames adds widgets
    // through panel->layout(), which relies on this layout existing.
    new QVBoxLayout(inputParamsPanel_);
    outputParamsPanel_ = new QWidget(this);
    outputParamsPanel_->setObjectName("OutputParamsPanel");
    new QVBoxLayout(outputParamsPanel_);
    for (QWidget* panel : {inputParamsPanel_, outputParamsPanel_}) {
        panel->layout()->setContentsMargins(0, 0, 0, 0);
        panel->layout()->setSpacing(2);
    }

    auto* buttonsPanel = new QWidget(this);
    buttonsPanel->setObjectName("ButtonsPanel");
    auto* okB = new QPushButton("Ok", buttonsPanel);
    okB->setObjectName("OkB");
    okB->setDefault(true);
    auto* cancelB = new QPushButton("Cancel", buttonsPanel);
    cancelB->setObjectName("CancelB");
    auto* buttons = new QHBoxLayout(buttonsPanel);
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(okB);
    buttons->addWidget(cancelB);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    // With a fixed-size constraint, the dialog's size follows its contents. Adding frames later
    // resizes the dialog, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(inputParamsPanel_);
    layout->addWidget(outputParamsPanel_);
    layout->addWidget(buttonsPanel);

    connect(okB, &QPushButton::clicked, this, &TFunctionParamsForm::OkBClick);
    connect(cancelB, &QPushButton::clicked, this, &TFunctionParamsForm::CancelBClick);
}

// Returns null when either the frame or the named child is missing. For example, SourceCombo(k) on
// a real-valued input finds the frame but no "ParamValueCombo" and yields null. OkBClick uses
// exactly that to tell the kinds apart.
template <class T>
T* TFunctionParamsForm::FrameChild(const QString& frame, const char* name) const {
    auto* holder = findChild<QFrame*>(frame);
    return holder ? holder->findChild<T*>(name) : nullptr;
}

QComboBox* TFunctionParamsForm::SourceCombo(int k) const {
    return FrameChild<QComboBox>(QString("InputParameter%1").arg(k), "ParamValueCombo");
}
QLineEdit* TFunctionParamsForm::RealEdit(int k) const {
    return FrameChild<QLineEdit>(QString("InputParameter%1").arg(k), "ParamValueE");
}
QSpinBox* TFunctionParamsForm::IntegerSpin(int k) const {
    return FrameChild<QSpinBox>(QString("InputParameter%1").arg(k), "ParamValueCSE");
}
QLabel* TFunctionParamsForm::InputLabel(int k) const {
    return FrameChild<QLabel>(QString("InputParameter%1").arg(k), "ParamNameL");
}
QLineEdit* TFunctionParamsForm::IdNameEdit(int k) const {
    return FrameChild<QLineEdit>(QString("OutputParameter%1").arg(k), "IdNameE");
}
LineColorBox* TFunctionParamsForm::ColorBox(int k) const {
    return FrameChild<LineColorBox>(QString("OutputParameter%1").arg(k), "LineColorBox");
}

// Loads the localized texts, records the indicator and the result target, builds the table from
// the series, then adds one frame per input and per output. The language file stays open for the
// whole build because every label is read from it, and it is closed at the end.
void TFunctionParamsForm::BuildParamFrames(TSerieFunction& indicator, int& result) {
    TLocalizator& localizator = context_.Localizator;
    localizator.OpenLanguageFile();
    const std::string section = objectName().toStdString();
    // Fills table_.Current in the order of FunctionParamsTable::Texts, reading each text under
    // this form's object name. The built-in text is used when the file has none.
    for (std::size_t i = 0; i < table_.Current.size(); ++i)
        table_.Current[i] = localizator.ReadText(section, FunctionParamsTable::Texts[i].Key,
                                                 FunctionParamsTable::Texts[i].BuiltIn);
    // Kept for OkBClick and CancelBClick. Before this call both are null, so OK does nothing and
    // Cancel leaves any result untouched.
    indicator_ = &indicator;
    result_ = &result;
    {
        // Building the table reads the shared series set, so it is done while holding the series
        // lock. The lock is released before any widget work.
        std::lock_guard lock(context_.SeriesLock);
        table_.Build(indicator, context_.Series);
    }
    setWindowTitle(Q(table_.Caption));

    QLayout* inputs = inputParamsPanel_->layout();
    inputs->addWidget(Heading("InputParamsL", table_.Current[FunctionParamsTable::InputParams],
                              inputParamsPanel_));
    for (std::size_t k = 0; k < table_.Inputs.size(); ++k) {
        const FunctionParamsTable::Input& input = table_.Inputs[k];
        const QString label = Q(localizator.ReadText(section, input.LabelKey, input.Label)) + ":";
        const QString name = QString("InputParameter%1").arg(k);
        QWidget* control = nullptr;
        // The input's kind picks the control. A series input gets a combo of its items with the
        // stored selection, which may be disabled. A real input gets a line edit, and any other
        // kind gets a spin box.
        if (input.Kind == TInputParam::KindSerie) {
            auto* combo = new QComboBox;
            combo->setObjectName("ParamValueCombo");
            for (const std::string& item : input.Items)
                combo->addItem(Q(item));
            combo->setCurrentIndex(input.Selected);
            combo->setEnabled(input.Enabled);
            control = combo;
        } else if (input.Kind == TInputParam::KindReal) {
            auto* edit = new QLineEdit(Q(input.Text));
            edit->setObjectName("ParamValueE");
            // Each keystroke is checked against the table's rule for real text. Text that fails
            // the check empties the field rather than being partly kept.
            connect(edit, &QLineEdit::textEdited, edit, [edit] {
                if (!FunctionParamsTable::RealTextAccepted(edit->text().toStdString()))
                    edit->clear();
            });
            // On leaving the field, the text is replaced by the table's normalized form, so OK
            // always reads the normalized text.
            connect(edit, &QLineEdit::editingFinished, edit, [edit] {
                edit->setText(Q(FunctionParamsTable::RealTextOnExit(edit->text().toStdString())));
            });
            control = edit;
        } else {
            auto* spin = new QSpinBox;
            spin->setObjectName("ParamValueCSE");
            // The spin box allows the full int range, so any stored integer can be shown without
            // being clamped.
            spin->setRange(INT_MIN, INT_MAX);
            spin->setValue(input.Integer);
            control = spin;
        }
        inputs->addWidget(InputFrame(name, label, control, inputParamsPanel_));
    }

    QLayout* outputs = outputParamsPanel_->layout();
    outputs->addWidget(Heading("OutputParamsL", table_.Current[FunctionParamsTable::OutputParams],
                               outputParamsPanel_));
    for (std::size_t k = 0; k < table_.Outputs.size(); ++k) {
        const FunctionParamsTable::Output& output = table_.Outputs[k];
        auto* frame = new QFrame(outputParamsPanel_);
        frame->setObjectName(QString("OutputParameter%1").arg(k));
        frame->setMinimumWidth(FrameWidth);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* paramName = new QLabel(
            Q(localizator.ReadText(section, output.LabelKey, output.Label)) + ":", frame);
        paramName->setObjectName("ParamNameL");
        paramName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto* idl = new QLabel(Q(table_.Current[FunctionParamsTable::OutputParamId]), frame);
        idl->setObjectName("IDL");
        auto* idName = new QLineEdit(Q(output.IdName), frame);
        idName->setObjectName("IdNameE");
        auto* colorL = new QLabel(Q(table_.Current[FunctionParamsTable::OutputParamColor]), frame);
        colorL->setObjectName("ColorL");
        auto* colorBox = new LineColorBox(frame);
        colorBox->setObjectName("LineColorBox");
        // NoColor leaves the colour box at its own default selection rather than selecting
        // anything.
        if (output.Color != FunctionParamsTable::NoColor)
            colorBox->SetSelected(output.Color);
        auto* grid = new QGridLayout(frame);
        grid->setContentsMargins(6, 4, 6, 4);
        grid->addWidget(paramName, 0, 0, 1, 2);
        grid->addWidget(idl, 1, 0);
        grid->addWidget(idName, 1, 1);
        grid->addWidget(colorL, 2, 0);
        grid->addWidget(colorBox, 2, 1);
        grid->setColumnStretch(1, 1);
        outputs->addWidget(frame);
    }
    localizator.CloseLanguageFile();
    // Resizes the dialog to fit the frames just added.
    adjustSize();
}

// Copies every control's value back into the table, then applies the table to the indicator and
// closes with accept. It does nothing if BuildParamFrames was never called.
void TFunctionParamsForm::OkBClick() {
    if (!indicator_)
        return;
    // The result is set to 1 before the table is applied, so it already reads 1 while Apply runs.
    if (result_)
        *result_ = 1;
    for (std::size_t k = 0; k < table_.Inputs.size(); ++k) {
        FunctionParamsTable::Input& input = table_.Inputs[k];
        const int n = static_cast<int>(k);
        // Only one of these three lookups succeeds for a given frame, because each frame holds the
        // control of its own kind.
        if (QComboBox* combo = SourceCombo(n))
            input.Selected = combo->currentIndex();
        else if (QLineEdit* edit = RealEdit(n))
            input.Text = edit->text().toStdString();
        else if (QSpinBox* spin = IntegerSpin(n))
            input.Integer = spin->value();
    }
    for (std::size_t k = 0; k < table_.Outputs.size(); ++k) {
        const int n = static_cast<int>(k);
        if (QLineEdit* id = IdNameEdit(n))
            table_.Outputs[k].IdName = id->text().toStdString();
        if (LineColorBox* box = ColorBox(n))
            table_.Outputs[k].Color = box->Selected();
    }
    // The lock is passed in rather than taken here, so Apply decides which of its steps run under
    // it.
    table_.Apply(*indicator_, context_.Series, context_.SeriesLock, context_.Services);
    accept();
}

// Sets the result to 0 only when a result target was given. Closing by the title bar does not go
// through here.
void TFunctionParamsForm::CancelBClick() {
    if (result_)
        *result_ = 0;
    reject();
}

// Moves the dialog only on its first show, and only when it has a parent; later shows keep
// wherever the user put it.
void TFunctionParamsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_ || !parentWidget())
        return;
    shown_ = true;
    // Centred on the main window first, then lifted by half its height, kept on the screen.
    QPoint at = pos();
    // For example, with y = 300 and height 400, the dialog moves up to y = 100. With height 800 it
    // would reach −100, and the check below raises it to the screen's available top.
    at.ry() -= height() / 2;
    if (const QScreen* screen = this->screen())
        at.setY(qMax(at.y(), screen->availableGeometry().top()));
    move(at);
}

} // namespace kalvoris
