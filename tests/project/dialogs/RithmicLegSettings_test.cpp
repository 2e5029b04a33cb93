/*
 * Checks how the Rithmic leg form handles the instrument code. Loading splits a stored code at its
 * first dot into exchange and symbol, and uses CME where there is no dot. Saving writes the stored
 * code back unchanged while the symbol is unedited, joins exchange, dot and symbol once it is
 * edited, and stores 0 lots.
 */
#include "project/dialogs/RithmicLegSettings.h"

#include "core/structure/TradeInstrument.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// A stored SecCode, followed by the exchange and the symbol the form should load from it.
struct CodeCase {
    const char* stored;
    const char* exchange;
    const char* symbol;
};

TEST(RithmicLegSettings, TheCodeSplitsAtItsFirstDotAndJoinsBackOnceEdited) {
    const CodeCase cases[] = {
        {"UNDEF", "CME", "UNDEF"},
        {"NYMEX.CLZ6", "NYMEX", "CLZ6"},
        {"CBOT.ZB.Z6", "CBOT", "ZB.Z6"},
        {"", "CME", ""},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.stored);
        TradeInstrument leg;
        leg.SecCode = c.stored;
        leg.MinSharesCountStep = 3;
        RithmicLegSettings form;
        form.LoadInstrument(leg);
        EXPECT_EQ(form.Exchange, c.exchange);
        EXPECT_EQ(form.SecCode, c.symbol);
        form.SaveInstrument(leg);
        EXPECT_EQ(leg.SecCode, c.stored) << "untouched, also without an exchange";
        EXPECT_EQ(leg.MinSharesCountStep, 0); // a leading leg is never traded
        form.SecCode += "X";
        form.SaveInstrument(leg);
        // After the edit even a code without a dot gets the default exchange: "UNDEF" is saved as
        // "CME.UNDEFX", and "" as "CME.X".
        EXPECT_EQ(leg.SecCode, std::string(c.exchange) + "." + c.symbol + "X");
    }
}

} // namespace
