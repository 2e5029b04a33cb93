#include "mainwindow/CloseOnSignal.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvoris {

namespace {

constexpr std::array<int, 3> Signals = {SIGINT, SIGTERM, SIGHUP};
// The writing end, for the handler: only async-signal-safe calls there.
int signalWriter = -1;
std::atomic<bool> closeAsked{false};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalWriter, &byte, 1);
    errno = saved;
}

} // namespace

CloseOnSignal::CloseOnSignal(std::function<void()> asked, QObject* parent)
    : QObject(parent), asked_(std::move(asked)) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        throw std::runtime_error("socketpair failed");
    signalWriter = ends[1];
    notifier_ = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignal::Read);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t set;
    sigemptyset(&set);
    for (int signal : Signals) {
        ::sigaction(signal, &action, nullptr);
        sigaddset(&set, signal);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

CloseOnSignal::~CloseOnSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : Signals)
        ::sigaction(signal, &action, nullptr);
    const int reader = static_cast<int>(notifier_->socket());
    delete notifier_;
    ::close(reader);
    ::close(signalWriter);
    signalWriter = -1;
}

bool CloseOnSignal::Asked() {
    return closeAsked;
}

void CloseOnSignal::Read() {
    char bytes[16];
    while (::read(static_cast<int>(notifier_->socket()), bytes, sizeof bytes) > 0) {
    }
    closeAsked = true;
    // A box's own loop runs the command that opened it, which may hold locks the shut-down
    // needs: the boxes go unanswered and every loop ends, so each command finishes first.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(window);
        if (box != nullptr && box->isVisible() && box->isModal())
            box->reject();
    }
    // Also keeps any loop started from here on from waiting, until the caller's loop is over.
    QCoreApplication::exit(0);
    if (asked_)
        asked_();
}

} // namespace kalvoris
