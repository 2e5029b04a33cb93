/*
 * Checks the dialog that edits a spread's short (-1) and long (1) legs on a clone of the project,
 * so every change lands in the copy alone. The form gets two callbacks: one picks a terminal for a
 * new leg and one shows the leg dialog. The fixture answers both from queues and records what each
 * dialog was shown. The tests cover the lists, the buttons that follow each list's selection,
 * adding, editing, deleting, moving and reordering legs, and when a leg becomes the signal leg.
 */
#include "project/dialogs/ComplexInstrumentSettings.h"

#include "core/structure/TradingStructure.h"

#include <gtest/gtest.h>

#include <deque>

using namespace kalvoris;

namespace {

using Items = std::vector<std::string>;
using Buttons = ComplexInstrumentSettings::Buttons;

// A project with two short and two long legs, edited through a copy as the dialog's caller does;
// the terminal choice and the leg dialogs answer from scripts.
class ComplexInstrumentSettingsTest : public ::testing::Test {
protected:
    // Instruments holds SiZ6, RIZ6, EURUSD, CME.ESZ6 in that order. The signal leg is EURUSD, the
    // first long leg and a MetaTrader one. The form is loaded with the clone, never with the
    // project.
    void SetUp() override {
        AddProjectLeg("SiZ6", TerminalQuik, -1);
        AddProjectLeg("RIZ6", TerminalQuik, -1);
        AddProjectLeg("EURUSD", TerminalMetaTrader, 1);
        AddProjectLeg("CME.ESZ6", TerminalRithmic, 1);
        project.SignalInstrument = project.LongLegs[0];
        copy = project.Clone();
        form.LoadStructure(*copy, {100000, 235000});
    }

    // Each leg goes both into Instruments and into one side list, chosen by the sign of side. That
    // is why the moving and reordering tests can check that Instruments keeps its own order.
    void AddProjectLeg(const std::string& code, int terminal, int side) {
        auto* leg = new TradeInstrument;
        leg->SecCode = code;
        leg->Terminal = static_cast<uint8_t>(terminal);
        leg->SpredSide = side;
        project.Instruments.Append(leg);
        (side < 0 ? project.ShortLegs : project.LongLegs).Push(leg);
    }

    // What the next leg dialog does: edit the leg, set the signal flag, answer OK or not.
    struct DialogAnswer {
        bool ok = true;
        std::string code;
        int signal = -1; // -1: leave the flag
    };

    // An empty queue answers -1, which the form treats as a closed choice and opens no leg dialog.
    int ChooseTerminal() {
        ++terminalChoices;
        return terminals.empty() ? -1 : Pop(terminals);
    }

    // Records the leg's terminal and the incoming signal flag. An empty queue answers Cancel. An
    // empty code leaves SecCode as is, and a signal of -1 leaves the flag.
    bool ShowLegDialog(TradeInstrument& leg, bool& signal) {
        shown.push_back(leg.Terminal);
        signalShown.push_back(signal);
        DialogAnswer answer = answers.empty() ? DialogAnswer{false, "", -1} : Pop(answers);
        if (!answer.ok)
            return false;
        if (!answer.code.empty())
            leg.SecCode = answer.code;
        if (answer.signal >= 0)
            signal = answer.signal != 0;
        return true;
    }

    template <class T> static T Pop(std::deque<T>& queue) {
        T value = queue.front();
        queue.pop_front();
        return value;
    }

    TradingStructure project;
    std::unique_ptr<TradingStructure> copy;
    std::deque<int> terminals;
    std::deque<DialogAnswer> answers;
    std::vector<int> shown;
    std::vector<bool> signalShown;
    int terminalChoices = 0;
    // Both callbacks go through the fixture, so a test can fill the queues just before the action
    // that consumes them.
    ComplexInstrumentSettings form{
        [this] { return ChooseTerminal(); },
        [this](TradeInstrument& leg, bool& signal) { return ShowLegDialog(leg, signal); }};
};

TEST_F(ComplexInstrumentSettingsTest, ListsShowTheSidesInOrderWithNothingSelected) {
    EXPECT_EQ(form.Items(-1), (Items{"SiZ6", "RIZ6"}));
    EXPECT_EQ(form.Items(1), (Items{"EURUSD", "CME.ESZ6"}));
    EXPECT_EQ(form.Selected(-1), -1);
    EXPECT_EQ(form.Selected(1), -1);
    const Buttons b = form.UpdateButtons();
    EXPECT_FALSE(b.MoveRight || b.DeleteShort || b.EditShort || b.UpShort || b.DownShort);
    EXPECT_FALSE(b.MoveLeft || b.DeleteLong || b.EditLong || b.UpLong || b.DownLong);
}

struct ButtonCase {
    int side;
    int index;
    bool moveDeleteEdit;
    bool up;
    bool down;
};

// The short side gets a third leg here. Index 0 has no Up, the last index has no Down, and index 3
// is past the end, so nothing is enabled for it. On the long side with two legs, index 1 is the
// last. A selection never enables the other side's Edit.
TEST_F(ComplexInstrumentSettingsTest, ButtonsFollowTheSelectionOfTheirList) {
    AddProjectLeg("GZZ6", TerminalQuik, -1);
    copy = project.Clone();
    form.LoadStructure(*copy, {});
    const ButtonCase cases[] = {
        {-1, 0, true, false, true},   {-1, 1, true, true, true}, {-1, 2, true, true, false},
        {-1, 3, false, false, false}, {1, 0, true, false, true}, {1, 1, true, true, false},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.index));
        form.Select(-1, -1);
        form.Select(1, -1);
        form.Select(c.side, c.index);
        const Buttons b = form.UpdateButtons();
        const bool shortSide = c.side < 0;
        EXPECT_EQ(shortSide ? b.MoveRight : b.MoveLeft, c.moveDeleteEdit);
        EXPECT_EQ(shortSide ? b.DeleteShort : b.DeleteLong, c.moveDeleteEdit);
        EXPECT_EQ(shortSide ? b.EditShort : b.EditLong, c.moveDeleteEdit);
        EXPECT_EQ(shortSide ? b.UpShort : b.UpLong, c.up);
        EXPECT_EQ(shortSide ? b.DownShort : b.DownLong, c.down);
        EXPECT_FALSE(shortSide ? b.EditLong : b.EditShort);
    }
}

