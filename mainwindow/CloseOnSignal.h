#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace kalvoris {

// Turns SIGINT, SIGTERM and SIGHUP into a call on the window's thread, so that Ctrl+C in the
// terminal or the desktop's log-out closes the program as its window's close does: the project,
// its data and the log saved, every terminal disconnected. The signals are unblocked here, so
// one that arrived while a parent had them blocked is taken now.
class CloseOnSignal : public QObject {
    Q_OBJECT

public:
    explicit CloseOnSignal(std::function<void()> close, QObject* parent = nullptr);
    ~CloseOnSignal() override;

private:
    void Read();

    std::function<void()> close_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kalvoris
