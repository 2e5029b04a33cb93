/*
 * Links a VenlowQuoteBridge to the window's start and stop actions and a 100 ms timer. Each change
 * of the bridge's started state comes back through actionsChanged, and SyncActions mirrors it into
 * the actions and runs or stops the timer whose ticks drive the bridge. Venlow is bound once the
 * event loop runs.
 */
#include "bridges/skeleton/QuoteBridgeWindow.h"

#include "platform/ipc/SharedLibrary.h"

#include <QMessageBox>
#include <cstdio>

namespace kalvoris::bridges {

QuoteBridgeWindow::QuoteBridgeWindow(const BridgeTexts& texts,
                                     std::unique_ptr<VenlowQuoteBridge> bridge)
    : BridgeWindow(texts), bridge_(std::move(bridge)) {
    bridge_->actionsChanged = [this] { SyncActions(); };
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { bridge_->TimerTimer(); });
    connect(StartAction(), &QAction::triggered, this, [this] { bridge_->AStartExecute(); });
    connect(StopAction(), &QAction::triggered, this, [this] { bridge_->AStopExecute(); });
    SyncActions();
    // A zero delay defers binding until the event loop runs, so a start or an error box happens
    // after construction.
    QTimer::singleShot(0, this, [this] { FormCreate(); });
}

QuoteBridgeWindow::~QuoteBridgeWindow() = default;

void QuoteBridgeWindow::LogNote(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void QuoteBridgeWindow::FormCreate() {
    // A close that arrived before this deferred call ran leaves Venlow unbound.
    if (Closing()) {
        return;
    }
    if (!bridge_->Create(ipc::SharedLibrary::programDir() + "/" +
                         exchange::VenlowLibrary::fileName)) {
        QMessageBox::critical(nullptr, windowTitle(),
                              QString::fromUtf8(VenlowQuoteBridge::VenlowMissingText));
    }
}

void QuoteBridgeWindow::SyncActions() {
    StartAction()->setEnabled(bridge_->StartEnabled());
    StopAction()->setEnabled(bridge_->Started());
    if (bridge_->Started()) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void QuoteBridgeWindow::OnClose() {
    // Stopping first keeps a tick from polling after "closing" is published.
    timer_.stop();
    bridge_->FormClose();
}

} // namespace kalvoris::bridges