// The new CQG leg goes to the end of both Instruments (index 4) and ShortLegs. It takes the CQG
// presets and has no Source, having no project counterpart. Its signal flag is shown false.
TEST_F(ComplexInstrumentSettingsTest, AddingAShortCqgLegAppendsItWithItsPresets) {
    terminals = {TerminalCqg};
    answers = {{true, "", -1}};
    form.AddLeg(-1);
    ASSERT_EQ(copy->Instruments.Count, 5);
    EXPECT_EQ(form.Items(-1), (Items{"SiZ6", "RIZ6", "UNDEF"}));
    TradeInstrument* added = copy->ShortLegs[2];
    EXPECT_EQ(added, copy->Instruments[4]);
    EXPECT_EQ(added->Terminal, TerminalCqg);
    EXPECT_EQ(added->SpredSide, -1);
    EXPECT_EQ(added->BidDDEItem, "Bid");
    EXPECT_EQ(added->AskDDEItem, "Ask");
    EXPECT_EQ(added->DateTimeSource, 1);
    EXPECT_EQ(added->Source, nullptr);
    EXPECT_EQ(signalShown, std::vector<bool>{false});
    EXPECT_EQ(project.Instruments.Count, 4); // the project is untouched

    // The second answer's code replaces UNDEF, and a leg added to the long side gets SpredSide 1.
    terminals = {TerminalCqg};
    answers = {{true, "F.US.EPZ6", -1}};
    form.AddLeg(1);
    EXPECT_EQ(form.Items(1), (Items{"EURUSD", "CME.ESZ6", "F.US.EPZ6"}));
    EXPECT_EQ(copy->LongLegs[2]->SpredSide, 1);
}

// Three attempts all consult the terminal choice, but only the first reaches a dialog, which then
// cancels. The second finds the queue empty and the third picks QuoteSpeed, which has no dialog.
TEST_F(ComplexInstrumentSettingsTest, AddingAndClosingTheDialogOrTheChoiceAddsNothing) {
    terminals = {TerminalQuik};
    answers = {{false, "", -1}};
    form.AddLeg(1);
    form.AddLeg(1); // the terminal choice is closed: no dialog
    terminals = {TerminalQuoteSpeed};
    form.AddLeg(1); // no dialog serves QuoteSpeed
    EXPECT_EQ(terminalChoices, 3);
    EXPECT_EQ(shown, std::vector<int>{TerminalQuik});
    EXPECT_EQ(copy->Instruments.Count, 4);
    EXPECT_EQ(form.Items(1), (Items{"EURUSD", "CME.ESZ6"}));
}

// Ticking the flag in a new MetaTrader leg's dialog moves the signal from EURUSD to that leg.
TEST_F(ComplexInstrumentSettingsTest, AMetaTraderLegAddedWithTheFlagBecomesTheSignalLeg) {
    terminals = {TerminalMetaTrader};
    answers = {{true, "GBPUSD", 1}};
    form.AddLeg(1);
    EXPECT_EQ(copy->SignalInstrument, copy->LongLegs[2]);
}

// A Quik leg's flag is ignored both when added and when edited; the signal stays on EURUSD.
TEST_F(ComplexInstrumentSettingsTest, OtherKindsNeverBecomeTheSignalLeg) {
    terminals = {TerminalQuik};
    answers = {{true, "GZZ6", 1}};
    form.AddLeg(-1);
    EXPECT_EQ(copy->SignalInstrument, copy->LongLegs[0]);
    form.Select(-1, 0);
    answers = {{true, "", 1}};
    form.EditLeg(-1);
    EXPECT_EQ(copy->SignalInstrument, copy->LongLegs[0]);
}

