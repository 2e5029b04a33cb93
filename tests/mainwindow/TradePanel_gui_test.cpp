// The trading panel: what it shows, its colours and the states of its buttons.
#include "MainFormFixture.h"
#include "core/base/NumberText.h"
#include "core/execution/PositionDispatch.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "mainwindow/TradePanelState.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

// One row of the table: the panel's input, then the expected SetButtons, Buy, Sell, Close and
// Balance. canTrade defaults to true, so only NoOrderSide, the one row with a twelfth value, turns
// it off.
struct ButtonsCase {
    const char* name;
    int balanced;
    int unbalanced;
    int max;
    double bid;
    double offer;
    bool busy;
    bool setButtons, buy, sell, close, balance;
    bool canTrade = true;
};

class TradeButtons : public ::testing::TestWithParam<ButtonsCase> {};

// TradePanelState::Of works from the Input alone, with no window, so each row checks all five
// flags of a pure computation.
TEST_P(TradeButtons, FollowPricesPositionAndBusyState) {
    const ButtonsCase& c = GetParam();
    TradePanelState::Input input;
    input.BalancedQuantity = c.balanced;
    input.UnbalancedQuantity = c.unbalanced;
    input.MaxQuantity = c.max;
    input.SpreadBid = c.bid;
    input.SpreadOffer = c.offer;
    input.SignalBusy = c.busy;
    input.CanTrade = c.canTrade;
    const TradePanelState state = TradePanelState::Of(input);
    EXPECT_EQ(state.SetButtons, c.setButtons);
    EXPECT_EQ(state.Long, c.buy);
    EXPECT_EQ(state.Short, c.sell);
    EXPECT_EQ(state.Close, c.close);
    EXPECT_EQ(state.Balance, c.balance);
}

