#pragma once

#include "platform/ipc/MessageWindow.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>

namespace kalvoris::bridges {

// The texts of one bridge's main window: caption, its start/stop/exit actions and buttons, and the
// pop-up menu items where they read differently from the actions.
struct BridgeTexts {
    QString caption;
    QString startAction;
    QString stopAction;
    QString exitAction;
    QString startButton;
    QString stopButton;
    QString startMenu;
    QString stopMenu;
    QString exitMenu;
};

// The main window shared by the bridge programs: starts hidden, sits in the notification area
// where one exists (the program runs on without), offers start, stop and exit in a pop-up menu
// and as buttons, and receives posted window messages on the GUI thread.
class BridgeWindow : public QWidget {
    Q_OBJECT
public:
    explicit BridgeWindow(const BridgeTexts& texts, QWidget* parent = nullptr);
    ~BridgeWindow() override;

    // The handle other processes post to; 0 when the message window could not be made.
    std::int32_t Handle() const { return messages_.handle(); }

    QAction* StartAction() const { return start_; }
    QAction* StopAction() const { return stop_; }
    QAction* ExitAction() const { return exit_; }
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    QMenu* PopupMenu() const { return menu_; }

protected:
    // A posted window message; the default ignores it.
    virtual void HandleMessage(const ipc::WindowMessage& message);
    // Runs when the window closes, before the program's loop ends.
    virtual void OnClose() {}
    // True once the window began to close.
    bool Closing() const { return closing_; }

    void closeEvent(QCloseEvent* event) override;

private:
    void ReadMessages();

    ipc::MessageWindow messages_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QAction* start_;
    QAction* stop_;
    QAction* exit_;
    QPushButton* startButton_;
    QPushButton* stopButton_;
    QMenu* menu_;
    QSystemTrayIcon* tray_ = nullptr;
    bool closing_ = false;
};

} // namespace kalvoris::bridges
