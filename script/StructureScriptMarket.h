#pragma once

#include "script/ScriptMarket.h"

#include <functional>

namespace kalvoris {

class TradingStructure;

// The script's view of the project's trading structure. The trade commands belong to the order
// side and are handed in as a call.
class StructureScriptMarket : public ScriptMarket {
public:
    explicit StructureScriptMarket(TradingStructure& structure) : Structure(structure) {}

    TradingStructure& Structure;
    std::function<void(int type, int units)> TradeCommand;

    int FindLeg(const std::string& secCode, int account) override;
    int GetLeg(int side, int index) override;
    LegQuote Quote(int leg) override;
    TMultiTimeSerie* LegSeries(int leg) override;
    double SpreadBid() override;
    double SpreadOffer() override;
    int BalancedQuantity() override;
    int UnbalancedQuantity() override;
    int TradeQuantity() override;
    int MaxQuantity() override;
    void SetMaxQuantity(int quantity) override;
    // Without the order side bound, a command does nothing.
    void SpreadCommand(int type, int units) override {
        if (TradeCommand)
            TradeCommand(type, units);
    }
};

} // namespace kalvoris
