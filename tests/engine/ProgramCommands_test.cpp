// The main window's commands over the engine, with a fake window whose questions and dialogs the
// tests answer.
#include "engine/ProgramCommands.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "script/ScriptThread.h"
#include "script/TCInterp.h"
#include "script/TVariantList.h"
#include "support/CommandsTestKit.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

using namespace kalvoris;
using kalvoris::test::CommandsProgram;

namespace {

// n points on the axis, every series of the set given value i + 100 at point i.
void AddPoints(TTimeSeriesSet& set, int n) {
    // The date is fixed and the time is 100000 + i, so three points end at 100002, which later
    // tests look for in saved files.
    for (int i = 0; i < n; ++i) {
        set.Dates.Push(20260105);
        set.Times.Push(100000 + i);
        for (TMultiTimeSerie* group : set.Groups)
            for (TTimeSerie* serie : group->Series)
                serie->Data.Push(100.0 + i);
    }
}

// Whether another thread could take the lock now.
bool FreeForOthers(CriticalSection& lock) {
    // Tried from a separate thread, because the test thread itself holds the locks that
    // BeginReconfiguration took. A successful try leaves the lock at once, so the probe changes
    // nothing; get() blocks until the answer is in.
    return std::async(std::launch::async,
                      [&lock] {
                          if (!lock.TryEnter())
                              return false;
                          lock.Leave();
                          return true;
                      })
        .get();
}

// Counts lines that start with prefix: rfind from position 0 can only match at the very start.
int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The recorded call for the information box shown after a change of the data set-up; the tests
// count it to check the box came exactly once.
const char kNotice[] = "ShowMessage Information RS_Real_Time_Conditions\nRS_Real_Time_Cond1\n"
                       "RS_Real_Time_Cond2";

class ProgramCommandsTest : public ::testing::Test {
protected:
    // Each test gets a started engine with SystemID 7, which the expected window titles carry.
    void SetUp() override {
        program.engine->Start();
        program.engine->Structure().SystemID = 7;
    }

    std::vector<std::string> Calls() const { return program.services.Calls(); }
    bool Asked(const std::string& key) const { return Count(Calls(), "AskYesNo " + key) > 0; }

