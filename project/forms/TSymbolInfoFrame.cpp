/*
 * Builds the symbol rows and their header, both using SymbolRowColumns widths so the captions line
 * up over the columns. While the user types, a row clears any text that cannot parse as a number.
 * When editing finishes, an empty field becomes "0". A finished tick size or tick value is stored
 * in the row's Info, if one is attached, and reported through OnInfoChanged. A finished weight is
 * only reported through OnWeightChanged, and Weight() reads it back from the text.
 */
#include "project/forms/TSymbolInfoFrame.h"

#include "core/base/NumberText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kalvoris {

namespace {

// A fixed-width label added to the row; used with empty text for the name and lots cells, and with
// captions in the header.
QLabel* Column(QWidget* parent, QHBoxLayout* row, const char* name, const char* text, int width) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFixedWidth(width);
    row->addWidget(label);
    return label;
}

QLineEdit* EditColumn(QWidget* parent, QHBoxLayout* row, const char* name, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    row->addWidget(edit);
    return edit;
}

// Only whether the text parses matters; the parsed value is thrown away.
bool IsNumber(const QString& text) {
    double value = 0;
    return TryStrToFloatAnySep(text.toStdString(), value);
}

} // namespace

TSymbolInfoFrame::TSymbolInfoFrame(QWidget* parent, int index) : QFrame(parent) {
    // The index makes each row's name distinct; index 3 gives "SymbolInfoFrm3".
    setObjectName(QString("SymbolInfoFrm%1").arg(index));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 4, 1);
    NameL = Column(this, row, "NameL", "", SymbolRowColumns::Name);
    QFont bold = NameL->font();
    bold.setBold(true);
    NameL->setFont(bold);
    WeightE = EditColumn(this, row, "WeightE", SymbolRowColumns::Weight);
    TickSizeE = EditColumn(this, row, "TickSizeE", SymbolRowColumns::TickSize);
    TickValueE = EditColumn(this, row, "TickValueE", SymbolRowColumns::TickValue);
    LotsL = Column(this, row, "LotsL", "", SymbolRowColumns::Lots);
    CurrencyPanel = new QFrame(this);
    CurrencyPanel->setObjectName("CurrencyPanel");
    auto* currency = new QHBoxLayout(CurrencyPanel);
    currency->setContentsMargins(0, 0, 0, 0);
    CurrencyL = new QLabel(CurrencyPanel);
    CurrencyL->setObjectName("CurrencyL");
    currency->addWidget(CurrencyL);
    // Hidden at first; the currency note is shown only when other code sets it visible.
    CurrencyPanel->setVisible(false);
    row->addWidget(CurrencyPanel);
    row->addStretch();

    // Typing: text that is no number is cleared ('-' may start a weight).
    for (QLineEdit* edit : {TickSizeE, TickValueE}) {
        // textEdited fires only on user edits, not on setText, so values set by code are not
        // filtered; text that does not parse is cleared entirely rather than trimmed.
        connect(edit, &QLineEdit::textEdited, this, [edit](const QString& text) {
            if (!text.isEmpty() && !IsNumber(text))
                edit->clear();
        });
        // An empty field becomes "0". The parsed value then goes into Info's TickSize or
        // TickValue, depending on which edit this is; if the text does not parse, 0 is stored. The
        // callback runs even when no Info is attached.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            if (edit->text().isEmpty())
                edit->setText("0");
            if (Info != nullptr) {
                double value = 0;
                TryStrToFloatAnySep(edit->text().toStdString(), value);
                (edit == TickSizeE ? Info->TickSize : Info->TickValue) = value;
            }
            if (OnInfoChanged)
                OnInfoChanged(this);
        });
    }
    // A lone '-' is allowed so that a negative weight can be typed.
    connect(WeightE, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty() && text != "-" && !IsNumber(text))
            WeightE->clear();
    });
    // The weight is not written into Info; listeners read it through Weight().
    connect(WeightE, &QLineEdit::editingFinished, this, [this] {
        if (WeightE->text().isEmpty() || WeightE->text() == "-")
            WeightE->setText("0");
        if (OnWeightChanged)
            OnWeightChanged(this);
    });
}

// If the text does not parse, the result is 0.
double TSymbolInfoFrame::Weight() const {
    double value = 0;
    TryStrToFloatAnySep(WeightE->text().toStdString(), value);
    return value;
}

// Uses the same widths as the rows so each caption sits over its column; the header has no cell
// for the currency note.
TSymbolInfoHeaderFrame::TSymbolInfoHeaderFrame(QWidget* parent) : QFrame(parent) {
    setObjectName("SymbolInfoHeaderFrm");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 4, 1);
    Column(this, row, "NameHL", "symbol:", SymbolRowColumns::Name);
    Column(this, row, "WeightHL", "weight:", SymbolRowColumns::Weight);
    Column(this, row, "TickSizeHL", "tick size:", SymbolRowColumns::TickSize);
    Column(this, row, "TickValueHL", "tick value:", SymbolRowColumns::TickValue);
    Column(this, row, "LotsHL", "lots:", SymbolRowColumns::Lots);
    row->addStretch();
}

} // namespace kalvoris
