#pragma once

#include <QApplication>

namespace kalvoris::test {

// The one QApplication of a window test program, made on first use (offscreen under ctest).
// Never destroyed: torn down among the exit handlers, after Qt's own statics, it crashes once an
// input device was used (a test's mouse click).
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "kalvoris-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace kalvoris::test
