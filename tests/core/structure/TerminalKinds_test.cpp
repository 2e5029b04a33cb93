#include "core/structure/TerminalKinds.h"

#include "core/services/BuiltInTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace kalvoris;

namespace {

// What a row must hold for the layers that read it; a new row that misses one fails here
// rather than in a menu or a log.
TEST(TerminalKinds, EveryRowIsWhole) {
    std::set<std::string> names;
    std::set<std::string> stems;
    for (const TerminalKindInfo& kind : TerminalKinds) {
        SCOPED_TRACE(kind.Name);
        EXPECT_TRUE(names.insert(kind.Name).second) << "names tell the kinds apart";
        EXPECT_TRUE(stems.insert(kind.ActionStem).second) << "so do the window's actions";
        for (const char* key :
             {kind.FailureKey, kind.ConnectedKey, kind.LibraryErrorKey, kind.DisconnectedKey})
            EXPECT_FALSE(BuiltInTexts::Text(key).empty()) << key << " has no built-in text";
        if (kind.Offer == TerminalOffer::WithBridge) {
            EXPECT_NE(kind.BridgeFile, nullptr) << "offered once its bridge is found";
        }
        EXPECT_EQ(TerminalKindOf(kind.Code), &kind);
    }
    EXPECT_EQ(TerminalKindOf(-1), nullptr);
    EXPECT_EQ(TerminalKindOf(static_cast<int>(TerminalKindCount)), nullptr);
}

// The menu and the shut-down take every kind, and no order has two kinds on one rank (their
// places would then hang on the table's row order).
TEST(TerminalKinds, TheOrdersTakeTheirKindsOnceEach) {
    const std::pair<const char*, int TerminalKindInfo::*> orders[] = {
        {"disconnect", &TerminalKindInfo::DisconnectRank},
        {"menu", &TerminalKindInfo::MenuRank},
        {"choice", &TerminalKindInfo::ChoiceRank},
    };
    for (const auto& [order, rank] : orders) {
        SCOPED_TRACE(order);
        std::set<int> ranks;
        std::size_t ranked = 0;
        for (const TerminalKindInfo& kind : TerminalKinds) {
            if (kind.*rank < 0)
                continue;
            ++ranked;
            EXPECT_TRUE(ranks.insert(kind.*rank).second) << kind.Name << " shares its rank";
        }
        const std::vector<TerminalCode> codes = TerminalKindsBy(rank);
        EXPECT_EQ(codes.size(), ranked);
        EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end(), [rank](auto a, auto b) {
            return TerminalKinds[a].*rank < TerminalKinds[b].*rank;
        }));
    }
    EXPECT_EQ(TerminalKindsBy(&TerminalKindInfo::DisconnectRank).size(), TerminalKindCount);
    EXPECT_EQ(TerminalKindsBy(&TerminalKindInfo::MenuRank).size(), TerminalKindCount);
}

} // namespace
