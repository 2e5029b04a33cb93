// The pair-trading wizard's project in the program: made from the terminal's history, it opens
// unnamed, so neither the close nor the save command writes into the wizard's Temp folder
// without asking where.
#include "engine/ProgramCommands.h"

#include "core/structure/ProjectSettings.h"
#include "project/files/OpenProject.h"
#include "project/files/ProjectObjects.h"
#include "project/wizards/PairTradingWizard.h"
#include "project/wizards/WizardContext.h"
#include "support/CommandsTestKit.h"
#include "support/FakeMTQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

using namespace kalvoris;
using kalvoris::test::CommandsProgram;

namespace {

namespace fs = std::filesystem;

class PairTradingProject : public ::testing::Test {
protected:
    void SetUp() override {
        // The program folder gets a copy of every file in the source tree's project templates
        // folder before any test runs.
        fs::create_directories(program.Folder.File("Templates"));
        for (const auto& entry :
             fs::directory_iterator(std::string(KALVORIS_SOURCE_DIR) + "/project/templates"))
            fs::copy_file(entry.path(),
                          program.Folder.File("Templates/" + entry.path().filename().string()));
        for (const char* name : {"AAA", "BBB"}) {
            auto& symbol = terminal.Symbols[name];
            // AAA gets base 10 and BBB base 30, and each history point i is base + sin(i * base /
            // 100); for AAA, i = 5 gives 10 + sin(0.5), so the two symbols move differently.
            const double base = name[0] == 'A' ? 10 : 30;
            symbol.History = test::FakeMTQueries::Minutes(
                20240102, 0, 120, [&](int i) { return base + std::sin(i * (base / 100)); });
            symbol.Market = {{15, 100}, {17, 0.01}, {16, 1}, {27, 3}};
        }
        // The window's wizard hook runs RunWizard whatever index it is given, so NewProject
        // reaches the wizard pages below.
        program.window.wizard = 1;
        program.window.wizardWindow = [this](int) { RunWizard(); };
    }

    // The wizard's pages as the user goes through them, to Finish.
    void RunWizard() {
        Engine& engine = *program.engine;
        WizardContext context(engine.Services(), engine.Structure(), engine.Settings(),
                              engine.GlobalVariables());
        context.ProgramFolder = program.Folder.Path();
        // The engine is captured by reference, so this lambda is only valid while the fixture's
        // program lives.
        context.OpenProject = [&engine](const std::string& path) {
            return OpenProject(path, engine.Project(), engine.Locks());
        };
        PairTradingWizard wizard(context);
        // Every query object the wizard asks for reads the fixture's fake terminal; the int
        // argument is ignored.
        wizard.MakeQueries = [this](int) {
            return std::make_unique<test::FakeMTQueries>(terminal);
        };
        wizard.Symbols = {"AAA", "BBB"};
        wizard.Checked = {false, false};
        // An ASSERT here only returns from RunWizard, leaving generated false; each test's
        // ASSERT_TRUE(generated) then stops it.
        ASSERT_TRUE(wizard.CheckSymbol(0, true));
        ASSERT_TRUE(wizard.CheckSymbol(1, true));
        // The pages are stepped in a fixed order; the end date is set on the second and the
        // strategy on the fourth, and the wizard must stand on page 7 before the last Next.
        wizard.Next();
        wizard.EndDate = 20240103;
        wizard.Next();
        wizard.Next();
        wizard.SelectedStrategy = PairTradingWizard::Bollinger;
        wizard.Next();
        wizard.Next();
        ASSERT_EQ(wizard.Page, 7);
        wizard.Next();
        generated = wizard.Finished;
    }

    // Maps each file name in Temp to its content, so comparing two maps shows any file added,
    // removed or changed.
    std::map<std::string, std::string> TempFiles() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(program.Folder.File("Temp")))
            files[entry.path().filename().string()] = TempFolder::Read(entry.path().string());
        return files;
    }

    CommandsProgram program;
    test::FakeMTQueries terminal;
    bool generated = false;
};

// The close's project question answered No, then Yes.
class PairTradingProjectClose : public PairTradingProject,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(PairTradingProjectClose, OpensUnnamedAndTheCloseAsksWhereToSaveIt) {
    // The parameter is the answer to the close's question whether to name the project: false
    // refuses, true goes on to the save dialog.
    const bool name = GetParam();
    // The unnamed project left is not saved; the wizard is used.
    program.services.QueueAnswers({false, true});
    program.commands->NewProject();
    ASSERT_TRUE(generated);
    const ProjectSettings& settings = program.engine->Settings();
    EXPECT_EQ(settings.ProjectFileName, "");
    EXPECT_EQ(settings.DataFileName, "data.txt");
    EXPECT_EQ(settings.ScriptFileName, "BBScript.txt");
    EXPECT_EQ(program.engine->Structure().Instruments.Count, 2);
    const auto temp = TempFiles();
    // The wizard's project is made of three files in Temp, which must stay as they are through the
    // close.
    ASSERT_EQ(temp.size(), 3u);

    const std::string chosen = program.Folder.File("mine/pair.ini");
    fs::create_directories(program.Folder.File("mine"));
    // The save dialog answers with the chosen path, and the next queued Yes or No is the naming
    // question.
    program.window.dialogAnswers = {chosen};
    program.services.QueueAnswers({name});
    program.commands->ShutDown();
    EXPECT_EQ(TempFiles(), temp) << "the wizard's Temp folder is left as it was";
    EXPECT_EQ(fs::exists(chosen), name);
    if (name) {
        // The save dialog is offered NewProject.ini in the program folder, not any name in Temp.
        EXPECT_TRUE(program.window.Called("Save INI files (*.ini)|*.ini " +
                                          program.Folder.File("NewProject.ini") + " "));
        // The bare names go beside the project without a question.
        const std::string data = TempFolder::Read(program.Folder.File("mine/data.txt"));
        const std::string& made = temp.at("data.txt");
        // Only the header line and the line count are compared, not the whole content.
        EXPECT_EQ(data.substr(0, data.find('\n')), made.substr(0, made.find('\n')));
        EXPECT_EQ(std::count(data.begin(), data.end(), '\n'),
                  std::count(made.begin(), made.end(), '\n'));
        EXPECT_FALSE(TempFolder::Read(program.Folder.File("mine/BBScript.txt")).empty());
        EXPECT_NE(TempFolder::Read(chosen).find("DataFileName=data.txt"), std::string::npos);
    }
}

// Each test of the close runs twice, once with No and once with Yes.
INSTANTIATE_TEST_SUITE_P(Answers, PairTradingProjectClose, ::testing::Values(false, true));

// The first save of the generated project asks where, as a new project's does.
TEST_F(PairTradingProject, TheFirstSaveAsksWhere) {
    // The unnamed project left is not saved; the wizard is used.
    program.services.QueueAnswers({false, true});
    program.commands->NewProject();
    ASSERT_TRUE(generated);
    const auto temp = TempFiles();
    program.commands->SaveProject(); // the dialog cancelled
    EXPECT_TRUE(program.window.Called("Save INI files (*.ini)|*.ini " +
                                      program.Folder.File("NewProject.ini") + " "));
    // The cancelled dialog leaves the project unnamed, and Temp unchanged.
    EXPECT_EQ(program.engine->Settings().ProjectFileName, "");
    EXPECT_EQ(TempFiles(), temp);
}

} // namespace
