#pragma once

#include <QObject>

class QLineEdit;

namespace kalvoris {

// Keeps a line edit to the rules of a number box: a text that is no number is cleared as it is
// typed, and leaving the box applies its leaving rule ("0" for an empty box; the lots box also
// rounds).
class NumberBoxBinding : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Real,
        Integer,
        Lots, // a real box that shows lots with two decimals when left
    };

    // Parented to the edit.
    static void Bind(QLineEdit* edit, Kind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NumberBoxBinding(QLineEdit* edit, Kind kind);
    void Changed();
    void Left();

    QLineEdit* edit_;
    Kind kind_;
};

} // namespace kalvoris
