/*
 * Drives the settings dialog of each terminal's leg offscreen and checks how it moves a
 * TradeInstrument's fields into its boxes and back. LoadInstrument takes the localizator and fills
 * the boxes and the caption from the leg. SaveInstrument writes the boxes back into the leg.
 * Between these two calls the test types into the boxes or toggles the radio buttons and checks
 * what the boxes keep. The fixture's localizator has no language set, so the captions and lists
 * come out in the built-in Russian texts.
 */
#include "core/structure/TradeInstrument.h"
#include "project/forms/TInstrumentSettingsForm.h"
#include "project/forms/TIntegralInstrumentSettingsForm.h"
#include "project/forms/TMTInstrumentSettingsForm.h"
#include "project/forms/TRithmicInstrumentSettingsForm.h"
#include "project/forms/TSimpleLeadingInstrumentSettingsForm.h"
#include "project/localization/TLocalizator.h"

#include "support/ModalDialogDriver.h"
#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace kalvoris;
using kalvoris::test::Leave;
using kalvoris::test::TypeInto;

namespace {

class LegSettingsFormsTest : public ::testing::Test {
protected:
    // Every form needs the application object, so it is set up before each test.
    void SetUp() override { kalvoris::test::TestApplication(); }

    TLocalizator localizator; // no language: the built-in texts
};

TEST_F(LegSettingsFormsTest, QuikDialogShowsTheLegWithItsLotsRounded) {
    TradeInstrument leg;
    leg.ClassCode = "SPBFUT";
    leg.SecCode = "RIZ6";
    leg.LotSize = 10;
    leg.MinSharesCountStep = 2.5;
    leg.StepPriceMode = 1;
    leg.StepPrice = 12.5;
    leg.DeltaOpenPriceType = 0;
    leg.DeltaMarketPriceType = 1;
    leg.DateTimeSource = 0;
    TInstrumentSettingsForm form;
    form.LoadInstrument(localizator, leg);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Настройки инструмента Quik"));
    EXPECT_EQ(form.ClassCodeE->text(), "SPBFUT");
    EXPECT_EQ(form.SecCodeE->text(), "RIZ6");
    EXPECT_EQ(form.LotSizeCSE->value(), 10);
    // The leg's lot step of 2.5 shows as 3 in the whole-number spin box.
    EXPECT_EQ(form.MinSharesCountStepCSE->value(), 3);
    EXPECT_EQ(form.StepPriceE->text(), "12.5");
    // The time source list has two entries, and DateTimeSource 0 selects the terminal.
    EXPECT_EQ(form.TimeSourceCombo->count(), 2);
    EXPECT_EQ(form.TimeSourceCombo->currentText(), QString::fromUtf8("Терминал"));
    // StepPriceMode 1 checks the fixed-price button and enables its box. DeltaOpenPriceType 0
    // enables the constant open-price box, and DeltaMarketPriceType 1 enables the percent
    // market-price box.
    EXPECT_TRUE(form.StepPriceFixRB->isChecked());
    EXPECT_TRUE(form.StepPriceE->isEnabled());
    EXPECT_TRUE(form.OpenPriceDeltaConstE->isEnabled());
    EXPECT_FALSE(form.OpenPriceDeltaPercE->isEnabled());
    EXPECT_FALSE(form.MarketPriceDeltaConstE->isEnabled());
    EXPECT_TRUE(form.MarketPriceDeltaPercE->isEnabled());

    // Toggling the radio buttons switches the enabled boxes at once, before any save.
    form.StepPriceQuikRB->setChecked(true);
    form.OpenPriceDeltaPercRB->setChecked(true);
    EXPECT_FALSE(form.StepPriceE->isEnabled());
    EXPECT_FALSE(form.OpenPriceDeltaConstE->isEnabled());
    EXPECT_TRUE(form.OpenPriceDeltaPercE->isEnabled());

    form.SaveInstrument(leg);
    // A spin box that was never edited leaves the leg's fractional step as it was, so saving does
    // not round 2.5 to 3.
    EXPECT_EQ(leg.MinSharesCountStep, 2.5) << "the lots box was not touched";
    // The Quik button is saved as StepPriceMode 2, and the percent button as DeltaOpenPriceType 1.
    EXPECT_EQ(leg.StepPriceMode, 2);
    EXPECT_EQ(leg.DeltaOpenPriceType, 1);
}

TEST_F(LegSettingsFormsTest, RealBoxesClearWhatIsNoNumberAndShowZeroWhenLeftEmpty) {
    TradeInstrument leg;
    TInstrumentSettingsForm form;
    form.LoadInstrument(localizator, leg);
    form.show();
    // A comma is accepted as the decimal separator, and the save at the end reads this box as
    // 0.25.
    TypeInto(form.MinPriceStepE, "0,25");
    EXPECT_EQ(form.MinPriceStepE->text(), "0,25");
    // Text that is not a number is cleared as it is typed. Leaving the emptied box then puts 0
    // into it.
    TypeInto(form.WeightE, "abc");
    EXPECT_EQ(form.WeightE->text(), "");
    Leave(form.WeightE);
    EXPECT_EQ(form.WeightE->text(), "0");
    // A lone minus sign is cleared in these boxes, and an empty box saves as 0.
    TypeInto(form.StepPriceE, "-");
    EXPECT_EQ(form.StepPriceE->text(), "");
    form.SaveInstrument(leg);
    EXPECT_DOUBLE_EQ(leg.MinPriceStep, 0.25);
    EXPECT_EQ(leg.Weight, 0);
    EXPECT_EQ(leg.StepPrice, 0);
}

TEST_F(LegSettingsFormsTest, MetaTraderDialogRoundsLotsWhenLeftAndCarriesTheSignalFlag) {
    TradeInstrument leg;
    leg.Terminal = TerminalMetaTrader;
    leg.Account = 55;
    leg.SecCode = "EURUSD";
    TMTInstrumentSettingsForm form;
    // The third argument of LoadInstrument sets the signal checkbox. SaveInstrument hands the
    // checkbox back through its bool reference.
    form.LoadInstrument(localizator, leg, true);
    form.show();
    EXPECT_EQ(form.AccountE->text(), "55");
    EXPECT_TRUE(form.SignalInstrumentCB->isChecked());

    // The lot step is rounded to two decimals only when the box is left: 1.236 becomes 1.24.
    TypeInto(form.MinSharesCountStepE, "1.236");
    Leave(form.MinSharesCountStepE);
    EXPECT_EQ(form.MinSharesCountStepE->text(), "1.24");
    TypeInto(form.MinSharesCountStepE, "abc");
    EXPECT_EQ(form.MinSharesCountStepE->text(), "");
    Leave(form.MinSharesCountStepE);
    EXPECT_EQ(form.MinSharesCountStepE->text(), "0");
    // The account box takes only whole numbers that fit in 32 bits. "12x" and 5000000000 are both
    // cleared, and leaving the empty box gives 0.
    TypeInto(form.AccountE, "12x");
    EXPECT_EQ(form.AccountE->text(), "");
    TypeInto(form.AccountE, "5000000000");
    EXPECT_EQ(form.AccountE->text(), "");
    Leave(form.AccountE);
    EXPECT_EQ(form.AccountE->text(), "0");

    TypeInto(form.MinSharesCountStepE, "0.5");
    TypeInto(form.AccountE, "777");
    form.SignalInstrumentCB->setChecked(false);
    bool signal = true;
    form.SaveInstrument(leg, signal);
    EXPECT_FALSE(signal);
    EXPECT_EQ(leg.Account, 777);
    EXPECT_DOUBLE_EQ(leg.MinSharesCountStep, 0.5);
}

TEST_F(LegSettingsFormsTest, RithmicDialogSplitsTheCodeIntoExchangeAndSymbol) {
    TradeInstrument leg;
    leg.Terminal = TerminalRithmic;
    leg.SecCode = "UNDEF";
    TRithmicInstrumentSettingsForm form;
    form.LoadInstrument(localizator, leg);
    // A code without a dot falls back to the first exchange, CME, and the whole code goes into the
    // symbol box.
    EXPECT_EQ(form.StockCodeCB->currentText(), "CME");
    EXPECT_EQ(form.SecCodeE->text(), "UNDEF");
    form.SaveInstrument(leg);
    // Saving without an edit keeps the code as it was, even though loading showed "CME" beside it.
    EXPECT_EQ(leg.SecCode, "UNDEF") << "untouched";
    form.SecCodeE->setText("ESZ6");
    form.SaveInstrument(leg);
    // Once the symbol is edited, the save joins the exchange and the symbol with a dot.
    EXPECT_EQ(leg.SecCode, "CME.ESZ6");

    leg.SecCode = "NYMEX.CLZ6";
    TRithmicInstrumentSettingsForm again;
    // Loading splits a stored "NYMEX.CLZ6" at the dot into the exchange list and the symbol box.
    again.LoadInstrument(localizator, leg);
    EXPECT_EQ(again.StockCodeCB->currentText(), "NYMEX");
    EXPECT_EQ(again.SecCodeE->text(), "CLZ6");
    again.StockCodeCB->setCurrentText("EUREX");
    again.SaveInstrument(leg);
    EXPECT_EQ(leg.SecCode, "EUREX.CLZ6");
}

TEST_F(LegSettingsFormsTest, IntegralDialogSelectsNoPairForAnUnlistedCode) {
    TradeInstrument leg;
    leg.Terminal = TerminalIntegral;
    leg.SecCode = "UNDEF";
    TIntegralInstrumentSettingsForm form;
    form.LoadInstrument(localizator, leg);
    // Ten pairs are listed. "UNDEF" matches none of them, so nothing is selected, and a save with
    // no selection leaves the code as it was.
    EXPECT_EQ(form.SecCodeCB->count(), 10);
    EXPECT_EQ(form.SecCodeCB->currentIndex(), -1);
    form.SaveInstrument(leg);
    EXPECT_EQ(leg.SecCode, "UNDEF") << "untouched";
    form.SecCodeCB->setCurrentIndex(0);
    form.SaveInstrument(leg);
    EXPECT_EQ(leg.SecCode, "EUR/USD");
}

TEST_F(LegSettingsFormsTest, SimpleDialogCaptionCarriesTheTerminalNameInTheLanguagesOrder) {
    TempFolder dir;
    dir.Write("English.lng", "[SimpleLeadingInstrumentSettingsForm]\n"
                             "SimpleLeadingInstrumentSettingsForm_Caption=instrument settings\n"
                             "RS_TimeSource_Computer=Computer\n");
    // The localizator reads its language files from the temporary folder. The file written above
    // supplies the caption and the time source text.
    TLocalizator english(dir.Path());
    ASSERT_TRUE(english.SetLanguage("English"));
    TradeInstrument leg;
    leg.Terminal = TerminalDxFeed;
    leg.DateTimeSource = 1;
    TSimpleLeadingInstrumentSettingsForm form;
    form.LoadInstrument(english, leg);
    // AddTerminalName puts the terminal name into the caption in the order the named language
    // uses: before the text in English, after it in Russian.
    form.AddTerminalName("dxFeed", english.LanguageName());
    EXPECT_EQ(form.windowTitle(), "dxFeed instrument settings");
    EXPECT_EQ(form.TimeSourceCombo->currentText(), "Computer");

    TSimpleLeadingInstrumentSettingsForm russian;
    russian.LoadInstrument(localizator, leg);
    russian.AddTerminalName("CQG", "Russian");
    EXPECT_EQ(russian.windowTitle(), QString::fromUtf8("Настройки инструмента CQG"));
}

} // namespace
