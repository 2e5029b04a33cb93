#pragma once

#include "project/pairtrading/TMTSymbolInfo.h"

#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;

namespace kalvoris {

// The widths of the row columns, shared by the header and the rows.
struct SymbolRowColumns {
    static constexpr int Name = 120, Weight = 80, TickSize = 90, TickValue = 90, Lots = 70;
};

// One symbol's row under the pair-trading wizard's chart: name, weight, tick size, tick value,
// lots and, when the symbol's currency is not the reference currency, a note of it.
class TSymbolInfoFrame : public QFrame {
    Q_OBJECT
public:
    explicit TSymbolInfoFrame(QWidget* parent, int index);

    TMTSymbolInfo* Info = nullptr; // not owned
    std::function<void(TSymbolInfoFrame*)> OnInfoChanged;
    std::function<void(TSymbolInfoFrame*)> OnWeightChanged;

    QLabel* NameL = nullptr;
    QLineEdit* WeightE = nullptr;
    QLineEdit* TickSizeE = nullptr;
    QLineEdit* TickValueE = nullptr;
    QLabel* LotsL = nullptr;
    QFrame* CurrencyPanel = nullptr;
    QLabel* CurrencyL = nullptr;

    // The weight typed in the row (0 for an empty text or a lone '-').
    double Weight() const;
};

// The captions above the rows.
class TSymbolInfoHeaderFrame : public QFrame {
    Q_OBJECT
public:
    explicit TSymbolInfoHeaderFrame(QWidget* parent);
};

} // namespace kalvoris