// Cancel leaves the copy's leg as it was. OK changes it while Source still points at the project's
// leg, keeps the selection, and leaves the project's leg unchanged.
TEST_F(ComplexInstrumentSettingsTest, EditingChangesTheLegOnOkOnlyAndKeepsItsSource) {
    form.Select(-1, 1);
    answers = {{false, "XXX", -1}};
    form.EditLeg(-1);
    EXPECT_EQ(copy->ShortLegs[1]->SecCode, "RIZ6");

    answers = {{true, "RIH7", -1}};
    form.EditLeg(-1);
    EXPECT_EQ(copy->ShortLegs[1]->SecCode, "RIH7");
    EXPECT_EQ(copy->ShortLegs[1]->Source, project.ShortLegs[1]);
    EXPECT_EQ(form.Items(-1), (Items{"SiZ6", "RIH7"}));
    EXPECT_EQ(form.Selected(-1), 1);
    EXPECT_EQ(project.ShortLegs[1]->SecCode, "RIZ6");
}

// Editing the signal leg shows its flag true. Clearing the flag sets SignalInstrument to null and
// ticking it again restores it. Deleting the signal leg also clears it.
TEST_F(ComplexInstrumentSettingsTest, TheSignalFlagIsShownAndFollowsTheMetaTraderDialog) {
    form.Select(1, 0);
    answers = {{true, "", 0}};
    form.EditLeg(1);
    EXPECT_EQ(signalShown, std::vector<bool>{true});
    EXPECT_EQ(copy->SignalInstrument, nullptr); // unchecked on the signal leg

    answers = {{true, "", 1}};
    form.EditLeg(1);
    EXPECT_EQ(copy->SignalInstrument, copy->LongLegs[0]); // checked again

    form.Select(1, 0);
    form.DeleteLeg(1);
    EXPECT_EQ(copy->SignalInstrument, nullptr); // deleted
}

// After SiZ6 is deleted, RIZ6 moves up to Instruments index 0. The selection is cleared, which
// turns DeleteShort off, so a second DeleteLeg does nothing.
TEST_F(ComplexInstrumentSettingsTest, DeletingDestroysTheCopysLegOnly) {
    form.Select(-1, 0);
    form.DeleteLeg(-1);
    EXPECT_EQ(form.Items(-1), (Items{"RIZ6"}));
    EXPECT_EQ(copy->Instruments.Count, 3);
    EXPECT_EQ(copy->IndexOfInstrument(copy->ShortLegs[0]), 0);
    EXPECT_EQ(form.Selected(-1), -1);
    EXPECT_FALSE(form.UpdateButtons().DeleteShort);
    EXPECT_EQ(copy->SignalInstrument, copy->LongLegs[0]);
    EXPECT_EQ(project.Instruments.Count, 4);
    form.DeleteLeg(-1); // nothing selected: nothing happens
    EXPECT_EQ(copy->Instruments.Count, 3);
}

TEST_F(ComplexInstrumentSettingsTest, MovingAShortLegAppendsItToTheLongSide) {
    form.Select(-1, 0);
    form.MoveRight();
    EXPECT_EQ(form.Items(-1), (Items{"RIZ6"}));
    EXPECT_EQ(form.Items(1), (Items{"EURUSD", "CME.ESZ6", "SiZ6"}));
    EXPECT_EQ(copy->LongLegs[2]->SpredSide, 1);
    EXPECT_EQ(copy->Instruments[0], copy->LongLegs[2]); // Instruments keeps its order
    EXPECT_EQ(form.Selected(-1), -1);

    form.Select(1, 1);
    form.MoveLeft();
    EXPECT_EQ(form.Items(-1), (Items{"RIZ6", "CME.ESZ6"}));
    EXPECT_EQ(copy->ShortLegs[1]->SpredSide, -1);
    form.MoveLeft(); // nothing selected
    EXPECT_EQ(form.Items(1), (Items{"EURUSD", "SiZ6"}));
}

// The selection follows the moved item. Up on the first item and Down on the last change nothing,
// and Instruments keeps EURUSD at index 2 throughout.
TEST_F(ComplexInstrumentSettingsTest, ArrowsSwapWithinASideAndFollowTheItem) {
    form.Select(1, 1);
    form.Up(1);
    EXPECT_EQ(form.Items(1), (Items{"CME.ESZ6", "EURUSD"}));
    EXPECT_EQ(form.Selected(1), 0);
    form.Up(1); // already first
    EXPECT_EQ(form.Items(1), (Items{"CME.ESZ6", "EURUSD"}));
    form.Down(1);
    EXPECT_EQ(form.Items(1), (Items{"EURUSD", "CME.ESZ6"}));
    EXPECT_EQ(form.Selected(1), 1);
    form.Down(1); // already last
    EXPECT_EQ(form.Selected(1), 1);
    EXPECT_EQ(copy->Instruments[2]->SecCode, "EURUSD"); // Instruments keeps its order
}

// With the copy at 5 and the project at 9, Assign leaves the project at 9.
TEST_F(ComplexInstrumentSettingsTest, AnAssignedCopyNeverTakesTheIdCounterBack) {
    copy->TransID = 5;
    project.TransID = 9; // ids taken while the dialog was open
    project.Assign(*copy);
    EXPECT_EQ(project.TransID.load(), 9);
}

} // namespace
