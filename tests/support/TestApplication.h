#pragma once

#include <QApplication>

namespace kalvoris::test {

// The one QApplication of a window test program, made on first use (offscreen under ctest). It
// is never destroyed: Qt's own statics (the input devices that QTest's mouse events register)
// may be gone by the time a static application would be torn down at exit.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "kalvoris-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace kalvoris::test
