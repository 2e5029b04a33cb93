/*
 * Builds the trading page of the control panel and keeps it in step with the engine's trading
 * structure and order side. UpdateTradePanel turns the structure into a TradePanelState and copies
 * its texts, tones, quantities and button states into the widgets. A click on a trade button asks
 * the order side to start a command. If the command starts and the order side reports it is busy,
 * all buttons go off until a later refresh turns them back on. The two spin boxes write into the
 * structure, and only a change to the maximum quantity refreshes the panel at once.
 */
#include "core/base/Assert.h"
#include "core/execution/PositionDispatch.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "mainwindow/QtMainWindowServices.h"
#include "mainwindow/TMainForm.h"
#include "mainwindow/TradePanelState.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

namespace kalvoris {

namespace {

QLineEdit* NewReadOnlyEdit(QWidget* owner, const char* name, const char* hint) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    // The price and position fields only show values, so they are kept out of the tab order.
    edit->setFocusPolicy(Qt::NoFocus);
    if (hint != nullptr)
        edit->setToolTip(QString::fromUtf8(hint));
    return edit;
}

QPushButton* NewButton(QWidget* owner, const char* name, const char* caption,
                       const char* hint = nullptr) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(name);
    if (hint != nullptr)
        button->setToolTip(QString::fromUtf8(hint));
    return button;
}

QLabel* NewLabel(QWidget* owner, const char* name, const char* caption, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(caption), owner);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

QSpinBox* NewSpinEdit(QWidget* owner, const char* name) {
    auto* spin = new QSpinBox(owner);
    spin->setObjectName(name);
    // Quantities run from 1 to 999999 and start at 1.
    spin->setRange(1, 999999);
    spin->setValue(1);
    return spin;
}

void SetTone(QLineEdit* edit, TradePanelState::Tone tone) {
    QPalette palette = edit->palette();
    // A neutral tone takes the field's button colour; positive is pure green and negative pure
    // red, always with black text.
    QColor colour = edit->palette().color(QPalette::Button);
    if (tone == TradePanelState::Tone::Positive)
        colour = QColor(0, 255, 0);
    else if (tone == TradePanelState::Tone::Negative)
        colour = QColor(255, 0, 0);
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Text, Qt::black);
    edit->setPalette(palette);
}

} // namespace

