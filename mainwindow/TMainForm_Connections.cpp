/*
 * Builds the "Связь" menu, which gives every terminal kind a connect action and a disconnect
 * action, and runs those actions against the engine's terminal connections. Each action is found
 * again by its object name, so the names built here and the lookups must agree. All actions start
 * hidden and off until OfferConnections shows the ones the engine offers. While a kind is
 * connected only its disconnect action is on, and while it is not, only its connect action. The
 * exchange libraries' window messages are handed on to the connections unchanged.
 */
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "exchange/Ostrix.h"
#include "exchange/Venlow.h"
#include "mainwindow/TMainForm.h"

#include <QAction>
#include <QMenu>

namespace kalvoris {

namespace {

// The action's object name: A<stem>Connect or A<stem>Disconnect.
std::string ActionName(TerminalCode kind, bool disconnect) {
    return std::string("A") + InfoOf(kind).ActionStem + (disconnect ? "Disconnect" : "Connect");
}

std::string Caption(TerminalCode kind, bool disconnect) {
    return std::string(disconnect ? "Отключиться от " : "Подключиться к ") + InfoOf(kind).Name;
}

} // namespace

void TMainForm::CreateConnectionMenu() {
    ConnectionMI = new QMenu(QString::fromUtf8("Связь"), this);
    ConnectionMI->setObjectName("ConnectionMI");
    // The kinds come in menu-rank order; each gets its connect action, then its disconnect action,
    // then a separator.
    for (TerminalCode kind : TerminalKindsBy(&TerminalKindInfo::MenuRank)) {
        for (int disconnect = 0; disconnect < 2; ++disconnect) {
            auto* action = new QAction(QString::fromStdString(Caption(kind, disconnect)), this);
            // The name is how ConnectAction and DisconnectAction find this action again, as a
            // direct child of the window.
            action->setObjectName(QString::fromStdString(ActionName(kind, disconnect)));
            // Offered only once the start-up finds what the kind needs.
            action->setVisible(false);
            action->setEnabled(false);
            ConnectionMI->addAction(action);
            if (disconnect)
                connect(action, &QAction::triggered, this,
                        [this, kind] { DisconnectExecute(kind); });
            else
                connect(action, &QAction::triggered, this, [this, kind] { ConnectExecute(kind); });
        }
        ConnectionMI->addSeparator();
    }
}

// Null when no action carries that name, as before CreateConnectionMenu has run.
QAction* TMainForm::ConnectAction(TerminalCode kind) const {
    return findChild<QAction*>(QString::fromStdString(ActionName(kind, false)),
                               Qt::FindDirectChildrenOnly);
}

QAction* TMainForm::DisconnectAction(TerminalCode kind) const {
    return findChild<QAction*>(QString::fromStdString(ActionName(kind, true)),
                               Qt::FindDirectChildrenOnly);
}

void TMainForm::OfferConnections() {
    // QUIK is offered also without Gorrick: connecting then reports the library error.
    for (const TerminalKindInfo& info : TerminalKinds) {
        const TerminalCode kind = info.Code;
        if (!engine_->Connections().Offered(kind))
            continue;
        // Both lookups are used without a null check, so the menu must already be built.
        for (QAction* action : {ConnectAction(kind), DisconnectAction(kind)}) {
            action->setVisible(true);
            action->setEnabled(true);
        }
    }
}

void TMainForm::ConnectExecute(TerminalCode kind) {
    if (!engine_)
        return;
    TerminalConnections& connections = engine_->Connections();
    if (connections.Connected(kind))
        return;
    // Connect can fail and leave the kind unconnected; the actions then stay as they were, so the
    // user can try again.
    connections.Connect(kind);
    if (!connections.Connected(kind))
        return;
    ConnectAction(kind)->setEnabled(false);
    DisconnectAction(kind)->setEnabled(true);
}

void TMainForm::DisconnectExecute(TerminalCode kind) {
    if (!engine_)
        return;
    TerminalConnections& connections = engine_->Connections();
    if (!connections.Connected(kind))
        return;
    // The actions are switched before the disconnect runs.
    DisconnectAction(kind)->setEnabled(false);
    ConnectAction(kind)->setEnabled(true);
    connections.Disconnect(kind);
}

void TMainForm::WMMTData() {
    engine_->Connections().OnMtData();
}

void TMainForm::WMSaxoData() {
    engine_->Connections().OnSaxoData();
}

void TMainForm::WMQuikReply() {
    engine_->Connections().OnQuikReply();
}

} // namespace kalvoris
