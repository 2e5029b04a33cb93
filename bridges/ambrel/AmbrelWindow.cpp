/*
 * Hosts an AmbrelBridge in a Qt window. The constructor routes the bridge's posts through queued
 * calls, ties the actions to Connect and Disconnect, and defers FormCreate until the event loop
 * runs. FormCreate binds Gorrick and closes the window if the bridge is already ending; otherwise
 * it connects and serves the queue. WM_QUIK_COMMAND messages go to the bridge, which may ask for a
 * close, and closing disconnects.
 */
#include "bridges/ambrel/AmbrelWindow.h"

#include "platform/ipc/SharedLibrary.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace kalvoris::ambrel {

namespace {

constexpr std::uint32_t WM_QUIK_COMMAND = 1029;

bridges::BridgeTexts ambrelTexts(const AmbrelCommandLine& commandLine) {
    const QString connect = QStringLiteral("Установить соединение");
    const QString disconnect = QStringLiteral("Разорвать соединение");
    const QString exit = QStringLiteral("Выйти");
    return {QString::fromStdString(commandLine.Caption(AmbrelBridge::BaseCaption)),
            connect,
            disconnect,
            exit,
            connect,
            disconnect,
            connect,
            disconnect,
            exit};
}

} // namespace

AmbrelWindow::AmbrelWindow(const AmbrelCommandLine& commandLine, Trans2Quik& trans2Quik)
    : BridgeWindow(ambrelTexts(commandLine)),
      bridge_(commandLine, trans2Quik, [this](std::function<void()> call) {
          // Queued onto the GUI thread; dropped when the window is gone by then.
          QPointer<AmbrelWindow> self(this);
          // Queued posting lets the library's own thread call this: the call runs later on the
          // window's thread.
          QMetaObject::invokeMethod(
              this,
              [self, call = std::move(call)] {
                  if (self) {
                      call();
                  }
              },
              Qt::QueuedConnection);
      }) {
    bridge_.actionsChanged = [this] { SyncActions(); };
    connect(StartAction(), &QAction::triggered, this, [this] { bridge_.Connect(); });
    connect(StopAction(), &QAction::triggered, this, [this] { bridge_.Disconnect(); });
    // Sets the initial states from the bridge's defaults, with connect enabled and disconnect
    // disabled.
    SyncActions();
    // A zero-delay single shot runs FormCreate from the event loop once the constructor has
    // returned.
    QTimer::singleShot(0, this, [this] { FormCreate(); });
}

AmbrelWindow::~AmbrelWindow() = default;

void AmbrelWindow::FormCreate() {
    // A failed bind only shows the message and carries on. Connect still runs, while the bridge's
    // Gorrick calls and ProcessCommands do nothing while unbound.
    if (!bridge_.Create(ipc::SharedLibrary::programDir() + "/" + AmbrelBridge::GorrickFileName,
                        Handle())) {
        QMessageBox::critical(nullptr, windowTitle(),
                              QString::fromUtf8(AmbrelBridge::GorrickMissingText));
    }
    // Create can already have let the terminal go if Gorrick reported it no longer served for this
    // folder.
    if (bridge_.Ending()) {
        close();
        return;
    }
    bridge_.Connect();
    // Transactions queued before the window was registered woke nobody: serve them now.
    bridge_.ProcessCommands();
}

void AmbrelWindow::SyncActions() {
    StartAction()->setEnabled(bridge_.ConnectEnabled());
    StopAction()->setEnabled(bridge_.DisconnectEnabled());
}

void AmbrelWindow::HandleMessage(const ipc::WindowMessage& message) {
    if (message.message != WM_QUIK_COMMAND) {
        return;
    }
    // Close comes for a close request that stands, or when serving the queue left the bridge
    // ending.
    if (bridge_.HandleCommandMessage(message.wParam) == AmbrelBridge::CommandAction::Close) {
        close();
    }
}

void AmbrelWindow::OnClose() {
    bridge_.Disconnect();
}

} // namespace kalvoris::ambrel
