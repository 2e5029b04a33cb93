#include "bridges/skeleton/RunBridge.h"

#include "platform/SingleInstanceLock.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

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

} // namespace

int RunBridge(int argc, char** argv, const std::string& mutexName,
              const std::function<std::unique_ptr<QWidget>()>& createWindow) {
    // Held until the process ends, never released explicitly.
    static SingleInstanceLock instance;
    if (!instance.Acquire(mutexName)) {
        return 0;
    }
    BridgeApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    try {
        std::unique_ptr<QWidget> window = createWindow();
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, app.applicationName(), QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace kalvoris::bridges
