#pragma once

#include <QApplication>

namespace kalvoris::test {

// The one QApplication of a window test program, made on first use (offscreen under ctest).
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "kalvoris-test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

} // namespace kalvoris::test
