/*
 * Builds Torvane's window directly around an owned TorvaneBridge, whose notes go to the standard
 * error. Start and stop actions follow the bridge through actionsChanged, and the 100 ms timer
 * runs only while the bridge is started. Venlow is bound after the event loop starts, and closing
 * stops the timer before "closing" is published.
 */
#include "bridges/torvane/TorvaneWindow.h"

#include "platform/ipc/SharedLibrary.h"

#include <QMessageBox>
#include <cstdio>

namespace kalvoris::torvane {

namespace {

// The caption comes first, then Run, Stop and Exit reused across the remaining eight slots.
bridges::BridgeTexts torvaneTexts() {
    const QString start = QStringLiteral("Run");
    const QString stop = QStringLiteral("Stop");
    const QString exit = QStringLiteral("Exit");
    return {QString::fromUtf8(TorvaneBridge::Caption),
            start,
            stop,
            exit,
            start,
            stop,
            start,
            stop,
            exit};
}

} // namespace

TorvaneWindow::TorvaneWindow()
    : BridgeWindow(torvaneTexts()), bridge_([](const std::string& text) {
          // Flushed at once so each note appears even if the process ends abruptly.
          std::fprintf(stderr, "%s\n", text.c_str());
          std::fflush(stderr);
      }) {
    // Hooked before the first SyncActions so later state changes reach the actions.
    bridge_.actionsChanged = [this] { SyncActions(); };
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { bridge_.TimerTimer(); });
    connect(StartAction(), &QAction::triggered, this, [this] { bridge_.AStartExecute(); });
    connect(StopAction(), &QAction::triggered, this, [this] { bridge_.AStopExecute(); });
    SyncActions();
    // A zero delay defers binding until the event loop runs.
    QTimer::singleShot(0, this, [this] { FormCreate(); });
}

TorvaneWindow::~TorvaneWindow() = default;

void TorvaneWindow::FormCreate() {
    if (!bridge_.Create(ipc::SharedLibrary::programDir() + "/" +
                        exchange::VenlowLibrary::fileName)) {
        QMessageBox::critical(nullptr, windowTitle(),
                              QString::fromUtf8(TorvaneBridge::VenlowMissingText));
    }
}

void TorvaneWindow::SyncActions() {
    StartAction()->setEnabled(bridge_.StartEnabled());
    StopAction()->setEnabled(bridge_.Started());
    if (bridge_.Started()) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void TorvaneWindow::OnClose() {
    timer_.stop();
    // Publishes "closing" for each symbol served and runs OnFormClose.
    bridge_.FormClose();
}

} // namespace kalvoris::torvane
