/*
 * Turns the trading structure's numbers into what the trading panel shows: quantity texts with a
 * colour tone, price texts, and which of the four trade buttons are on. From copies the
 * structure's fields into an Input and leaves CanTrade at true; Of makes every decision. The
 * buttons are touched only when no signal is busy, and they are switched on only when trading is
 * possible and both spread prices are present.
 */
#include "mainwindow/TradePanelState.h"

#include "core/base/NumberText.h"
#include "core/structure/TradingStructure.h"

#include <cfloat>

namespace kalvoris {

namespace {

TradePanelState::Tone ToneOf(int quantity) {
    if (quantity > 0)
        return TradePanelState::Tone::Positive;
    if (quantity < 0)
        return TradePanelState::Tone::Negative;
    return TradePanelState::Tone::ButtonFace;
}

std::string PriceText(double price) {
    // DBL_MAX marks a missing price and gives an empty text.
    return price == DBL_MAX ? std::string() : FloatToStrFDot(price, ffFixed, 15, 5);
}

} // namespace

TradePanelState TradePanelState::Of(const Input& input) {
    TradePanelState state;
    state.Balanced = std::to_string(input.BalancedQuantity);
    state.Unbalanced = std::to_string(input.UnbalancedQuantity);
    state.BalancedTone = ToneOf(input.BalancedQuantity);
    state.UnbalancedTone = ToneOf(input.UnbalancedQuantity);
    state.Offer = PriceText(input.SpreadOffer);
    state.Bid = PriceText(input.SpreadBid);
    state.TradeQuantity = input.TradeQuantity;
    state.MaxQuantity = input.MaxQuantity;
    // Returns before SetButtons is set, so the button flags stay false and the panel ignores them.
    if (input.SignalBusy)
        return state;
    state.SetButtons = true;
    // SetButtons is already true here, so this return turns every button off.
    if (!input.CanTrade || input.SpreadOffer == DBL_MAX || input.SpreadBid == DBL_MAX)
        return state;
    // Wide enough for any pair of int quantities.
    const long long position =
        static_cast<long long>(input.BalancedQuantity) + input.UnbalancedQuantity;
    // The net position is compared with the limit on both sides. For example, MaxQuantity 3 with
    // balanced 2 and unbalanced 1 gives a position of 3, so Long is off while Short and Close are
    // on.
    state.Long = position < input.MaxQuantity;
    state.Short = position > -static_cast<long long>(input.MaxQuantity);
    state.Close = position != 0;
    state.Balance = true;
    return state;
}

TradePanelState::Input TradePanelState::From(const TradingStructure& structure, bool signalBusy) {
    Input input;
    input.BalancedQuantity = structure.BalancedQuantity;
    input.UnbalancedQuantity = structure.UnbalancedQuantity;
    input.MaxQuantity = structure.MaxQuantity;
    input.TradeQuantity = structure.TradeQuantity;
    input.SpreadBid = structure.SpreadBid;
    input.SpreadOffer = structure.SpreadOffer;
    input.SignalBusy = signalBusy;
    return input;
}

} // namespace kalvoris