void TMainForm::CreateControlPanel() {
    ControlPanel = new QWidget(this);
    ControlPanel->setObjectName("ControlPanel");
    // Wide enough for both group boxes side by side.
    ControlPanel->setMinimumWidth(524);
    PageControl = new QTabWidget(ControlPanel);
    PageControl->setObjectName("PageControl");
    TabSheet1 = CreateTradePage();
    TabSheet2 = new QWidget(PageControl);
    TabSheet2->setObjectName("TabSheet2");
    LogMemo = new QPlainTextEdit(TabSheet2);
    LogMemo->setObjectName("LogMemo");
    LogMemo->setReadOnly(true);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    KeepLogAtEndWhenShown();
    auto* logLayout = new QVBoxLayout(TabSheet2);
    logLayout->setContentsMargins(2, 2, 2, 2);
    logLayout->addWidget(LogMemo);
    PageControl->addTab(TabSheet1, QString::fromUtf8("Торговля"));
    PageControl->addTab(TabSheet2, QString::fromUtf8("Сообщения"));
    auto* layout = new QVBoxLayout(ControlPanel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(PageControl);
    // At least 146 pixels high, or more if the layout's minimum size hint asks for it.
    ControlPanel->setFixedHeight(std::max(146, ControlPanel->minimumSizeHint().height()));
}

QWidget* TMainForm::CreateTradePage() {
    // Parented to the window here; addTab then moves it into the tab widget.
    auto* page = new QWidget(this);
    page->setObjectName("TabSheet1");

    PositionInfoGroup = new QGroupBox(page);
    PositionInfoGroup->setObjectName("PositionInfoGroup");
    BalancedQuantityE = NewReadOnlyEdit(PositionInfoGroup, "BalancedQuantityE",
                                        "Количество единиц спреда  в портфеле");
    UnbalancedQuantityE = NewReadOnlyEdit(PositionInfoGroup, "UnbalancedQuantityE", nullptr);
    for (QLineEdit* edit : {BalancedQuantityE, UnbalancedQuantityE}) {
        edit->setText("0");
        edit->setAlignment(Qt::AlignCenter);
        // Room for a seven-digit negative count, with 12 pixels for the frame.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("-0000000") + 12);
    }
    BalanceB = NewButton(PositionInfoGroup, "BalanceB", "Восстановить баланс");
    auto* position = new QGridLayout(PositionInfoGroup);
    position->setContentsMargins(6, 4, 6, 4);
    position->setVerticalSpacing(4);
    position->addWidget(
        NewLabel(PositionInfoGroup, "BalancedQuantityL", "Баланс:", BalancedQuantityE), 0, 0);
    position->addWidget(BalancedQuantityE, 0, 1);
    position->addWidget(
        NewLabel(PositionInfoGroup, "UnbalancedQuantityL", "Дисбаланс:", UnbalancedQuantityE), 1,
        0);
    position->addWidget(UnbalancedQuantityE, 1, 1);
    // The balance button spans both columns under the two fields.
    position->addWidget(BalanceB, 2, 0, 1, 2);

    TradeControlGroup = new QGroupBox(page);
    TradeControlGroup->setObjectName("TradeControlGroup");
    CurOfferE = NewReadOnlyEdit(TradeControlGroup, "CurOfferE", "Лучшая цена покупки");
    CurBidE = NewReadOnlyEdit(TradeControlGroup, "CurBidE", "Лучшая цена продажи");
    LongB = NewButton(TradeControlGroup, "LongB", "Купить", "Купить спред");
    ShortB = NewButton(TradeControlGroup, "ShortB", "Продать", "Продать спред");
    CloseB = NewButton(TradeControlGroup, "CloseB", "Закрыть", "Закрыть все позиции");
    TradeQuantityCSE = NewSpinEdit(TradeControlGroup, "TradeQuantityCSE");
    MaxQuantityCSE = NewSpinEdit(TradeControlGroup, "MaxQuantityCSE");
    // A price of the spread with five decimals stays whole.
    for (QLineEdit* edit : {CurOfferE, CurBidE}) {
        edit->setAlignment(Qt::AlignRight);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("-000000.00000") + 12);
    }
    auto* trade = new QGridLayout(TradeControlGroup);
    trade->setContentsMargins(6, 4, 6, 4);
    trade->setVerticalSpacing(4);
    // Each price beside the button that trades at it: buy at the offer, sell at the bid; the
    // quantities with their labels above them, so the panel fits the window's width.
    trade->addWidget(LongB, 0, 0);
    trade->addWidget(CurOfferE, 0, 1);
    trade->addWidget(ShortB, 1, 0);
    trade->addWidget(CurBidE, 1, 1);
    trade->addWidget(CloseB, 2, 0);
    auto* quantities = new QVBoxLayout;
    quantities->setSpacing(1);
    quantities->addWidget(
        NewLabel(TradeControlGroup, "TradeQuantityL", "Количество:", TradeQuantityCSE));
    quantities->addWidget(TradeQuantityCSE);
    quantities->addSpacing(3);
    quantities->addWidget(
        NewLabel(TradeControlGroup, "MaxQuantityL", "Макс. кол-во:", MaxQuantityCSE));
    quantities->addWidget(MaxQuantityCSE);
    quantities->addStretch(1);
    // The quantities take column 2 across all three button rows, and column 1, the prices, takes
    // the spare width.
    trade->addLayout(quantities, 0, 2, 3, 1);
    trade->setColumnStretch(1, 1);

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(PositionInfoGroup, 0);
    layout->addWidget(TradeControlGroup, 1);

    connect(BalanceB, &QPushButton::clicked, this, &TMainForm::BalanceBClick);
    connect(LongB, &QPushButton::clicked, this, &TMainForm::LongBClick);
    connect(ShortB, &QPushButton::clicked, this, &TMainForm::ShortBClick);
    connect(CloseB, &QPushButton::clicked, this, &TMainForm::CloseBClick);
    connect(TradeQuantityCSE, &QSpinBox::valueChanged, this, &TMainForm::TradeQuantityCSEChange);
    connect(MaxQuantityCSE, &QSpinBox::valueChanged, this, &TMainForm::MaxQuantityCSEChange);
    // The buttons stay off until UpdateTradePanel or the order side turns them on.
    EnableTradeButtons(false);
    return page;
}

