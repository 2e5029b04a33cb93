/*
 * Checks the list of terminals offered for a leg. Quik and Meta Trader come first in every case
 * shown, and each other terminal whose entry in a TerminalAvailability is true joins in one fixed
 * order. Result maps a list index back to its terminal code and gives -1 for an index outside the
 * list.
 */
#include "project/dialogs/TerminalSelection.h"

#include "core/structure/TradeInstrument.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

using Items = std::vector<std::string>;

// A default-constructed availability still offers CQG, so CQG appears without any bridge being
// found.
TEST(TerminalSelection, WithoutBridgesQuikMetaTraderAndCqgAreOffered) {
    TerminalSelection selection{TerminalAvailability{}};
    EXPECT_EQ(selection.Items(), (Items{"Quik", "Meta Trader", "CQG"}));
    EXPECT_EQ(selection.Result(0), TerminalQuik);
    EXPECT_EQ(selection.Result(2), TerminalCqg);
    EXPECT_EQ(selection.Result(3), -1);
    EXPECT_EQ(selection.Result(-1), -1);
}

TEST(TerminalSelection, EveryBridgeFoundIsOfferedInTheFixedOrder) {
    TerminalAvailability all;
    for (int code :
         {TerminalSaxoTrader, TerminalIntegral, TerminalRithmic, TerminalDxFeed, TerminalLmax})
        all[code] = true;
    TerminalSelection selection(all);
    EXPECT_EQ(selection.Items(), (Items{"Quik", "Meta Trader", "SaxoTrader", "Integral", "CQG",
                                        "LMAX", "Rithmic", "dxFeed"}));
    const int codes[] = {TerminalQuik, TerminalMetaTrader, TerminalSaxoTrader, TerminalIntegral,
                         TerminalCqg,  TerminalLmax,       TerminalRithmic,    TerminalDxFeed};
    // Eight entries: the two fixed terminals, CQG and the five bridges set above, each index
    // mapping to its code.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(selection.Result(i), codes[i]) << selection.Items()[static_cast<std::size_t>(i)];
}

// Setting CQG's entry false removes it although a default availability offers it, leaving Rithmic
// alone after the two fixed entries.
TEST(TerminalSelection, OnlyTheFoundBridgesAreAdded) {
    TerminalAvailability some;
    some[TerminalRithmic] = true;
    some[TerminalCqg] = false;
    EXPECT_EQ(TerminalSelection(some).Items(), (Items{"Quik", "Meta Trader", "Rithmic"}));
}

// CodeOf matches case and spacing exactly, so "quik" and "MetaTrader" give -1.
TEST(TerminalSelection, NamesAreComparedExactly) {
    EXPECT_EQ(TerminalSelection::CodeOf("QuoteSpeed"), TerminalQuoteSpeed);
    EXPECT_EQ(TerminalSelection::CodeOf("quik"), -1);
    EXPECT_EQ(TerminalSelection::CodeOf("MetaTrader"), -1);
}

} // namespace