    CommandsProgram program;
    // These references are taken from program, which is declared first and so is initialised
    // before them.
    ProgramCommands& commands = *program.commands;
    Engine& engine = *program.engine;
    test::FakeCommandWindow& window = program.window;
};

TEST_F(ProgramCommandsTest, TitleNamesTheSystemIdAndTheLegsOfEachSide) {
    struct Case {
        int systemId;
        std::vector<std::pair<const char*, int>> legs;
        const char* title;
    };
    const Case cases[] = {
        {7, {}, "Kalvoris 2.2 - ID:7"},
        {0, {}, "Kalvoris 2.2 - ID:0"},
        {7, {{"SBER", -1}, {"GAZP", 1}, {"LKOH", -1}}, "Kalvoris 2.2 - ID:7 - [SBER, LKOH - GAZP]"},
        {7, {{"GAZP", 1}, {"VTBR", 1}}, "Kalvoris 2.2 - ID:7 - [GAZP, VTBR]"},
        {-7, {{"SBER", -1}}, "Kalvoris 2.2 - ID:-7 - [SBER]"},
    };
    // A fresh program for each case, so legs added in one case cannot show up in the next title.
    // The titles list the short legs (side -1) in order, then " - " and the long legs; with one
    // side empty no dash appears.
    for (const Case& c : cases) {
        CommandsProgram fresh;
        fresh.engine->Structure().SystemID = c.systemId;
        for (const auto& [code, side] : c.legs)
            fresh.AddLeg(code, side, false);
        fresh.commands->UpdateTitle();
        EXPECT_EQ(fresh.window.title, c.title);
    }
}

TEST_F(ProgramCommandsTest, ReconfigurationPausesTheMarketDataAndRestoresEverythingAfter) {
    SharedLocks& locks = engine.Locks();
    window.timerEnabled = true;
    commands.StartScript();
    ASSERT_TRUE(commands.ScriptRunning());

    // true also takes the quotes lock. The result says whether the script was running and is
    // handed back to EndReconfiguration.
    const bool wasRunning = commands.BeginReconfiguration(true);
    EXPECT_TRUE(wasRunning);
    EXPECT_FALSE(commands.ScriptRunning());
    EXPECT_FALSE(window.timerEnabled);
    // During the reconfiguration both update threads are flagged as paused, and this thread holds
    // their locks.
    EXPECT_EQ(locks.DDETablesPaused, 1);
    EXPECT_EQ(locks.MTUpdatePaused, 1);
    EXPECT_FALSE(FreeForOthers(locks.DDETablesLock));
    EXPECT_FALSE(FreeForOthers(locks.MTUpdateLock));
    EXPECT_FALSE(FreeForOthers(locks.QuotesLock));

    commands.EndReconfiguration(true, wasRunning, true);
    EXPECT_EQ(locks.DDETablesPaused, 0);
    EXPECT_EQ(locks.MTUpdatePaused, 0);
    EXPECT_TRUE(FreeForOthers(locks.DDETablesLock));
    EXPECT_TRUE(FreeForOthers(locks.MTUpdateLock));
    EXPECT_TRUE(FreeForOthers(locks.QuotesLock));
    EXPECT_TRUE(commands.ScriptRunning());
    EXPECT_TRUE(window.timerEnabled);
    // Exactly one notice for this reconfiguration; the second one below adds none.
    EXPECT_EQ(Count(Calls(), kNotice), 1);
    const auto log = program.services.LogLines();
    // The script was stopped and run again, so its run line appears on both sides of the stop.
    EXPECT_EQ(log, (std::vector<std::string>{"RS_Script_Run", "RS_Stop_Script", "RS_Script_Run"}));

    // Without the quotes lock the quotes stay free; in on-new-data mode the timer stays off.
    engine.Settings().ChartUpdateMode = 0;
    const bool again = commands.BeginReconfiguration(false);
    EXPECT_TRUE(FreeForOthers(locks.QuotesLock));
    commands.EndReconfiguration(false, again, false);
    EXPECT_FALSE(window.timerEnabled);
    EXPECT_EQ(Count(Calls(), kNotice), 1);
}

// StopScript on a stopped script and StartScript on a running one still set the actions and log,
// so the log shows the doubled lines.
TEST_F(ProgramCommandsTest, ScriptStartAndStopSwapTheActionsAndLogEvenWhenNothingChanges) {
    commands.StopScript();
    EXPECT_TRUE(window.startAction);
    EXPECT_FALSE(window.stopAction);
    commands.StartScript();
    EXPECT_FALSE(window.startAction);
    EXPECT_TRUE(window.stopAction);
    EXPECT_TRUE(engine.Script()->Started());
    commands.StartScript();
    commands.StopScript();
    EXPECT_TRUE(engine.Script()->Suspended());
    EXPECT_EQ(program.services.LogLines(),
              (std::vector<std::string>{"RS_Stop_Script", "RS_Script_Run", "RS_Script_Run",
                                        "RS_Stop_Script"}));
}

TEST_F(ProgramCommandsTest, StopWaitsForAPassThatWaitsForTheMainThread) {
    // Every pass logs through a synchronised call to the main thread, which is busy stopping.
    commands.SetScriptText("var i;\r\nmain() {\r\n  i = 0;\r\n  while (i < 2000) {\r\n"
                           "    i = i + 1;\r\n  }\r\n  print(\"pass\");\r\n}");
    commands.StartScript();
    // Each round wakes a pass and stops at once. The pass's print needs the main thread, which is
    // busy inside StopScript, so the stop must finish while that call is still unserved, or the
    // test hangs.
    for (int round = 0; round < 20; ++round) {
        engine.Locks().ScriptEvent.Set();
        commands.StopScript();
        EXPECT_TRUE(engine.Script()->Suspended());
        commands.StartScript();
    }
    commands.StopScript();
    // Serves the print calls that passes queued during the rounds.
    program.dispatcher.ServePending();
}

// A script that never ends its pass: the stop command still stops it, logging only its own line,
// and the script runs again after the next start.
TEST_F(ProgramCommandsTest, StopEndsAPassThatNeverEnds) {
    commands.SetScriptText("main() {\r\n  print(\"looping\");\r\n  while (1) {\r\n  }\r\n}");
    commands.StartScript();
    engine.Locks().ScriptEvent.Set();
    // Queued print calls are served on each poll; without that, the "looping" line would never
    // reach the log.
    ASSERT_TRUE(kalvoris::test::WaitFor([&] {
        program.dispatcher.ServePending();
        return Count(program.services.LogLines(), "looping") == 1;
    }));
    commands.StopScript();
    EXPECT_TRUE(engine.Script()->Suspended());
    program.dispatcher.ServePending();
    // After the stop the loop adds no line: the log holds only the start, the pass's one print and
    // the stop's own line.
    EXPECT_EQ(program.services.LogLines(),
              (std::vector<std::string>{"RS_Script_Run", "looping", "RS_Stop_Script"}));

    // New text after the stop; the next start has to run it, which shows the interpreter has left
    // the stopped state.
    commands.SetScriptText("main() {\r\n  print(\"again\");\r\n}");
    commands.StartScript();
    engine.Locks().ScriptEvent.Set();
    ASSERT_TRUE(kalvoris::test::WaitFor([&] {
        program.dispatcher.ServePending();
        return Count(program.services.LogLines(), "again") == 1;
    }));
    commands.StopScript();
}

TEST_F(ProgramCommandsTest, StopFreesTheScriptLockOfAPassThatNeverEnds) {
    commands.SetScriptText("main() {\r\n  while (1 == 1) {\r\n  }\r\n}");
    commands.StartScript();
    engine.Locks().ScriptEvent.Set();
    // The pass holds the script lock while it runs.
    ASSERT_TRUE(test::WaitFor([&] { return !FreeForOthers(engine.Locks().ScriptLock); }));
    commands.StopScript();
    EXPECT_TRUE(engine.Script()->Suspended());
    // The stopped pass must have given the script lock back.
    EXPECT_TRUE(FreeForOthers(engine.Locks().ScriptLock));
    // The next start runs passes again.
    commands.SetScriptText("var n;\r\nmain() {\r\n  n = 1;\r\n}");
    commands.StartScript();
    // The start clears the stop request left behind by the previous stop.
    EXPECT_FALSE(engine.Interpreter().StopRequested());
}

TEST_F(ProgramCommandsTest, WindowsOfTheScriptStopItWhileTheyAreOpenAndRestartIt) {
    commands.StartScript();
    bool ranDuringEditor = true;
    // Records whether the script runs while the editor is open, then returns new text as if the
    // user had edited it.
    window.codeEditor = [&](std::string& text) {
        ranDuringEditor = commands.ScriptRunning();
        text = "main() {\r\n}";
    };
    commands.CodeEditor();
    EXPECT_FALSE(ranDuringEditor);
    EXPECT_TRUE(commands.ScriptRunning());
    EXPECT_EQ(commands.ScriptText(), "main() {\r\n}");
    EXPECT_TRUE(engine.Script()->HasScriptText);

    int testModeDuringTester = -1;
    // Records ScriptTestMode while the tester window is open: 1 there, and 0 again afterwards.
    window.tester = [&] { testModeDuringTester = engine.Locks().ScriptTestMode; };
    commands.TestScript();
    EXPECT_EQ(testModeDuringTester, 1);
    EXPECT_EQ(engine.Locks().ScriptTestMode, 0);
    EXPECT_TRUE(commands.ScriptRunning());

    commands.StopScript();
    // The script was stopped beforehand, and opening the global variables editor leaves it
    // stopped.
    commands.GlobalVariablesEditor();
    EXPECT_FALSE(commands.ScriptRunning());
    EXPECT_TRUE(window.Called("GlobalVariables"));
}

TEST_F(ProgramCommandsTest, LotSizeChangeCopiesTheLegWithoutDisconnectingOrAsking) {
    TradeInstrument* sber = program.AddLeg("SBER", -1, true);
    program.AddLeg("GAZP", 1, true);
    // Changes only the lot size, the open-price delta and the signal instrument. The test expects
    // these to be copied into the live leg object, with no question, no notice and no timer
    // change.
    window.instrumentSettings = [](TradingStructure& copy) {
        copy.ShortLegs.Items[0]->LotSize = 10;
        copy.ShortLegs.Items[0]->DeltaOpenPrice = 0.5;
        // Points at the copy's leg; afterwards the live structure must point at its own long leg,
        // not at the copy's.
        copy.SignalInstrument = copy.LongLegs.Items[0];
        return 1;
    };
    commands.InstrumentSettings();
    EXPECT_EQ(engine.Structure().ShortLegs.Items[0], sber) << "the leg itself stays";
    EXPECT_EQ(sber->LotSize, 10);
    EXPECT_EQ(sber->DeltaOpenPrice, 0.5);
    EXPECT_EQ(sber->Source, nullptr);
    EXPECT_EQ(engine.Structure().SignalInstrument, engine.Structure().LongLegs.Items[0]);
    EXPECT_EQ(Count(Calls(), "AskYesNo"), 0);
    EXPECT_EQ(Count(Calls(), kNotice), 0);
    EXPECT_FALSE(window.Called("Timer off"));
}

TEST_F(ProgramCommandsTest, CancelledInstrumentDialogChangesNothing) {
    TradeInstrument* sber = program.AddLeg("SBER", -1, true);
    // Returning 0 acts as a cancelled dialog, so the weight set in the copy is dropped.
    window.instrumentSettings = [](TradingStructure& copy) {
        copy.ShortLegs.Items[0]->Weight = 3;
        return 0;
    };
    commands.InstrumentSettings();
    EXPECT_EQ(sber->Weight, 1);
    EXPECT_EQ(Count(Calls(), "AskYesNo"), 0);
}

TEST_F(ProgramCommandsTest, WeightChangeReconfiguresWithItsQuestionsAndTheNotice) {
    program.AddLeg("SBER", -1, true);
    program.AddLeg("GAZP", 1, true);
    AddPoints(engine.Series(), 5);
    commands.StartScript();
    window.timerEnabled = true;
    // Unlike the lot size, a weight change leads to a full reconfiguration: the questions, the
    // notice and the timer switched off and back on.
    window.instrumentSettings = [](TradingStructure& copy) {
        copy.LongLegs.Items[0]->Weight = 2;
        return 1;
    };
    // Keep the data, recompute the spread.
    program.services.QueueAnswers({false, true});
    commands.InstrumentSettings();

    EXPECT_TRUE(Asked("RS_Clear_Data_Qst"));
    EXPECT_TRUE(Asked("RS_Recompute_Data_Qst"));
    EXPECT_EQ(Count(Calls(), kNotice), 1);
    EXPECT_TRUE(window.Called("Timer off"));
    EXPECT_TRUE(commands.ScriptRunning());
    ASSERT_EQ(engine.Structure().LongLegs.Count, 1);
    EXPECT_EQ(engine.Structure().LongLegs.Items[0]->Weight, 2);
    EXPECT_EQ(engine.Structure().LongLegs.Items[0]->Source, nullptr);
    // Answered no to clearing, so all 5 points stay and the spread is recomputed over them.
    EXPECT_EQ(engine.Series().Dates.Count, 5);
    // Short leg 100 + i minus twice the long leg 100 + i.
    EXPECT_DOUBLE_EQ(engine.Series().BidSerie()->ValueAt(4), -104.0);
    EXPECT_EQ(window.title, "Kalvoris 2.2 - ID:7 - [SBER - GAZP]");
}

TEST_F(ProgramCommandsTest, DeletingARecordingLegRemovesItsSeriesAndAfterAClearNoRecompute) {
    program.AddLeg("SBER", -1, true);
    program.AddLeg("GAZP", 1, true);
    program.AddLeg("LKOH", 1, true);
    AddPoints(engine.Series(), 3);
    const int groups = engine.Series().Groups.Count;
    // Removes LKOH from both the copy's long legs and its instrument list, so the command sees a
    // recording leg deleted.
    window.instrumentSettings = [](TradingStructure& copy) {
        TradeInstrument* lkoh = copy.LongLegs.Items[1];
        copy.LongLegs.DeleteRange(1, 1);
        copy.Instruments.DeleteRange(copy.IndexOfInstrument(lkoh), copy.IndexOfInstrument(lkoh));
        return 1;
    };
    // Yes to clearing the data; with no points left, the recompute question is never asked.
    program.services.QueueAnswers({true});
    commands.InstrumentSettings();
    // The deleted leg's series group goes with it.
    EXPECT_EQ(engine.Series().Groups.Count, groups - 1);
    EXPECT_EQ(engine.Series().FindSerie("LKOH"), nullptr);
    EXPECT_EQ(engine.Series().Dates.Count, 0);
    EXPECT_TRUE(Asked("RS_Clear_Data_Qst"));
    EXPECT_FALSE(Asked("RS_Recompute_Data_Qst"));
    EXPECT_EQ(window.title, "Kalvoris 2.2 - ID:7 - [SBER - GAZP]");
}

TEST_F(ProgramCommandsTest, TimeFrameChangeAnsweredNoKeepsThePointsAndShowsTheNotice) {
    AddPoints(engine.Series(), 4);
    engine.Series().TimeFrame = 1;
    // The dialog callback gets the time frame and the system id by reference; this one changes
    // only the time frame.
    window.commonSettings = [](int& timeFrame, int&) { timeFrame = 5; };
    // No to clearing: the 4 points stay, although their time frame changed.
    program.services.QueueAnswers({false});
    commands.CommonSettings();
    EXPECT_EQ(engine.Series().TimeFrame, 5);
    EXPECT_EQ(engine.Series().Dates.Count, 4);
    EXPECT_TRUE(Asked("RS_TF_Clear_Data_Qst"));
    EXPECT_EQ(Count(Calls(), kNotice), 1);
    // The market-data pause is lifted again once the command ends.
    EXPECT_EQ(engine.Locks().DDETablesPaused, 0);

    // Yes this time, so the points go and a second notice is shown.
    program.services.QueueAnswers({true});
    window.commonSettings = [](int& timeFrame, int&) { timeFrame = 15; };
    commands.CommonSettings();
    EXPECT_EQ(engine.Series().Dates.Count, 0);
    EXPECT_EQ(Count(Calls(), kNotice), 2);
}

// Every question and notice of a change of the data set-up comes while no shared lock is held:
// a box waits for its answer in an event loop, and neither the market data nor a close on a
// signal may wait with it.
TEST_F(ProgramCommandsTest, NoBoxOfAReconfigurationWaitsUnderASharedLock) {
    program.AddLeg("SBER", -1, true);
    program.AddLeg("GAZP", 1, true);
    AddPoints(engine.Series(), 3);
    engine.Series().TimeFrame = 1;
    commands.StartScript();
    // Files for the load and open steps: data is written by the save inside the load step, and
    // project is a minimal project file.
    const std::string data = program.Folder.File("saved.txt");
    const std::string project = program.Folder.File("other.ini");
    std::ofstream(project) << "[Common]\nSystemID=7\n";

    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> boxes;
    };
    // Each step runs one command and lists the boxes it has to show exactly once.
    const Step steps[] = {
        {"weight change, data kept and recomputed",
         [&] {
             window.instrumentSettings = [](TradingStructure& copy) {
                 copy.LongLegs.Items[0]->Weight = 2;
                 return 1;
             };
             program.services.QueueAnswers({false, true});
             commands.InstrumentSettings();
         },
         {"AskYesNo RS_Clear_Data_Qst", "AskYesNo RS_Recompute_Data_Qst", kNotice}},
        {"time frame change",
         [&] {
             window.commonSettings = [](int& timeFrame, int&) { timeFrame = 5; };
             program.services.QueueAnswers({true});
             commands.CommonSettings();
         },
         {"AskYesNo RS_TF_Clear_Data_Qst", kNotice}},
        {"system id change",
         [&] {
             window.commonSettings = [](int&, int& systemId) { systemId = 8; };
             commands.CommonSettings();
         },
         {"ShowMessage Information RS_ID_Change"}},
        {"clear data", [&] { commands.ClearData(); }, {kNotice}},
        {"load data",
         [&] {
             window.dialogAnswers = {data};
             commands.SaveData();
             window.dialogAnswers = {data};
             commands.LoadData();
         },
         {kNotice}},
        {"open project",
         [&] {
             window.dialogAnswers = {project};
             commands.LoadProject();
         },
         {kNotice}},
        {"new blank project", [&] { commands.NewProject(); }, {"AskYesNo RS_Project_Wizard_Qst"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Clears the recorded calls, so each step's box counts start from zero.
        program.services.ClearCalls();
        step.run();
        for (const std::string& box : step.boxes)
            EXPECT_EQ(Count(Calls(), box), 1) << box;
        // An empty list means no box of this step was shown while a shared lock was held.
        EXPECT_EQ(program.services.boxesUnderLock, std::vector<std::string>{});
        // Cleared so that a failure in one step is not reported again in every later step.
        program.services.boxesUnderLock.clear();
    }
}

TEST_F(ProgramCommandsTest, SystemIdChangeUpdatesTheTitleWithoutReconfiguring) {
    window.timerEnabled = true;
    window.commonSettings = [](int&, int& systemId) { systemId = 12; };
    commands.CommonSettings();
    EXPECT_EQ(engine.Structure().SystemID, 12);
    EXPECT_EQ(window.title, "Kalvoris 2.2 - ID:12");
    // Nothing was connected, so nothing is named to connect again.
    EXPECT_EQ(Count(Calls(), "ShowMessage Information RS_ID_Change"), 1);
    EXPECT_EQ(Count(Calls(), kNotice), 0);
    EXPECT_EQ(Count(Calls(), "AskYesNo"), 0);
    // No reconfiguration happens, so the timer is left as it was.
    EXPECT_TRUE(window.timerEnabled);
}

// Before another project takes its place, the open one is saved as the window's close saves it: a
// named one without a question, an unnamed one only when the user names it.
TEST(ProjectChange, TheOpenProjectIsSavedAsTheCloseSavesIt) {
    struct Case {
        const char* name;
        bool open;  // Open project, else New project
        bool named; // the open project has a name
        bool agree; // the answer to the close's question
    };
    const Case cases[] = {
        {"new, named", false, true, false},
        {"open, named", true, true, false},
        {"new, unnamed, saved", false, false, true},
        {"open, unnamed, saved", true, false, true},
        {"new, unnamed, declined", false, false, false},
        {"open, unnamed, declined", true, false, false},
    };
    // A fresh program for each case, so the files and queued answers of one case cannot leak into
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandsProgram program;
        program.engine->Start();
        Engine& engine = *program.engine;
        // SystemID 9 in this file shows whether Open project really took the new file.
        const std::string next = program.Folder.Write("next.ini", "[Common]\r\nSystemID=9\r\n");
        const std::string kept = program.Folder.File("kept.ini");
        program.AddLeg("SBER", -1, true);
        AddPoints(engine.Series(), 3);
        // Quotes recorded and a time frame changed since the last save.
        engine.Series().TimeFrame = 5;
        engine.Structure().SystemID = 7;
        engine.Settings().DataFileName = program.Folder.File("quotes.txt");
        // The file to open is chosen first, then the name of the project to save.
        if (c.open)
            program.window.dialogAnswers.push_back(next);
        if (c.named)
            engine.Settings().ProjectFileName = kept;
        else
            program.window.dialogAnswers.push_back(kept);
        // c.agree answers the close's save question when it is asked, which happens only for an
        // unnamed project; false follows for the next question.
        program.services.QueueAnswers({c.agree, false});
        if (c.open)
            program.commands->LoadProject();
        else
            program.commands->NewProject();

        EXPECT_EQ(Count(program.services.Calls(),
                        "AskYesNo RS_Save_Settings_Notification\nRS_Save_Settings_Qst"),
                  c.named ? 0 : 1);
        // Saved when the project had a name or the user agreed. For example, "new, unnamed,
        // declined" writes neither the project nor the quotes file.
        const bool saved = c.named || c.agree;
        EXPECT_EQ(std::filesystem::exists(kept), saved);
        EXPECT_EQ(std::filesystem::exists(program.Folder.File("quotes.txt")), saved);
        if (saved) {
            const std::string project = TempFolder::Read(kept);
            EXPECT_NE(project.find("SystemID=7"), std::string::npos);
            EXPECT_NE(project.find("TimeFrame=5"), std::string::npos);
            // 100002 is the time of the last of the three points, so the quotes file holds the
            // recorded data.
            EXPECT_NE(TempFolder::Read(program.Folder.File("quotes.txt")).find("100002"),
                      std::string::npos);
        }
        // Open project leaves the opened file as the project, while New project leaves none. The
        // id is 9 from the opened file, or the old 7 that a blank project keeps.
        EXPECT_EQ(engine.Settings().ProjectFileName, c.open ? next : "");
        EXPECT_EQ(engine.Structure().SystemID, c.open ? 9 : 7);
    }
}

TEST_F(ProgramCommandsTest, NewProjectAnsweredNoLeavesABlankProject) {
    program.AddLeg("SBER", -1, true);
    program.AddLeg("GAZP", 1, false);
    AddPoints(engine.Series(), 3);
    engine.Structure().MaxQuantity = 9;
    engine.Structure().TradeQuantity = 4;
    engine.Settings().ProjectFileName = program.Folder.File("old.ini");
    engine.Settings().DataFileName = program.Folder.File("data.txt");
    commands.SetScriptText("main() {\r\n}");
    engine.GlobalVariables().AddVariable("x", Variant::fromReal(1.0));
    commands.StartScript();

    // No to the wizard question gives a blank project.
    program.services.QueueAnswers({false});
    commands.NewProject();
    EXPECT_TRUE(Asked("RS_Project_Wizard_Qst"));
    EXPECT_FALSE(window.Called("ChooseWizard"));
    EXPECT_EQ(window.title, "Kalvoris 2.2 - ID:7");
    EXPECT_EQ(engine.Structure().Instruments.Count, 0);
    EXPECT_EQ(engine.Structure().ShortLegs.Count, 0);
    // The test expects a blank project to go back to MaxQuantity 2 and TradeQuantity 1.
    EXPECT_EQ(engine.Structure().MaxQuantity, 2);
    EXPECT_EQ(engine.Structure().TradeQuantity, 1);
    EXPECT_EQ(engine.Series().Groups.Count, 2) << "only the spread series stay";
    EXPECT_EQ(engine.Series().Dates.Count, 0);
    EXPECT_EQ(engine.ChartFunctions().Count, 0);
    EXPECT_EQ(engine.GlobalVariables().Count, 0);
    EXPECT_EQ(commands.ScriptText(), "");
    EXPECT_FALSE(commands.ScriptRunning()) << "the script stays stopped";
    EXPECT_EQ(engine.Settings().ProjectFileName, "");
    EXPECT_EQ(engine.Settings().DataFileName, "");
    EXPECT_EQ(Count(Calls(), kNotice), 0);
    EXPECT_GE(Count(Calls(), "UpdateTradePanel"), 1);

    // The first new project was saved as the close saves it, with its quotes.
    EXPECT_NE(TempFolder::Read(program.Folder.File("old.ini")).find("SystemID=7"),
              std::string::npos);
    // 100002 is the last point's time, so the quotes were saved before the data was cleared.
    EXPECT_NE(TempFolder::Read(program.Folder.File("data.txt")).find("100002"), std::string::npos);

    // A wizard chosen: it opens its project itself. The unnamed project is offered to be saved
    // first, and declined.
    program.services.QueueAnswers({false, true});
    // The wizard the fake window picks. The queued false declines saving the unnamed project and
    // the true accepts the wizard question.
    window.wizard = 1;
    commands.NewProject();
    EXPECT_TRUE(window.Called("Wizard 1"));

    // Without the wizards there is nothing to ask.
    window.wizardsAvailable = false;
    program.services.ClearCalls();
    // The question is not asked, so no answers are queued.
    commands.NewProject();
    EXPECT_FALSE(Asked("RS_Project_Wizard_Qst"));
}

class SaveProjectTest : public ProgramCommandsTest {
protected:
    // Puts the data and script files in "old" and makes the project dialog answer "new/p.ini", so
    // saving has files outside the project's folder.
    void SetUp() override {
        ProgramCommandsTest::SetUp();
        program.AddLeg("SBER", -1, true);
        AddPoints(engine.Series(), 3);
        std::filesystem::create_directories(program.Folder.File("old"));
        std::filesystem::create_directories(program.Folder.File("new"));
        engine.Settings().DataFileName = program.Folder.File("old/quotes.txt");
        engine.Settings().ScriptFileName = program.Folder.File("old/s.txt");
        commands.SetScriptText("main() {\r\n}");
        window.dialogAnswers = {program.Folder.File("new/p.ini")};
    }
};

TEST_F(SaveProjectTest, DataAndScriptElsewhereMoveBesideTheProject) {
    // No file of these names exists in "new", so both move without a question. The project, p.log
    // and Kalvoris.ini are written as well.
    commands.SaveProject();
    EXPECT_EQ(engine.Settings().ProjectFileName, program.Folder.File("new/p.ini"));
    EXPECT_EQ(engine.Settings().DataFileName, program.Folder.File("new/quotes.txt"));
    EXPECT_EQ(engine.Settings().ScriptFileName, program.Folder.File("new/s.txt"));
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("new/quotes.txt")));
    // The saved script ends with a CRLF that was added on writing.
    EXPECT_EQ(TempFolder::Read(program.Folder.File("new/s.txt")), "main() {\r\n}\r\n");
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("new/p.ini")));
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("new/p.log")));
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("Kalvoris.ini")));
    EXPECT_EQ(Count(Calls(), "AskYesNo"), 0);
}

