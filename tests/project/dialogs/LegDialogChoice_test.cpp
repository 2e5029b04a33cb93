/*
 * Checks the static helpers that pick a leg dialog: the dialog kind for each terminal code, the
 * name and caption of the shared simple dialog, whether the time source is fixed, and the presets
 * of a new leg.
 */
#include "project/dialogs/LegDialogChoice.h"

#include "core/structure/TradeInstrument.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

struct KindCase {
    int code;
    LegDialogKind kind;
    const char* name;
};

// Code 9 matches no terminal and gets no dialog, like QuoteSpeed. Only the simple-dialog terminals
// have a leading name, and only CQG has a fixed time source.
TEST(LegDialogChoice, EachTerminalHasItsDialogAndQuoteSpeedNone) {
    const KindCase cases[] = {
        {TerminalQuik, LegDialogKind::Quik, ""},
        {TerminalMetaTrader, LegDialogKind::MetaTrader, ""},
        {TerminalSaxoTrader, LegDialogKind::SimpleLeading, "SaxoTrader"},
        {TerminalQuoteSpeed, LegDialogKind::None, ""},
        {TerminalIntegral, LegDialogKind::Integral, ""},
        {TerminalCqg, LegDialogKind::SimpleLeading, "CQG"},
        {TerminalRithmic, LegDialogKind::Rithmic, ""},
        {TerminalDxFeed, LegDialogKind::SimpleLeading, "dxFeed"},
        {TerminalLmax, LegDialogKind::SimpleLeading, "LMAX"},
        {9, LegDialogKind::None, ""},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LegDialogChoice::KindOf(c.code), c.kind);
        EXPECT_EQ(LegDialogChoice::LeadingName(c.code), c.name);
        EXPECT_EQ(LegDialogChoice::TimeSourceFixed(c.code), c.code == TerminalCqg);
    }
}

// Russian and an empty language both put the name after the text; English puts it before.
TEST(LegDialogChoice, TheSimpleCaptionPutsTheNameAfterInRussianAndBeforeOtherwise) {
    EXPECT_EQ(LegDialogChoice::LeadingCaption("Настройки инструмента", "CQG", "Russian"),
              "Настройки инструмента CQG");
    EXPECT_EQ(LegDialogChoice::LeadingCaption("instrument settings", "dxFeed", "English"),
              "dxFeed instrument settings");
    EXPECT_EQ(LegDialogChoice::LeadingCaption("Настройки инструмента", "LMAX", ""),
              "Настройки инструмента LMAX");
}

struct PresetCase {
    int code;
    int account;
    const char* bidItem;
    const char* askItem;
    int timeSource;
};

// Expected defaults come from a default TradeInstrument, so the test needs no copy of them. Only
// CQG changes the items and the time source, and only Rithmic, dxFeed and LMAX set an account.
TEST(LegDialogChoice, ANewLegHasUndefinedCodesItsSideAndTheTerminalsPresets) {
    const int defaultSource = TradeInstrument().DateTimeSource;
    const PresetCase cases[] = {
        {TerminalQuik, 0, "", "", defaultSource},    {TerminalMetaTrader, 0, "", "", defaultSource},
        {TerminalCqg, 0, "Bid", "Ask", 1},           {TerminalRithmic, 71, "", "", defaultSource},
        {TerminalDxFeed, 72, "", "", defaultSource}, {TerminalLmax, 73, "", "", defaultSource},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.code);
        auto leg = LegDialogChoice::NewLeg(c.code, -1);
        EXPECT_EQ(leg->Terminal, c.code);
        EXPECT_EQ(leg->ClassCode, "UNDEF");
        EXPECT_EQ(leg->SecCode, "UNDEF");
        EXPECT_EQ(leg->SpredSide, -1);
        EXPECT_EQ(leg->Account, c.account);
        EXPECT_EQ(leg->BidDDEItem, c.bidItem);
        EXPECT_EQ(leg->AskDDEItem, c.askItem);
        EXPECT_EQ(leg->DateTimeSource, c.timeSource);
        EXPECT_EQ(leg->MinSharesCountStep, TradeInstrument().MinSharesCountStep);
    }
}

} // namespace