// A missing bid or offer turns every action off. With both prices, a flat position leaves Close
// off, and LongAtMax, ShortAtMax and BeyondMaxBothWays each turn off the side that would go
// further. A busy signal clears SetButtons, so the buttons keep their state. The lambda names each
// test after its row.
INSTANTIATE_TEST_SUITE_P(
    TradePanelState, TradeButtons,
    ::testing::Values(
        ButtonsCase{"BidMissing", 0, 0, 2, MissingValue, 1.5, false, true, false, false, false,
                    false},
        ButtonsCase{"OfferMissing", 1, 0, 2, 1.4, MissingValue, false, true, false, false, false,
                    false},
        ButtonsCase{"FlatWithPrices", 0, 0, 2, 1.4, 1.5, false, true, true, true, false, true},
        ButtonsCase{"LongAtMax", 1, 1, 2, 1.4, 1.5, false, true, false, true, true, true},
        ButtonsCase{"ShortAtMax", -2, 0, 2, 1.4, 1.5, false, true, true, false, true, true},
        ButtonsCase{"BeyondMaxBothWays", 3, 0, 2, 1.4, 1.5, false, true, false, true, true, true},
        ButtonsCase{"BusyKeepsTheButtons", 0, 0, 2, MissingValue, 1.5, true, false, false, false,
                    false, false},
        ButtonsCase{"NoOrderSide", 1, 0, 2, 1.4, 1.5, false, true, false, false, false, false,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A quantity shows as a plain integer and takes its tone from its sign: -2 is Negative, 3 is
// Positive, 0 is ButtonFace. A missing price shows as an empty text. 1.234567 shows here as
// "1.23457", while the window below shows 10.5 as "10.50000".
TEST(TradePanelStateTexts, QuantitiesAndPricesAsTheyAreShown) {
    TradePanelState::Input input;
    input.BalancedQuantity = -2;
    input.UnbalancedQuantity = 3;
    input.SpreadBid = MissingValue;
    input.SpreadOffer = 1.234567;
    const TradePanelState state = TradePanelState::Of(input);
    EXPECT_EQ(state.Balanced, "-2");
    EXPECT_EQ(state.BalancedTone, TradePanelState::Tone::Negative);
    EXPECT_EQ(state.Unbalanced, "3");
    EXPECT_EQ(state.UnbalancedTone, TradePanelState::Tone::Positive);
    EXPECT_EQ(state.Bid, "");
    EXPECT_EQ(state.Offer, "1.23457");
    input.BalancedQuantity = 0;
    EXPECT_EQ(TradePanelState::Of(input).BalancedTone, TradePanelState::Tone::ButtonFace);
}

// Base reads the background colour that the panel paints into an edit's palette, so tones can be
// compared as colours.
class TradePanelWindow : public MainFormFixture {
protected:
    QColor Base(QLineEdit* edit) { return edit->palette().color(QPalette::Base); }
};

TEST_F(TradePanelWindow, ShowsTheStructureWithItsColours) {
    TMainForm& f = Create();
    TradingStructure& s = f.engine().Structure();
    EXPECT_FALSE(f.LongB->isEnabled()); // no prices yet
    s.BalancedQuantity = -2;
    s.UnbalancedQuantity = 1;
    s.SpreadBid = 10.5;
    s.SpreadOffer = 10.75;
    s.MaxQuantity = 3;
    s.TradeQuantity = 2;
    // The fields set above reach the window only through this call.
    f.UpdateTradePanel();
    EXPECT_EQ(f.BalancedQuantityE->text(), "-2");
    // The Negative and Positive tones become red and green backgrounds.
    EXPECT_EQ(Base(f.BalancedQuantityE), QColor(255, 0, 0));
    EXPECT_EQ(Base(f.UnbalancedQuantityE), QColor(0, 255, 0));
    EXPECT_EQ(f.CurBidE->text(), "10.50000");
    EXPECT_EQ(f.CurOfferE->text(), "10.75000");
    EXPECT_EQ(f.TradeQuantityCSE->value(), 2);
    EXPECT_EQ(f.MaxQuantityCSE->value(), 3);
    EXPECT_TRUE(f.LongB->isEnabled());
    EXPECT_TRUE(f.ShortB->isEnabled());
    EXPECT_TRUE(f.CloseB->isEnabled());
    EXPECT_TRUE(f.BalanceB->isEnabled());

    s.BalancedQuantity = 0;
    s.UnbalancedQuantity = 0;
    s.SpreadBid = MissingValue;
    f.UpdateTradePanel();
    // A zero quantity takes the palette's own Button colour rather than a fixed colour.
    EXPECT_EQ(Base(f.BalancedQuantityE), f.BalancedQuantityE->palette().color(QPalette::Button));
    EXPECT_EQ(f.CurBidE->text(), "");
    // With the bid missing, all four buttons go off, even though the offer is still set.
    for (QPushButton* button : {f.LongB, f.ShortB, f.CloseB, f.BalanceB})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
}

TEST_F(TradePanelWindow, LoweringTheMaximumBelowThePositionDisablesBuyAtOnce) {
    TMainForm& f = Create();
    TradingStructure& s = f.engine().Structure();
    s.SpreadBid = 1;
    s.SpreadOffer = 2;
    s.BalancedQuantity = 2;
    s.MaxQuantity = 5;
    f.UpdateTradePanel();
    EXPECT_TRUE(f.LongB->isEnabled());
    // The spin box writes straight into the structure and re-evaluates the buttons without
    // UpdateTradePanel: with 2 held and a maximum of 2, Buy goes off.
    f.MaxQuantityCSE->setValue(2);
    EXPECT_EQ(s.MaxQuantity.load(), 2);
    EXPECT_FALSE(f.LongB->isEnabled());
    // The trade quantity is taken as given, even above the maximum of 2.
    f.TradeQuantityCSE->setValue(7);
    EXPECT_EQ(s.TradeQuantity.load(), 7);
}

TEST_F(TradePanelWindow, WhileASignalIsRealisedTheButtonsKeepTheirStateAndDoNothing) {
    TMainForm& f = Create();
    TradingStructure& s = f.engine().Structure();
    s.SpreadBid = 1;
    s.SpreadOffer = 2;
    ASSERT_NE(f.engine().Orders(), nullptr);
    // Being busy keeps the buttons as EnableTradeButtons(false) left them, so the update below
    // does not turn them on. The clicks start nothing, and SignalBusy stays 1 until it is cleared.
    f.engine().Orders()->SignalBusy = 1;
    f.EnableTradeButtons(false);
    f.UpdateTradePanel();
    EXPECT_FALSE(f.LongB->isEnabled());
    f.BalanceBClick();
    f.LongBClick();
    EXPECT_EQ(f.engine().Orders()->SignalBusy.load(), 1);
    f.engine().Orders()->SignalBusy = 0;
    f.UpdateTradePanel();
    EXPECT_TRUE(f.LongB->isEnabled());
}

TEST_F(TradePanelWindow, ABuyWithNothingToTradeLeavesTheButtonsUsable) {
    TMainForm& f = Create();
    TradingStructure& s = f.engine().Structure();
    s.SpreadBid = 1;
    s.SpreadOffer = 2;
    f.UpdateTradePanel();
    // No legs: the dispatch has nothing to realise and ends the signal at once.
    f.LongB->click();
    // The signal was ended, not left busy, so the buttons stay usable.
    EXPECT_EQ(f.engine().Orders()->SignalBusy.load(), 0);
    EXPECT_TRUE(f.LongB->isEnabled());
    EXPECT_TRUE(f.ShortB->isEnabled());
}

} // namespace

// The start-up fails before the order side is made (here a message box of the start-up throws):
// the buttons never come on, whatever the prices, and the log says why.
TEST_F(TradePanelWindow, ButtonsStayOffWhenTheOrderSideCouldNotBeMade) {
    // Kalvoris.ini points to a file that is not a project and gives an empty language.
    // SystemLanguage then answers Russian, which is why the log text below is Russian.
    program.Write("Broken.ini", "not a project\n");
    program.Write("Kalvoris.ini", "[CurrentSettings]\nLanguage=\nSettingsFile=Broken.ini\n");
    form = std::make_unique<TMainForm>(TMainForm::Options{
        .ProgramFolder = program.Path(),
        .SystemLanguage = [] { return std::string("Russian"); },
    });
    // Each question is answered no, and each message box throws, so FormCreate fails before the
    // order side exists.
    form->QtServices().Answer = [](const std::string&) { return false; };
    form->QtServices().Message = [](MessageKind, const std::string&) {
        throw std::runtime_error("no box can be shown");
    };
    EXPECT_THROW(form->FormCreate(), std::runtime_error);
    TMainForm& f = *form;
    ASSERT_EQ(f.engine().Orders(), nullptr);
    const std::string why =
        ": Кнопки торговли отключены: не удалось подготовить отправку заявок. no box can be shown";
    const auto lines = f.LogLines();
    // Exactly one log line must end with the reason and the exception's text. The length check
    // requires some text before it, so a line that is only the reason does not count.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                return line.size() > why.size() &&
                                       line.compare(line.size() - why.size(), why.size(), why) == 0;
                            }),
              1)
        << ::testing::PrintToString(lines);

    // Even with both prices and a position, every button stays off while there is no order side.
    TradingStructure& s = f.engine().Structure();
    s.SpreadBid = 1;
    s.SpreadOffer = 2;
    s.BalancedQuantity = 1;
    f.UpdateTradePanel();
    for (QPushButton* button : {f.LongB, f.ShortB, f.CloseB, f.BalanceB})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
}
