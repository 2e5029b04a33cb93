// The pair-trading wizard's symbol list and relation against the simulated MetaTrader side,
// through Ostrix.
#include "project/wizards/PairTradingWizard.h"

#include "core/structure/TradingStructure.h"
#include "support/MetaTraderSideTest.h"
#include "support/WizardTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

class PairTradingWizardIpc : public test::MetaTraderSideTest {
protected:
    void SetUp() override {
        MetaTraderSideTest::SetUp();
        kit.Context.Ostrix = &ostrix;
        kit.Context.CommandTimeoutMs = 2000;
        kit.Kit.Structure.SystemID = System;
    }
    // The wizard's relation on a terminal: its "EMPTY" symbol has a subscriber.
    int Relations(int terminal) { return ostrix.GetSymbolSubscribersCount(terminal, "EMPTY"); }
    void Select(PairTradingWizard& wizard, const std::string& terminal) {
        wizard.TerminalDropDown();
        wizard.Terminals.push_back("99"); // a terminal that never answers
        for (size_t i = 0; i < wizard.Terminals.size(); ++i) {
            if (wizard.Terminals[i] == terminal)
                wizard.TerminalIndex = static_cast<int>(i);
        }
    }

    test::WizardTestKit kit;
};

TEST_F(PairTradingWizardIpc, FortyFiveSymbolsComeInBatchesInIndexOrder) {
    std::string symbols = "symbols=";
    for (int i = 0; i < 45; ++i)
        symbols += (i ? ",S" : "S") + std::to_string(i);
    Behave(symbols + "\n");
    PairTradingWizard wizard(kit.Context);
    Select(wizard, std::to_string(Key));
    ASSERT_EQ(wizard.Terminals[0], std::to_string(Key));
    const int before = kit.Kit.Structure.TransID;
    wizard.RefreshSymbolList();
    ASSERT_EQ(wizard.Symbols.size(), 45u);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(wizard.Symbols[i], "S" + std::to_string(i));
    // The count, then one command per symbol.
    EXPECT_EQ(kit.Kit.Structure.TransID - before, 46);
    EXPECT_TRUE(wizard.WizardRelationOpen());
    EXPECT_EQ(Relations(Key), 1);
    EXPECT_FALSE(wizard.NextEnabled);
    EXPECT_TRUE(wizard.RefreshEnabled);
    EXPECT_TRUE(wizard.TerminalEnabled);

    wizard.Close();
    EXPECT_EQ(Relations(Key), 0);
    EXPECT_FALSE(wizard.WizardRelationOpen());
}

TEST_F(PairTradingWizardIpc, AnotherTerminalMovesTheRelationFromTheOneItWasOpenedOn) {
    PairTradingWizard wizard(kit.Context);
    Select(wizard, std::to_string(Key));
    wizard.RefreshSymbolList();
    ASSERT_EQ(wizard.Symbols.size(), 4u); // the simulator's own symbols
    ASSERT_EQ(Relations(Key), 1);

    // Terminal 99 never answers: its relation is closed after the failed refresh too.
    kit.Context.CommandTimeoutMs = 300;
    Select(wizard, "99");
    wizard.RefreshSymbolList();
    EXPECT_EQ(Relations(Key), 0);
    EXPECT_EQ(Relations(99), 0);
    EXPECT_TRUE(wizard.Symbols.empty());
    EXPECT_FALSE(wizard.WizardRelationOpen());
    EXPECT_TRUE(wizard.RefreshEnabled);
}

TEST_F(PairTradingWizardIpc, ARefreshErrorClearsTheListAndClosesTheRelation) {
    Behave("fail.105=4\n");
    PairTradingWizard wizard(kit.Context);
    Select(wizard, std::to_string(Key));
    wizard.RefreshSymbolList();
    EXPECT_TRUE(wizard.Symbols.empty());
    EXPECT_FALSE(wizard.NextEnabled);
    EXPECT_FALSE(wizard.WizardRelationOpen());
    EXPECT_EQ(Relations(Key), 0);
    // No message: the list stays empty and the refresh can be tried again.
    EXPECT_TRUE(kit.Kit.Services.CallsStartingWith("ShowMessage").empty());
    Behave("");
    wizard.RefreshSymbolList();
    EXPECT_EQ(wizard.Symbols.size(), 4u);
    // Closing deletes the open relation once.
    wizard.Close();
    wizard.Close();
    EXPECT_EQ(Relations(Key), 0);
}

} // namespace
