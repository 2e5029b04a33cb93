/*
 * Test doubles for the project wizards. RecordingWizardHost keeps the chart timer and script
 * values a wizard sets, so tests can read them back. WizardTestKit builds a temporary program
 * folder holding copies of the shipped templates, adds spread groups and four indicator prototypes
 * to the project objects, and gives the wizard a context whose OpenProject records each path
 * before opening it for real.
 */
#pragma once

#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TEMASerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TMeanPriceSerieFunction.h"
#include "core/services/ProjectHost.h"
#include "core/structure/SharedLocks.h"
#include "project/files/OpenProject.h"
#include "project/wizards/WizardContext.h"
#include "support/ProjectObjectsKit.h"
#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kalvoris::test {

class RecordingWizardHost : public ProjectHost {
public:
    int ChartTimerInterval() const override { return Interval; }
    void SetChartTimerInterval(int intervalMs) override { Interval = intervalMs; }
    bool ChartTimerEnabled() const override { return Enabled; }
    void SetChartTimerEnabled(bool enabled) override { Enabled = enabled; }
    void SetScriptText(const std::string& text) override { Script = text; }
    // The terminal calls do nothing, so a wizard can make them with no terminal attached.
    void DisconnectTerminalsButQuik() override {}
    void ResetQuikTables(std::uint8_t) override {}

    int Interval = 1000;
    bool Enabled = false;
    std::string Script;
};

// A program folder with the shipped Templates, the program-wide objects of a project and a
// wizard context whose OpenProject is the real one.
struct WizardTestKit {
    TempFolder Program;
    RecordingWizardHost Host;
    ProjectObjectsKit Kit;
    kalvoris::SharedLocks Locks;
    std::vector<std::string> Opened;
    // Built from Kit's members, so Kit must stay declared before Context.
    WizardContext Context{Kit.Services, Kit.Structure, Kit.Settings, Kit.GlobalVariables};

    WizardTestKit() {
        Kit.Services.BindHost(&Host);
        AddSpreadGroups(Kit.Series);
        Kit.Prototypes.Append(new TMeanPriceSerieFunction());
        Kit.Prototypes.Append(new TMASerieFunction());
        Kit.Prototypes.Append(new TEMASerieFunction());
        Kit.Prototypes.Append(new TBBandSerieFunction());
        namespace fs = std::filesystem;
        // The templates are copied one file at a time from the source tree into the program
        // folder, so a wizard never writes to the source copies.
        fs::create_directories(Program.File("Templates"));
        for (const auto& entry :
             fs::directory_iterator(std::string(KALVORIS_SOURCE_DIR) + "/project/templates"))
            fs::copy_file(entry.path(),
                          Program.File("Templates/" + entry.path().filename().string()));
        Context.ProgramFolder = Program.Path();
        // The path is recorded before the open, so Opened lists every attempt even when the open
        // fails; the project loads into Kit.Objects under Locks.
        Context.OpenProject = [this](const std::string& path) {
            Opened.push_back(path);
            return OpenProject(path, Kit.Objects, Locks);
        };
        // Only CQG is marked available.
        Context.TerminalAvailable[TerminalCqg] = true;
    }
};

} // namespace kalvoris::test
