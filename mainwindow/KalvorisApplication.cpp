/*
 * Routes every exception thrown out of event delivery to one reporting path. notify catches it,
 * and ShowException turns it into text and emits it. It then hands the text to ErrorHandler, or
 * prints it to standard error once a close signal has arrived, or else shows a critical box, in
 * that order of preference. The main title lives in a function-local static and serves as the
 * caption of those boxes.
 */
#include "mainwindow/KalvorisApplication.h"

#include "engine/ProgramCommands.h"
#include "mainwindow/CloseOnSignal.h"

#include <QMessageBox>
#include <QWidget>

#include <cstdio>

namespace kalvoris {

std::function<void(const QString&)> KalvorisApplication::ErrorHandler;

KalvorisApplication::KalvorisApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Kalvoris");
}

bool KalvorisApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // After the exception is reported, returning false marks the event as not handled.
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

namespace {

QString& StoredMainTitle() {
    // The static is set to the program title on first use, so it does not depend on the order of
    // static initialisation.
    static QString title = QString::fromUtf8(ProgramCommands::ProgramTitle);
    return title;
}

} // namespace

void KalvorisApplication::SetMainTitle(QWidget& window, const QString& title) {
    StoredMainTitle() = title;
    window.setWindowTitle(title);
}

QString KalvorisApplication::MainTitle() {
    return StoredMainTitle();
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
    // The signal is emitted before any of the three outputs below, so observers see every message,
    // even those ErrorHandler takes.
    if (auto* app = qobject_cast<KalvorisApplication*>(QCoreApplication::instance()))
        emit app->ExceptionShown(message);
    if (ErrorHandler) {
        ErrorHandler(message);
        return;
    }
    // Once a signal has asked the program to close, no box may wait for an answer, so the text
    // goes to standard error instead.
    if (CloseOnSignal::Asked()) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(nullptr, MainTitle(), message);
}

} // namespace kalvoris
