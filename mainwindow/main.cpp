#include "mainwindow/CloseOnSignal.h"
#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/TMainForm.h"

#include <memory>

int main(int argc, char** argv) {
    kalvoris::KalvorisApplication app(argc, argv);
    std::unique_ptr<kalvoris::TMainForm> form;
    // A signal during the start-up (its dialogs run event loops of their own) closes the window
    // once the start-up is over, never half-way through it.
    bool started = false, closeAsked = false;
    kalvoris::CloseOnSignal closer([&] {
        closeAsked = true;
        if (started && form)
            form->close();
    });
    try {
        form = std::make_unique<kalvoris::TMainForm>();
        try {
            form->FormCreate();
        } catch (...) {
            // The start-up stops at the failing step; the window is shown all the same.
            kalvoris::KalvorisApplication::ShowException(std::current_exception());
        }
        form->show();
        started = true;
        if (closeAsked)
            form->close();
        if (form->isVisible())
            app.exec();
    } catch (...) {
        kalvoris::KalvorisApplication::ShowException(std::current_exception());
    }
    return 0;
}
