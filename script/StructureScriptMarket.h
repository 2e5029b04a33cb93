#pragma once

#include "script/ScriptMarket.h"

#include <functional>

class TradingStructure;

// The script's view of the project's trading structure. The signal flag and the position
// dispatch belong to the order side and are handed in as calls.
class StructureScriptMarket : public ScriptMarket {
public:
    explicit StructureScriptMarket(TradingStructure& structure) : Structure(structure) {}

    TradingStructure& Structure;
    std::function<bool()> IsSignalBusy;
    std::function<void()> MarkSignalBusy;
    std::function<void(int target)> MoveSpreadPosition;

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
    // Without the order side bound, a command does nothing: the flag reads as busy.
    bool SignalBusy() override { return !IsSignalBusy || IsSignalBusy(); }
    void SetSignalBusy() override {
        if (MarkSignalBusy)
            MarkSignalBusy();
    }
    void SetSpreadPosition(int target) override {
        if (MoveSpreadPosition)
            MoveSpreadPosition(target);
    }
};
