#pragma once

#include <string>

namespace kalvoris {

class TMultiTimeSerie;

// The live trading structure as the script's built-ins see it: the spread's prices and
// quantities, its legs by address, and the buy, sell and close commands of the trading panel.
// The structure's binding implements the primitives; legs are numbered by the binding, -1 is
// no leg.
class ScriptMarket {
public:
    virtual ~ScriptMarket() = default;

    struct LegQuote {
        double Bid = 0; // 0 while the leg has no quote
        double Offer = 0;
        double QuoteTime = 0; // date-time
    };

    // The leg of that security code and account, short legs searched first.
    virtual int FindLeg(const std::string& secCode, int account) = 0;
    // side below 0: the short legs, else the long legs; index 0-based.
    virtual int GetLeg(int side, int index) = 0;
    // Read under the leg's own lock.
    virtual LegQuote Quote(int leg) = 0;
    // The leg's group of "Bid" and "Offer" series; null when it collects none.
    virtual TMultiTimeSerie* LegSeries(int leg) = 0;

    // Read atomically; the largest double when there is no spread price.
    virtual double SpreadBid() = 0;
    virtual double SpreadOffer() = 0;
    virtual int BalancedQuantity() = 0;
    virtual int UnbalancedQuantity() = 0;
    virtual int TradeQuantity() = 0;
    virtual int MaxQuantity() = 0;
    virtual void SetMaxQuantity(int quantity) = 0;

    // The trading panel's commands, on the main thread: +1 buy n units, -1 sell n units, 0
    // close; the order side decides what they move.
    virtual void SpreadCommand(int type, int units) = 0;
};

} // namespace kalvoris
