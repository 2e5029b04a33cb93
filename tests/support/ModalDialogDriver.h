#pragma once

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kalvoris::test {

// Acts on the next modal dialog of class T once the event loop shows it: a zero-interval timer
// looks at the active modal widget on each pass of the loop (the dialog's own exec included).
template <class T> void OnNextModal(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

// Types a text into a box as a user would, one character after the other.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    edit->clear();
    for (QChar c : text)
        edit->insert(QString(c));
}

// Leaves a box, as moving the focus elsewhere does.
inline void Leave(QWidget* widget) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &out);
}

} // namespace kalvoris::test
