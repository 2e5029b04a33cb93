#include "bridges/skeleton/RunBridge.h"

#include "platform/ipc/SingleInstanceLock.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace kalvoris::bridges {

namespace {

// Shows what escaped a slot, as the application's standard exception box does.
class BridgeApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(nullptr, applicationName(), QString::fromUtf8(e.what()));
        } catch (...) {
            QMessageBox::critical(nullptr, applicationName(), "Unknown error");
        }
        return false;
    }
};

// The write end of the pipe that turns a termination signal into closing the window on the GUI
// thread; the handler only writes to it.
int closeRequests = -1;

void RequestClose(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(closeRequests, &byte, 1);
    errno = saved;
}

// Returns the read end, or -1 when the signals keep their default action.
int CatchTerminationSignals() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    closeRequests = fds[1];
    struct sigaction action {};
    action.sa_handler = &RequestClose;
    sigemptyset(&action.sa_mask);
    // A second signal ends the program at once, should closing hang.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return fds[0];
}

} // namespace

int RunBridge(int argc, char** argv, const std::string& mutexName,
              const std::function<std::unique_ptr<QWidget>()>& createWindow) {
    // Held until the process ends, never released explicitly.
    static SingleInstanceLock instance;
    if (!instance.Acquire(mutexName)) {
        return 0;
    }
    return RunBridgeWindow(argc, argv, createWindow);
}

int RunBridgeWindow(int argc, char** argv,
                    const std::function<std::unique_ptr<QWidget>()>& createWindow) {
    // Caught from here on; a signal before the loop runs closes the window once it does.
    const int closeRequested = CatchTerminationSignals();
    BridgeApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    try {
        std::unique_ptr<QWidget> window = createWindow();
        std::unique_ptr<QSocketNotifier> notifier;
        if (closeRequested >= 0) {
            notifier = std::make_unique<QSocketNotifier>(closeRequested, QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, window.get(),
                             [closeRequested, &window] {
                                 char bytes[16];
                                 while (read(closeRequested, bytes, sizeof bytes) > 0) {
                                 }
                                 // As the exit action does: the window publishes its closing
                                 // state and the loop ends.
                                 window->close();
                             });
        }
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, app.applicationName(), QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace kalvoris::bridges
