// The wizards' own texts are the Russian language file's, character for character: a user sees
// the same message whether the language file is there or not.
#include "project/wizards/ArbitrageWizard.h"
#include "project/wizards/PairTradingWizard.h"

#include "platform/text/TIniFile.h"
#include "support/WizardTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

TEST(WizardTexts, BuiltInTextsAreTheRussianFilesTexts) {
    test::WizardTestKit kit;
    const ArbitrageWizard arbitrage(kit.Context);
    const PairTradingWizard pairTrading(kit.Context);
    const TIniFile russian(std::string(KALVORIS_SOURCE_DIR) + "/lng/Russian/Wizards.lng");
    ASSERT_FALSE(russian.LoadFailed());
    const struct {
        const char* section;
        const std::map<std::string, std::string>& texts;
    } wizards[] = {{"ProjectWizardForm", arbitrage.Texts},
                   {"PairTradingProjectWizardForm", pairTrading.Texts}};
    for (const auto& w : wizards) {
        EXPECT_FALSE(w.texts.empty()) << w.section;
        for (const auto& [key, text] : w.texts) {
            ASSERT_TRUE(russian.ValueExists(w.section, key)) << w.section << " " << key;
            EXPECT_EQ(russian.ReadString(w.section, key, ""), text) << w.section << " " << key;
        }
    }
}

} // namespace
