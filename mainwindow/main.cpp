#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/ProgramMain.h"

// Constructs the application object first, then runs the program on it and returns its exit code.
int main(int argc, char** argv) {
    kalvoris::KalvorisApplication app(argc, argv);
    return kalvoris::RunProgram(app);
}
