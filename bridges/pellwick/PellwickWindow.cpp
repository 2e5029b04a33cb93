/*
 * Builds Pellwick's window over PellwickBridge. The bridge gets a libcurl GET with a 5-second
 * limit and a note sink that writes to stderr. The window's 100 ms timer drives
 * bridge_.TimerTimer, and the start and stop actions call into the bridge. SyncActions keeps the
 * timer running exactly while the bridge reports itself started, and it runs whenever the bridge
 * says its actions changed. The Venlow library is loaded in FormCreate once the event loop runs.
 */
#include "bridges/pellwick/PellwickWindow.h"

#include "bridges/pellwick/CurlHttpClient.h"
#include "platform/ipc/SharedLibrary.h"

#include <QMessageBox>
#include <cstdio>

namespace kalvoris::pellwick {

namespace {

// A feed that does not answer within this time counts as failed; the next tick asks again.
constexpr long FeedTimeoutMs = 5000;

// Start and stop texts are reused for the actions, buttons and menu items, in BridgeTexts' field
// order.
bridges::BridgeTexts pellwickTexts() {
    const QString start = QStringLiteral("Run");
    const QString stop = QStringLiteral("Stop");
    const QString exit = QStringLiteral("Exit");
    return {QString::fromUtf8(PellwickBridge::Caption),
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

PellwickWindow::PellwickWindow(const std::string& feedBaseUrl)
    : BridgeWindow(pellwickTexts()), bridge_(
                                         feedBaseUrl,
                                         [](const std::string& url, std::string& body) {
                                             return CurlHttpGet(url, body, FeedTimeoutMs);
                                         },
                                         [](const std::string& text) {
                                             std::fprintf(stderr, "%s\n", text.c_str());
                                             std::fflush(stderr);
                                         }) {
    // Set before the first SyncActions so every later change of the bridge's state reaches the
    // window.
    bridge_.actionsChanged = [this] { SyncActions(); };
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { bridge_.TimerTimer(); });
    connect(StartAction(), &QAction::triggered, this, [this] { bridge_.AStartExecute(); });
    connect(StopAction(), &QAction::triggered, this, [this] { bridge_.AStopExecute(); });
    SyncActions();
    // A zero-delay single shot runs Create from the event loop after construction is done; on
    // failure a message box is shown, but the window stays up.
    QTimer::singleShot(0, this, [this] { FormCreate(); });
}

PellwickWindow::~PellwickWindow() = default;

void PellwickWindow::FormCreate() {
    if (!bridge_.Create(ipc::SharedLibrary::programDir() + "/" +
                        exchange::VenlowLibrary::fileName)) {
        QMessageBox::critical(nullptr, windowTitle(),
                              QString::fromUtf8(PellwickBridge::VenlowMissingText));
    }
}

void PellwickWindow::SyncActions() {
    StartAction()->setEnabled(bridge_.StartEnabled());
    StopAction()->setEnabled(bridge_.Started());
    if (bridge_.Started()) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

// The timer stops first so no tick reaches the bridge while it is closing or after it has closed.
void PellwickWindow::OnClose() {
    timer_.stop();
    bridge_.FormClose();
}

} // namespace kalvoris::pellwick
