/*
 * These tests cover how StructureScriptMarket addresses the legs of a TradingStructure, either by
 * side and position or by code and account. They also cover reading quotes and writing the maximum
 * quantity through it. Spread commands reach the order side only through a bound TradeCommand.
 */
#include "script/StructureScriptMarket.h"

#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kalvoris;

namespace {

// The leg is added to Instruments, whose order gives the index the market reports. It also goes to
// ShortLegs for a negative side and to LongLegs otherwise.
TradeInstrument* AddLeg(TradingStructure& s, const char* code, int account, int side) {
    auto* leg = new TradeInstrument();
    leg->SecCode = code;
    leg->Account = account;
    leg->SpredSide = side;
    s.Instruments.Push(leg);
    (side < 0 ? s.ShortLegs : s.LongLegs).Push(leg);
    return leg;
}

TEST(StructureScriptMarket, AddressesLegsAndReadsTheStructure) {
    TradingStructure s;
    AddLeg(s, "GAZP", 7, 1);
    TradeInstrument* sber = AddLeg(s, "SBER", 5, -1);
    sber->Bid = 250.5;
    sber->QuoteTime = 45296.5;
    StructureScriptMarket market(s);
    // SBER was added second and is the only short leg, so short position 0 is instrument 1. There
    // is just one long leg, so long position 1 is -1.
    EXPECT_EQ(market.GetLeg(-1, 0), 1);
    EXPECT_EQ(market.GetLeg(1, 0), 0);
    EXPECT_EQ(market.GetLeg(1, 1), -1);
    // A match needs both the code and the account.
    EXPECT_EQ(market.FindLeg("SBER", 5), 1);
    EXPECT_EQ(market.FindLeg("SBER", 6), -1);
    EXPECT_EQ(market.Quote(1).Bid, 250.5);
    EXPECT_EQ(market.Quote(1).QuoteTime, 45296.5);
    EXPECT_EQ(market.Quote(0).Bid, 0);
    market.SetMaxQuantity(9);
    EXPECT_EQ(s.MaxQuantity.load(), 9);
}

TEST(StructureScriptMarket, CommandsGoToTheOrderSideOnceBound) {
    TradingStructure s;
    StructureScriptMarket market(s);
    // Nothing is recorded, since the command is dropped before TradeCommand is bound.
    market.SpreadCommand(1, 3); // nothing bound: nothing happens
    std::vector<std::pair<int, int>> commands;
    market.TradeCommand = [&](int type, int units) { commands.emplace_back(type, units); };
    market.SpreadCommand(1, 3);
    market.SpreadCommand(0, 0);
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{1, 3}, {0, 0}}));
}

} // namespace
