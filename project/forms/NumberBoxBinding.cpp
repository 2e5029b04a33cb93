/*
 * Attaches the number box rules to a QLineEdit. Each text change runs the kind's change rule, and
 * Return or loss of focus runs its leaving rule. The result is written back only when it differs
 * from the current text.
 */
#include "project/forms/NumberBoxBinding.h"

#include "project/dialogs/NumberBox.h"

#include <QEvent>
#include <QLineEdit>

namespace kalvoris {

NumberBoxBinding::NumberBoxBinding(QLineEdit* edit, Kind kind)
    : QObject(edit), edit_(edit), kind_(kind) {
    // setText in Changed fires textChanged again, so Changed runs once more on the text it kept.
    connect(edit, &QLineEdit::textChanged, this, &NumberBoxBinding::Changed);
    connect(edit, &QLineEdit::returnPressed, this, &NumberBoxBinding::Left);
    edit->installEventFilter(this);
}

void NumberBoxBinding::Bind(QLineEdit* edit, Kind kind) {
    new NumberBoxBinding(edit, kind);
}

bool NumberBoxBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::FocusOut)
        Left();
    // Returning the base result passes the event on, so the edit still handles its own focus
    // change.
    return QObject::eventFilter(watched, event);
}

void NumberBoxBinding::Changed() {
    const std::string text = edit_->text().toStdString();
    const std::string kept = kind_ == Kind::Integer ? NumberBox::AfterIntegerChange(text)
                                                    : NumberBox::AfterRealChange(text);
    if (kept != text)
        edit_->setText(QString::fromStdString(kept));
}

void NumberBoxBinding::Left() {
    const std::string text = edit_->text().toStdString();
    const std::string shown =
        kind_ == Kind::Lots ? NumberBox::AfterLeavingLots(text) : NumberBox::AfterLeaving(text);
    if (shown != text)
        edit_->setText(QString::fromStdString(shown));
}

} // namespace kalvoris
