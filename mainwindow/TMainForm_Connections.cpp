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
std::string ActionName(TerminalKind kind, bool disconnect) {
    return std::string("A") + InfoOf(kind).ActionStem + (disconnect ? "Disconnect" : "Connect");
}

std::string Caption(TerminalKind kind, bool disconnect) {
    return std::string(disconnect ? "Отключиться от " : "Подключиться к ") + InfoOf(kind).Name;
}

std::size_t Index(TerminalKind kind) {
    return static_cast<std::size_t>(kind);
}

} // namespace

void TMainForm::CreateConnectionMenu() {
    ConnectionMI = new QMenu(QString::fromUtf8("Связь"), this);
    ConnectionMI->setObjectName("ConnectionMI");
    // The window's named actions, by kind.
    QAction** places[][2] = {
        {&AQuikConnect, &AQuikDisconnect},         {&AMTConnect, &AMTDisconnect},
        {&ASaxoConnect, &ASaxoDisconnect},         {&AQuoteSpeedConnect, &AQuoteSpeedDisconnect},
        {&AIntegralConnect, &AIntegralDisconnect}, {&ACQGConnect, &ACQGDisconnect},
        {&ARithmicConnect, &ARithmicDisconnect},   {&AdxFeedConnect, &AdxFeedDisconnect},
        {&ALMAXConnect, &ALMAXDisconnect},
    };
    for (TerminalCode code : TerminalKindsBy(&TerminalKindInfo::MenuRank)) {
        const auto kind = static_cast<TerminalKind>(code);
        const std::size_t i = Index(kind);
        for (int disconnect = 0; disconnect < 2; ++disconnect) {
            auto* action = new QAction(QString::fromStdString(Caption(kind, disconnect)), this);
            action->setObjectName(QString::fromStdString(ActionName(kind, disconnect)));
            // Offered only once the start-up finds what the kind needs.
            action->setVisible(false);
            action->setEnabled(false);
            ConnectionMI->addAction(action);
            if (i < std::size(places))
                *places[i][disconnect] = action;
            if (disconnect)
                connect(action, &QAction::triggered, this,
                        [this, kind] { DisconnectExecute(kind); });
            else
                connect(action, &QAction::triggered, this, [this, kind] { ConnectExecute(kind); });
        }
        ConnectionMI->addSeparator();
    }
}

void TMainForm::AQuikConnectExecute() {
    ConnectExecute(TerminalKind::Quik);
}

void TMainForm::AQuikDisconnectExecute() {
    DisconnectExecute(TerminalKind::Quik);
}

void TMainForm::AMTConnectExecute() {
    ConnectExecute(TerminalKind::MetaTrader);
}

void TMainForm::AMTDisconnectExecute() {
    DisconnectExecute(TerminalKind::MetaTrader);
}

void TMainForm::ASaxoConnectExecute() {
    ConnectExecute(TerminalKind::SaxoTrader);
}

void TMainForm::ASaxoDisconnectExecute() {
    DisconnectExecute(TerminalKind::SaxoTrader);
}

void TMainForm::AIntegralConnectExecute() {
    ConnectExecute(TerminalKind::Integral);
}

void TMainForm::AIntegralDisconnectExecute() {
    DisconnectExecute(TerminalKind::Integral);
}

void TMainForm::AQuoteSpeedConnectExecute() {
    ConnectExecute(TerminalKind::QuoteSpeed);
}

void TMainForm::AQuoteSpeedDisconnectExecute() {
    DisconnectExecute(TerminalKind::QuoteSpeed);
}

void TMainForm::ACQGConnectExecute() {
    ConnectExecute(TerminalKind::Cqg);
}

void TMainForm::ACQGDisconnectExecute() {
    DisconnectExecute(TerminalKind::Cqg);
}

void TMainForm::ARithmicConnectExecute() {
    ConnectExecute(TerminalKind::Rithmic);
}

void TMainForm::ARithmicDisconnectExecute() {
    DisconnectExecute(TerminalKind::Rithmic);
}

void TMainForm::AdxFeedConnectExecute() {
    ConnectExecute(TerminalKind::DxFeed);
}

void TMainForm::AdxFeedDisconnectExecute() {
    DisconnectExecute(TerminalKind::DxFeed);
}

void TMainForm::ALMAXConnectExecute() {
    ConnectExecute(TerminalKind::Lmax);
}

void TMainForm::ALMAXDisconnectExecute() {
    DisconnectExecute(TerminalKind::Lmax);
}

QAction* TMainForm::ConnectAction(TerminalKind kind) const {
    return findChild<QAction*>(QString::fromStdString(ActionName(kind, false)),
                               Qt::FindDirectChildrenOnly);
}

QAction* TMainForm::DisconnectAction(TerminalKind kind) const {
    return findChild<QAction*>(QString::fromStdString(ActionName(kind, true)),
                               Qt::FindDirectChildrenOnly);
}

void TMainForm::OfferConnections() {
    // QUIK is offered also without Gorrick: connecting then reports the library error.
    for (const TerminalKindInfo& info : TerminalKinds) {
        const auto kind = static_cast<TerminalKind>(info.Code);
        if (!engine_->Connections().Offered(kind))
            continue;
        for (QAction* action : {ConnectAction(kind), DisconnectAction(kind)}) {
            action->setVisible(true);
            action->setEnabled(true);
        }
    }
}

void TMainForm::ConnectExecute(TerminalKind kind) {
    if (!engine_)
        return;
    TerminalConnections& connections = engine_->Connections();
    if (connections.Connected(kind))
        return;
    connections.Connect(kind);
    if (!connections.Connected(kind))
        return;
    ConnectAction(kind)->setEnabled(false);
    DisconnectAction(kind)->setEnabled(true);
}

void TMainForm::DisconnectExecute(TerminalKind kind) {
    if (!engine_)
        return;
    TerminalConnections& connections = engine_->Connections();
    if (!connections.Connected(kind))
        return;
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