TEST_F(SaveProjectTest, AnotherProjectsFilesAreWrittenOverOnlyWhenTheUserSaysSo) {
    const std::string otherQuotes = program.Folder.Write("new/quotes.txt", "other project\r\n");
    const std::string otherScript = program.Folder.Write("new/s.txt", "other script\r\n");
    // Keep the other data file, give the script file over.
    program.services.QueueAnswers({false, true});
    commands.SaveProject();
    // The data question names the existing file. Answered no, it is left untouched and the project
    // keeps pointing at the old data.
    EXPECT_EQ(Count(Calls(), "AskYesNo " + otherQuotes + "\nRS_File_Overwrite_Qst"), 1);
    EXPECT_EQ(TempFolder::Read(otherQuotes), "other project\r\n");
    EXPECT_EQ(engine.Settings().DataFileName, program.Folder.File("old/quotes.txt"));
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("old/quotes.txt")));
    // Answered yes for the script: the other file is overwritten with this script and becomes the
    // project's script file.
    EXPECT_EQ(engine.Settings().ScriptFileName, otherScript);
    EXPECT_EQ(TempFolder::Read(otherScript), "main() {\r\n}\r\n");
}

TEST_F(ProgramCommandsTest, SaveProjectAsksForMissingDataAndScriptNames) {
    // Two dialog answers, the project name and then the data file name; the script dialog is never
    // reached.
    window.dialogAnswers = {program.Folder.File("p.ini"), program.Folder.File("d.txt")};
    // Name the data, not the script.
    program.services.QueueAnswers({true, false});
    commands.SaveProject();
    // The project dialog proposes NewProject.ini in the folder, and the data dialog proposes
    // data.txt.
    EXPECT_TRUE(window.Called("Save INI files (*.ini)|*.ini " +
                              program.Folder.File("NewProject.ini") + " "));
    EXPECT_TRUE(
        window.Called("Save Text files (*.txt)|*.txt " + program.Folder.File("data.txt") + " "));
    EXPECT_EQ(engine.Settings().DataFileName, program.Folder.File("d.txt"));
    EXPECT_EQ(engine.Settings().ScriptFileName, "");
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("d.txt")));

    // A cancelled project dialog saves nothing.
    program.services.ClearCalls();
    // The dialog answers are used up, so the project dialog counts as cancelled and no question
    // follows.
    commands.SaveProject();
    EXPECT_EQ(Count(Calls(), "AskYesNo"), 0);
}

