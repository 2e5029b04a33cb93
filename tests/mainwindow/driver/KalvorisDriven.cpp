// The program as it runs, with a driver for tests of its own run: the commands given as arguments
// are carried out once the main window is up, as a user would from its menus, and each modal box
// is reported on the standard output when it opens, with the number of the shared locks that the
// window's thread holds while it waits:
//   box <class> locks <count> <first line of its text>
// Commands: "trigger <action name>", "close" (the window's close box), "change-time-frame" and
// "change-system-id" (the common settings closed with OK after another value was chosen).
#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/ProgramMain.h"
#include "mainwindow/TMainForm.h"
#include "mainwindow/commands/MainCommands.h"
#include "platform/thread/CriticalSection.h"
#include "support/AnsweringWindow.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace kalvoris;

namespace {

class Driver : public QObject {
public:
    explicit Driver(std::vector<std::string> commands) : commands_(std::move(commands)) {}

    // The commands reach the window through the driver's answers, which outlive the window.
    void Bind(TMainForm& form) {
        form_ = &form;
        answered_ = std::make_unique<test::AnsweringWindow>(form.Commands());
        form.Commands().Program().SetWindow(*answered_);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        if (watched == form_ && !started_) {
            // Shown once the start-up is over: the commands run from the window's event loop.
            started_ = true;
            QMetaObject::invokeMethod(
                this, [this] { RunCommands(); }, Qt::QueuedConnection);
        }
        auto* box = qobject_cast<QDialog*>(watched);
        if (box != nullptr && box->isModal()) {
            QString text = box->windowTitle();
            if (auto* message = qobject_cast<QMessageBox*>(box))
                text = message->text().section('\n', 0, 0);
            std::printf("box %s locks %d %s\n", box->metaObject()->className(),
                        CriticalSection::HeldRankedCount(), text.toUtf8().constData());
            std::fflush(stdout);
        }
        return false;
    }

private:
    void RunCommands() {
        for (std::size_t i = 0; i < commands_.size(); ++i) {
            const std::string& command = commands_[i];
            if (command == "close") {
                form_->close();
            } else if (command == "trigger" && i + 1 < commands_.size()) {
                const std::string name = commands_[++i];
                if (auto* action = form_->findChild<QAction*>(QString::fromStdString(name)))
                    action->trigger();
            } else if (command == "change-time-frame") {
                answered_->commonSettings = [](int& timeFrame, int&) {
                    timeFrame = timeFrame == 1 ? 5 : 1;
                };
                form_->ACommonSettings->trigger();
            } else if (command == "change-system-id") {
                answered_->commonSettings = [](int&, int& systemId) { ++systemId; };
                form_->ACommonSettings->trigger();
            }
        }
    }

    std::vector<std::string> commands_;
    TMainForm* form_ = nullptr;
    std::unique_ptr<test::AnsweringWindow> answered_;
    bool started_ = false;
};

} // namespace

int main(int argc, char** argv) {
    KalvorisApplication app(argc, argv);
    Driver driver(std::vector<std::string>(argv + 1, argv + argc));
    app.installEventFilter(&driver);
    return RunProgram(app, [&driver](TMainForm& form) { driver.Bind(form); });
}
