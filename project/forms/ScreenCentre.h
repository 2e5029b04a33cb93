#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace kalvoris {

// Puts a window's frame in the middle of the work area of the screen its owner is on, or of the
// primary screen. The owner may not be shown yet (the start dialog comes before the main window),
// so the window is never placed by the owner's position.
inline void CentreOnScreen(QWidget& window) {
    QScreen* screen = window.parentWidget() != nullptr ? window.parentWidget()->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace kalvoris
