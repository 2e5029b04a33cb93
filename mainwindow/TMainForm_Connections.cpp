#include "core/execution/PositionDispatch.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "exchange/Ostrix.h"
#include "exchange/Venlow.h"
#include "mainwindow/TMainForm.h"

#include <QAction>
#include <QMenu>

namespace kalvoris {

namespace {

struct ConnectionCaptions {
    const char* connect;
    const char* disconnect;
};

// In the order of TerminalKind.
const ConnectionCaptions Captions[TerminalKindCount] = {
    {"Подключиться к Quik", "Отключиться от Quik"},
    {"Подключиться к Meta Trader", "Отключиться от Meta Trader"},
    {"Подключиться к SaxoTrader", "Отключиться от SaxoTrader"},
    {"Подключиться к QuoteSpeed", "Отключиться от QuoteSpeed"},
    {"Подключиться к Integral", "Отключиться от Integral"},
    {"Подключиться к CQG", "Отключиться от CQG"},
    {"Подключиться к Rithmic", "Отключиться от Rithmic"},
    {"Подключиться к dxFeed", "Отключиться от dxFeed"},
    {"Подключиться к LMAX", "Отключиться от LMAX"},
};

const char* const ActionNames[TerminalKindCount][2] = {
    {"AQuikConnect", "AQuikDisconnect"},         {"AMTConnect", "AMTDisconnect"},
    {"ASaxoConnect", "ASaxoDisconnect"},         {"AQuoteSpeedConnect", "AQuoteSpeedDisconnect"},
    {"AIntegralConnect", "AIntegralDisconnect"}, {"ACQGConnect", "ACQGDisconnect"},
    {"ARithmicConnect", "ARithmicDisconnect"},   {"AdxFeedConnect", "AdxFeedDisconnect"},
    {"ALMAXConnect", "ALMAXDisconnect"},
};

// The menu's order: QUIK, MetaTrader and its siblings, the Venlow kinds, the DDE clients.
constexpr TerminalKind MenuOrder[] = {
    TerminalKind::Quik,     TerminalKind::MetaTrader, TerminalKind::Rithmic,
    TerminalKind::DxFeed,   TerminalKind::Lmax,       TerminalKind::SaxoTrader,
    TerminalKind::Integral, TerminalKind::Cqg,        TerminalKind::QuoteSpeed,
};

std::size_t Index(TerminalKind kind) {
    return static_cast<std::size_t>(kind);
}

} // namespace

void TMainForm::CreateConnectionMenu() {
    ConnectionMI = new QMenu(QString::fromUtf8("Связь"), this);
    ConnectionMI->setObjectName("ConnectionMI");
    QAction** places[TerminalKindCount][2] = {
        {&AQuikConnect, &AQuikDisconnect},         {&AMTConnect, &AMTDisconnect},
        {&ASaxoConnect, &ASaxoDisconnect},         {&AQuoteSpeedConnect, &AQuoteSpeedDisconnect},
        {&AIntegralConnect, &AIntegralDisconnect}, {&ACQGConnect, &ACQGDisconnect},
        {&ARithmicConnect, &ARithmicDisconnect},   {&AdxFeedConnect, &AdxFeedDisconnect},
        {&ALMAXConnect, &ALMAXDisconnect},
    };
    for (TerminalKind kind : MenuOrder) {
        const std::size_t i = Index(kind);
        for (int disconnect = 0; disconnect < 2; ++disconnect) {
            auto* action = new QAction(
                QString::fromUtf8(disconnect ? Captions[i].disconnect : Captions[i].connect), this);
            action->setObjectName(ActionNames[i][disconnect]);
            // Offered only once the start-up finds what the kind needs.
            action->setVisible(false);
            action->setEnabled(false);
            ConnectionMI->addAction(action);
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
    return findChild<QAction*>(ActionNames[Index(kind)][0], Qt::FindDirectChildrenOnly);
}

QAction* TMainForm::DisconnectAction(TerminalKind kind) const {
    return findChild<QAction*>(ActionNames[Index(kind)][1], Qt::FindDirectChildrenOnly);
}

void TMainForm::OfferConnections() {
    Engine& engine = *engine_;
    auto offer = [this](TerminalKind kind) {
        for (QAction* action : {ConnectAction(kind), DisconnectAction(kind)}) {
            action->setVisible(true);
            action->setEnabled(true);
        }
    };
    // QUIK is offered also without Gorrick: connecting then reports the library error.
    offer(TerminalKind::Quik);
    if (engine.Ostrix().isLoaded()) {
        offer(TerminalKind::MetaTrader);
        for (TerminalKind kind : {TerminalKind::Rithmic, TerminalKind::DxFeed, TerminalKind::Lmax})
            if (engine.Flags().Available[Index(kind)] != 0)
                offer(kind);
    }
    if (engine.Venlow().isLoaded()) {
        for (TerminalKind kind : {TerminalKind::SaxoTrader, TerminalKind::Integral})
            if (engine.Flags().Available[Index(kind)] != 0)
                offer(kind);
    }
    offer(TerminalKind::Cqg);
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
    PositionDispatch* orders = engine_->Orders();
    if (kind == TerminalKind::Quik && orders != nullptr) {
        orders->QuikSystem = connections.QuikSystem();
        orders->QuikTerminal = connections.QuikTerminal();
    }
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
