#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace kalvoris {

// Turns SIGINT, SIGTERM and SIGHUP into a close of the program, so that Ctrl+C in the terminal,
// a kill or the desktop's log-out ends it as its window's close does, whatever box is open: every
// modal box is closed unanswered, every event loop ends, and from then on no box waits for an
// answer (questions read as No). The caller closes the window once its event loop has returned,
// when no command is half-way any more. The signals are unblocked here, so one that arrived while
// a parent had them blocked is taken now.
class CloseOnSignal : public QObject {
    Q_OBJECT

public:
    // asked runs on the window's thread once the boxes are closed; it may be empty.
    explicit CloseOnSignal(std::function<void()> asked = {}, QObject* parent = nullptr);
    ~CloseOnSignal() override;

    // Whether a signal has asked the program to close.
    static bool Asked();

private:
    void Read();

    std::function<void()> asked_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kalvoris
