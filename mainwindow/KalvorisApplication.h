#pragma once

#include <QApplication>

#include <exception>
#include <functional>

namespace kalvoris {

// The application object: no exception leaves an event handler; each is shown in the standard
// error box (an exception that is not a std::exception with an empty message).
class KalvorisApplication : public QApplication {
    Q_OBJECT

public:
    KalvorisApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The standard error box for the exception; tests catch it through ExceptionShown.
    static void ShowException(std::exception_ptr error);
    // The message the box shows: the exception's text, or empty for another thrown object.
    static QString MessageOf(std::exception_ptr error);

    // The main window's title, also the caption of the program's message boxes (the
    // application's title). The application's display name is never set: the platforms would
    // append it to every other window's caption.
    static void SetMainTitle(QWidget& window, const QString& title);
    static QString MainTitle();

    // Takes the errors in place of the box (tests); null: the box.
    static std::function<void(const QString& message)> ErrorHandler;

signals:
    void ExceptionShown(const QString& message);
};

} // namespace kalvoris