TEST_F(ProgramCommandsTest, AFailedDataLoadLeavesTheDataAsItWas) {
    program.AddLeg("SBER", -1, true);
    AddPoints(engine.Series(), 3);
    // The data row has one value for two columns, so this load has to fail.
    const std::string broken =
        program.Folder.Write("broken.txt", "<DATE>,<TIME>,<BID>,<OFFER>\r\n20260105,100000,1\r\n");
    window.dialogAnswers = {broken};
    commands.LoadData();
    // The failed load leaves the 3 earlier points in place.
    EXPECT_EQ(engine.Series().Dates.Count, 3);
    EXPECT_EQ(Count(Calls(), "ShowMessage Error"), 1);
    EXPECT_EQ(Count(Calls(), kNotice), 0);

    const std::string good = program.Folder.Write(
        "good.txt",
        "<DATE>,<TIME>,<BID>,<OFFER>\r\n20260105,100000,1,2\r\n20260105,100001,3,4\r\n");
    // Set beforehand so the test can see that a successful load resets it to -1.
    engine.Settings().LastRow = 12;
    window.dialogAnswers = {good};
    commands.LoadData();
    EXPECT_EQ(engine.Series().Dates.Count, 2);
    EXPECT_DOUBLE_EQ(engine.Series().OfferSerie()->ValueAt(1), 4);
    EXPECT_EQ(engine.Settings().LastRow, -1);
    EXPECT_EQ(engine.Settings().DataFileName, "") << "the project's data file stays";
    EXPECT_EQ(Count(Calls(), kNotice), 1);
}

