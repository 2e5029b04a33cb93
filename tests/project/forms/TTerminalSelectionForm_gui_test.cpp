/*
 * Tests the terminal choice dialog: it lists four terminals with row 0 selected, and Result()
 * gives the chosen terminal only after OK and -1 after Close.
 */
#include "project/forms/TTerminalSelectionForm.h"

#include "core/structure/TradeInstrument.h"
#include "project/localization/TLocalizator.h"

#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

using namespace kalvoris;

namespace {

TEST(TTerminalSelectionForm, OffersTheFoundTerminalsWithTheFirstSelected) {
    kalvoris::test::TestApplication();
    TLocalizator localizator;
    TerminalAvailability available;
    available[TerminalIntegral] = true;
    TTerminalSelectionForm form(nullptr, localizator, available);
    // The list has four rows even though only Integral is marked available.
    ASSERT_EQ(form.TerminalList->count(), 4);
    EXPECT_EQ(form.TerminalList->item(2)->text(), "Integral");
    EXPECT_EQ(form.TerminalList->currentRow(), 0);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Выберите терминал"));

    form.TerminalList->setCurrentRow(2);
    // Selecting a row alone does not set the result; only OK does.
    EXPECT_EQ(form.Result(), -1); // not confirmed yet
    form.OkB->click();
    EXPECT_EQ(form.Result(), TerminalIntegral);
}

TEST(TTerminalSelectionForm, CloseGivesNoTerminal) {
    kalvoris::test::TestApplication();
    TLocalizator localizator;
    TTerminalSelectionForm form(nullptr, localizator, TerminalAvailability{});
    form.TerminalList->setCurrentRow(1);
    form.CloseB->click();
    EXPECT_EQ(form.Result(), -1);
}

} // namespace
