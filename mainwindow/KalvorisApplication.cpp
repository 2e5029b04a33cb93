#include "mainwindow/KalvorisApplication.h"

#include <QMessageBox>

namespace kalvoris {

std::function<void(const QString&)> KalvorisApplication::ErrorHandler;

KalvorisApplication::KalvorisApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Kalvoris");
}

bool KalvorisApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

QString KalvorisApplication::MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

void KalvorisApplication::ShowException(std::exception_ptr error) {
    const QString message = MessageOf(error);
    if (auto* app = qobject_cast<KalvorisApplication*>(QCoreApplication::instance()))
        emit app->ExceptionShown(message);
    if (ErrorHandler) {
        ErrorHandler(message);
        return;
    }
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), message);
}

} // namespace kalvoris