TEST_F(ProgramCommandsTest, DataCommands) {
    AddPoints(engine.Series(), 3);
    // Cancelled dialogs change nothing.
    commands.LoadData();
    commands.SaveData();
    EXPECT_EQ(engine.Series().Dates.Count, 3);
    EXPECT_EQ(engine.Settings().DataFileName, "");

    window.dialogAnswers = {program.Folder.File("saved.txt")};
    // Saving makes the file the project's data file without showing a notice.
    commands.SaveData();
    EXPECT_EQ(engine.Settings().DataFileName, program.Folder.File("saved.txt"));
    EXPECT_NE(TempFolder::Read(program.Folder.File("saved.txt")).find("20260105,100002"),
              std::string::npos);
    EXPECT_EQ(Count(Calls(), kNotice), 0);

    // Clearing shows the notice once.
    commands.ClearData();
    EXPECT_EQ(engine.Series().Dates.Count, 0);
    EXPECT_EQ(Count(Calls(), kNotice), 1);
}

TEST_F(ProgramCommandsTest, HelpOpensTheGuideBesideTheProgramOrSaysItIsMissing) {
    // With no guide written beside the program, it is reported as missing.
    commands.OpenHelp();
    EXPECT_EQ(Count(Calls(), "ShowMessage Error RS_Help_File_Absence"), 1);
    const std::string guide = program.Folder.Write(ProgramCommands::HelpFileName, "<html/>");
    commands.OpenHelp();
    EXPECT_TRUE(window.Called("Open " + guide));
    // Still one error in total, so the second open reported none.
    EXPECT_EQ(Count(Calls(), "ShowMessage Error"), 1);

    window.documentOpens = false; // no viewer for the guide
    commands.OpenHelp();
    EXPECT_EQ(Count(Calls(), "ShowMessage Error RS_Help_Viewer_Absence\n" + guide), 1);
    // Exit closes the window.
    commands.Exit();
    EXPECT_TRUE(window.Called("Close"));
}

} // namespace
