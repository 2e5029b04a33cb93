#include "mainwindow/ProgramMain.h"

#include "mainwindow/CloseOnSignal.h"
#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/TMainForm.h"

#include <memory>

namespace kalvoris {

int RunProgram(KalvorisApplication& app, const std::function<void(TMainForm&)>& created) {
    std::unique_ptr<TMainForm> form;
    // A signal during the start-up (its dialogs run event loops of their own) ends those dialogs
    // and the window is closed once the start-up is over, never half-way through it.
    CloseOnSignal closer;
    try {
        form = std::make_unique<TMainForm>();
        if (created)
            created(*form);
        try {
            form->FormCreate();
        } catch (...) {
            // The start-up stops at the failing step; the window is shown all the same.
            KalvorisApplication::ShowException(std::current_exception());
        }
        if (!CloseOnSignal::Asked()) {
            form->show();
            app.exec();
        }
        if (CloseOnSignal::Asked())
            form->close();
    } catch (...) {
        KalvorisApplication::ShowException(std::current_exception());
    }
    return 0;
}

} // namespace kalvoris
