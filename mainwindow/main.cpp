#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/TMainForm.h"

#include <memory>

int main(int argc, char** argv) {
    kalvoris::KalvorisApplication app(argc, argv);
    std::unique_ptr<kalvoris::TMainForm> form;
    try {
        form = std::make_unique<kalvoris::TMainForm>();
        try {
            form->FormCreate();
        } catch (...) {
            // The start-up stops at the failing step; the window is shown all the same.
            kalvoris::KalvorisApplication::ShowException(std::current_exception());
        }
        form->show();
        app.exec();
    } catch (...) {
        kalvoris::KalvorisApplication::ShowException(std::current_exception());
    }
    return 0;
}
