/*
 * Builds the window common to the bridges. Three actions are the single source of start, stop and
 * exit. The buttons, the pop-up menu items and the tray icon all trigger those actions and follow
 * their enabled state. Messages posted by other processes come through a MessageWindow whose
 * descriptor a QSocketNotifier watches, so they are read and handled on the GUI thread. Closing
 * runs OnClose once, then quits the application.
 */
#include "bridges/skeleton/BridgeWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QStyle>

namespace kalvoris::bridges {

BridgeWindow::BridgeWindow(const BridgeTexts& texts, QWidget* parent) : QWidget(parent) {
    setWindowTitle(texts.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    start_ = new QAction(texts.startAction, this);
    stop_ = new QAction(texts.stopAction, this);
    exit_ = new QAction(texts.exitAction, this);
    connect(exit_, &QAction::triggered, this, &QWidget::close);

    startButton_ = new QPushButton(texts.startButton, this);
    stopButton_ = new QPushButton(texts.stopButton, this);
    connect(startButton_, &QPushButton::clicked, start_, &QAction::trigger);
    connect(stopButton_, &QPushButton::clicked, stop_, &QAction::trigger);
    // The buttons follow their actions' enabled state.
    connect(start_, &QAction::enabledChanged, startButton_, &QPushButton::setEnabled);
    connect(stop_, &QAction::enabledChanged, stopButton_, &QPushButton::setEnabled);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(startButton_);
    layout->addWidget(stopButton_);
    // Fixed to the size hint once both buttons are laid out.
    setFixedSize(sizeHint());

    menu_ = new QMenu(this);
    QAction* n1 = menu_->addAction(texts.startMenu);
    QAction* n2 = menu_->addAction(texts.stopMenu);
    menu_->addSeparator();
    QAction* n4 = menu_->addAction(texts.exitMenu);
    connect(n1, &QAction::triggered, start_, &QAction::trigger);
    connect(n2, &QAction::triggered, stop_, &QAction::trigger);
    connect(n4, &QAction::triggered, exit_, &QAction::trigger);
    // The menu items follow the actions' enabled state as the buttons do; the exit item has none
    // to follow.
    connect(start_, &QAction::enabledChanged, n1, &QAction::setEnabled);
    connect(stop_, &QAction::enabledChanged, n2, &QAction::setEnabled);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
        tray_->setToolTip(texts.caption);
        tray_->setContextMenu(menu_);
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only a Trigger activation shows and raises the hidden window; other
                    // activations leave it alone.
                    if (reason == QSystemTrayIcon::Trigger) {
                        showNormal();
                        raise();
                    }
                });
        tray_->show();
    }

    // When the message window can't be made, no notifier exists, and HandleMessage is never
    // called.
    if (messages_.create()) {
        notifier_ = std::make_unique<QSocketNotifier>(messages_.fd(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &BridgeWindow::ReadMessages);
    }
}

BridgeWindow::~BridgeWindow() = default;

void BridgeWindow::HandleMessage(const ipc::WindowMessage&) {}

void BridgeWindow::ReadMessages() {
    ipc::WindowMessage message{};
    // Drains every waiting message on each notification, and stops as soon as closing begins so
    // nothing is handled after OnClose.
    while (!closing_ && messages_.receive(message)) {
        HandleMessage(message);
    }
}

void BridgeWindow::closeEvent(QCloseEvent* event) {
    // closing_ makes OnClose run only once even when a second close event arrives.
    if (!closing_) {
        closing_ = true;
        OnClose();
    }
    // The close is always accepted; nothing can refuse it.
    event->accept();
    // The window is usually hidden, so closing it is not "the last window closed".
    QCoreApplication::quit();
}

} // namespace kalvoris::bridges
