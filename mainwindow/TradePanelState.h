#pragma once

#include <string>

namespace kalvoris {

class TradingStructure;

// What the trading panel shows for the project's quantities, prices and busy state; the Qt
// panel only copies it into its controls.
struct TradePanelState {
    // The colour of a quantity box: green above 0, red below 0, the button face at 0.
    enum class Tone { ButtonFace, Positive, Negative };

    struct Input {
        int BalancedQuantity = 0;
        int UnbalancedQuantity = 0;
        int MaxQuantity = 1;
        int TradeQuantity = 1;
        double SpreadBid = 0;
        double SpreadOffer = 0;
        bool SignalBusy = false;
        // False when the order side could not be made: every button stays off.
        bool CanTrade = true;
    };

    std::string Balanced;
    std::string Unbalanced;
    Tone BalancedTone = Tone::ButtonFace;
    Tone UnbalancedTone = Tone::ButtonFace;
    // Empty while the price is missing.
    std::string Offer;
    std::string Bid;
    int TradeQuantity = 1;
    int MaxQuantity = 1;
    // False while a signal is being realised: the buttons keep their state.
    bool SetButtons = false;
    bool Long = false;
    bool Short = false;
    bool Close = false;
    bool Balance = false;

    static TradePanelState Of(const Input& input);
    // The input as the structure holds it now (its quantities and spread prices).
    static Input From(const TradingStructure& structure, bool signalBusy);
};

} // namespace kalvoris
