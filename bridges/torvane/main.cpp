// Torvane: brings SaxoTrader ticket-window prices into Venlow.
#include "bridges/skeleton/QuoteBridgeWindow.h"
#include "bridges/skeleton/RunBridge.h"
#include "bridges/torvane/TorvaneBridge.h"

// "TorvaneMutex" names the single-instance lock, so a second start returns 0 without a window.
int main(int argc, char** argv) {
    using kalvoris::bridges::QuoteBridgeWindow;
    return kalvoris::bridges::RunBridge(argc, argv, "TorvaneMutex", [] {
        const QString run = QStringLiteral("Run");
        const QString stop = QStringLiteral("Stop");
        const QString exit = QStringLiteral("Exit");
        // The bridge's notes go through LogNote to the standard error.
        return std::make_unique<QuoteBridgeWindow>(
            kalvoris::bridges::BridgeTexts{
                QString::fromUtf8(kalvoris::torvane::TorvaneBridge::Caption), run, stop, exit, run,
                stop, run, stop, exit},
            std::make_unique<kalvoris::torvane::TorvaneBridge>(&QuoteBridgeWindow::LogNote));
    });
}