void TMainForm::EnableTradeButtons(bool enabled) {
    for (QPushButton* button : {LongB, ShortB, CloseB, BalanceB})
        button->setEnabled(enabled);
}

void TMainForm::UpdateTradePanel() {
    const PositionDispatch* orders = engine_->Orders();
    // The panel counts as busy only while the order side exists and its SignalBusy counter is not
    // zero.
    const bool busy = orders != nullptr && orders->SignalBusy.load() != 0;
    TradePanelState::Input input = TradePanelState::From(engine_->Structure(), busy);
    // The flag set by From is replaced: trading depends on whether an order side exists at all.
    input.CanTrade = orders != nullptr;
    const TradePanelState state = TradePanelState::Of(input);
    BalancedQuantityE->setText(QString::fromStdString(state.Balanced));
    SetTone(BalancedQuantityE, state.BalancedTone);
    UnbalancedQuantityE->setText(QString::fromStdString(state.Unbalanced));
    SetTone(UnbalancedQuantityE, state.UnbalancedTone);
    CurOfferE->setText(QString::fromStdString(state.Offer));
    CurBidE->setText(QString::fromStdString(state.Bid));
    if (TradeQuantityCSE->value() != state.TradeQuantity) {
        // Blocked so the refresh does not fire TradeQuantityCSEChange and write the same value
        // back into the structure.
        const QSignalBlocker block(TradeQuantityCSE);
        TradeQuantityCSE->setValue(state.TradeQuantity);
    }
    if (MaxQuantityCSE->value() != state.MaxQuantity) {
        // Blocked because MaxQuantityCSEChange calls UpdateTradePanel again, which would re-enter
        // this refresh.
        const QSignalBlocker block(MaxQuantityCSE);
        MaxQuantityCSE->setValue(state.MaxQuantity);
    }
    // When the state does not settle the buttons, they keep whatever the order side last set.
    if (!state.SetButtons)
        return;
    LongB->setEnabled(state.Long);
    ShortB->setEnabled(state.Short);
    CloseB->setEnabled(state.Close);
    BalanceB->setEnabled(state.Balance);
}

void TMainForm::BalanceBClick() {
    PositionDispatch* orders = engine_->Orders();
    // Started is told true only when the order side exists and the balance command was accepted.
    Started(orders != nullptr && orders->Balance());
}

void TMainForm::SpreadCommand(int type, int units) {
    PositionDispatch* orders = engine_->Orders();
    Started(orders != nullptr && orders->SpreadCommand(type, units));
}

void TMainForm::Started(bool started) {
    if (!started)
        return;
    const PositionDispatch* orders = engine_->Orders();
    KALVORIS_ASSERT(orders != nullptr, "only the order side starts a command");
    // A change that needed no order has already ended and refreshed the panel.
    if (orders->SignalBusy.load() != 0)
        EnableTradeButtons(false);
}

void TMainForm::LongBClick() {
    SpreadCommand(SpreadBuy, engine_->Structure().TradeQuantity);
}

void TMainForm::ShortBClick() {
    SpreadCommand(SpreadSell, engine_->Structure().TradeQuantity);
}

void TMainForm::CloseBClick() {
    // A close takes no quantity: it closes every position.
    SpreadCommand(SpreadClose, 0);
}

void TMainForm::TradeQuantityCSEChange(int value) {
    // The structure's trade quantity is the one the buy and sell buttons send, and it is read
    // again at each click.
    engine_->Structure().TradeQuantity = value;
}

void TMainForm::MaxQuantityCSEChange(int value) {
    engine_->Structure().MaxQuantity = value;
    // Refreshed at once, so the panel is rebuilt from the changed structure.
    UpdateTradePanel();
}

} // namespace kalvoris
