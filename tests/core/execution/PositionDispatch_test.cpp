/*
 * Table-driven check of PositionDispatch::CommandTarget: each case gives a command type, units and
 * two positions, and the target expected back, which is empty when a buy or sell carries no
 * positive units.
 */
#include "core/execution/PositionDispatch.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kalvoris;

namespace {

TEST(PositionDispatch, CommandTargetMovesTheBalanceTarget) {
    struct Case {
        const char* what;
        int type, units, balanced, unbalanced;
        // Expected buy and sell targets fit balanced plus or minus units plus unbalanced (3 + 2 +
        // 1 = 6, 3 - 5 + 1 = -1), held within plus or minus INT_MAX.
        std::optional<int> target;
    } cases[] = {
        {"buy from the balance target", SpreadBuy, 2, 3, 1, 6},
        {"sell through zero", SpreadSell, 5, 3, 1, -1},
        {"close whatever is held", SpreadClose, 0, 3, -1, 0},
        {"close ignores the units", SpreadClose, -4, 3, 0, 0},
        {"buy of no units", SpreadBuy, 0, 3, 1, std::nullopt},
        {"sell of fewer than none", SpreadSell, -2, 3, 1, std::nullopt},
        {"buy past the int range", SpreadBuy, INT_MAX, 3, 1, INT_MAX},
        {"sell past the int range", SpreadSell, INT_MAX, 3, 1, -INT_MAX + 4},
        {"sell from the bottom of the range", SpreadSell, INT_MAX, -INT_MAX, 0, -INT_MAX},
    };
    // The case's text is streamed so a failure names it.
    for (const Case& c : cases)
        EXPECT_EQ(PositionDispatch::CommandTarget(c.type, c.units, c.balanced, c.unbalanced),
                  c.target)
            << c.what;
}

} // namespace
