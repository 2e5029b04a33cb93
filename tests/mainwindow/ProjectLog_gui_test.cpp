// The message log belongs to its project: the window reads a project's log file before it writes
// to it, through the start-up, an opened project, a new project and the wizards.
#include "MainFormFixture.h"
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"
#include "project/files/OpenProject.h"
#include "project/files/ProjectObjects.h"
#include "project/wizards/ArbitrageWizard.h"
#include "project/wizards/WizardContext.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = TempFolder::Read(path);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A log file of earlier runs: "01.01.2026 10:00:00: <tag> 1" and on.
std::vector<std::string> OldLines(const std::string& tag, int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back("01.01.2026 10:00:00: " + tag + " " + std::to_string(i));
    return lines;
}

std::string LogText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

bool StartsWith(const std::vector<std::string>& lines, const std::vector<std::string>& head) {
    return lines.size() >= head.size() && std::equal(head.begin(), head.end(), lines.begin());
}

bool AnyEndsWith(const std::vector<std::string>& lines, std::size_t from,
                 const std::string& suffix) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].size() >= suffix.size() &&
            lines[i].compare(lines[i].size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return false;
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

const char kCommon[] = "[Common]\r\nSystemID=42\r\n";
const char kLeg[] = "[TQBR_SBER]\r\nClassCode=TQBR\r\nSecCode=SBER\r\nSpredSide=-1\r\n";

class ProjectLog : public MainFormFixture {
protected:
    TMainForm& f() { return *form; }
    // A fresh program folder for the next case of a table.
    void ClearProgramFolder() {
        for (const auto& entry : std::filesystem::directory_iterator(program.Path()))
            std::filesystem::remove_all(entry.path());
    }
    // The project named as the last one, with a log of earlier runs.
    std::string LastProject(const std::string& text, int logLines = 28) {
        const std::string project = program.Write("p.ini", text);
        program.Write("p.log", LogText(OldLines("p", logLines)));
        program.Write("Kalvoris.ini", "[CurrentSettings]\r\nSettingsFile=p.ini\r\n");
        return project;
    }
    // Every file dialog and the start dialog answer path.
    void Answer(const std::string& path) {
        answered->fileDialog = [path](bool, const FileDialogRequest&) { return path; };
        answered->startDialog = [path](const std::vector<std::string>&, bool, int& choice) {
            choice = 2;
            return path;
        };
    }
    std::vector<std::string> Memo() const { return form->LogLines(); }
};

// Lines logged before the start-up reads the project's log follow its lines: the file is never
// replaced by them.
TEST_F(ProjectLog, EarlyLinesOfTheStartUpFollowTheLastProjectsLog) {
    struct Case {
        const char* name;
        std::string project;
        const char* languageFile; // bytes of English.lng, or null
        const char* lineEnd;      // how the early line ends
    };
    const Case cases[] = {
        {"time frame not offered", std::string(kCommon) + "TimeFrame=7\r\n", nullptr, " M7"},
        {"signal leg not MetaTrader", std::string(kCommon) + "SignalInstrument=0\r\n" + kLeg,
         nullptr, " SBER"},
        // Not UTF-8 and missing texts: read, never written back.
        {"language file kept", kCommon, "[MainForm]\r\nCaption=\xCA\r\n", "English.lng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearProgramFolder();
        LastProject(c.project);
        if (c.languageFile)
            program.Write("English.lng", c.languageFile);
        Create("English");
        const std::vector<std::string> file = FileLines(program.File("p.log"));
        EXPECT_TRUE(StartsWith(file, OldLines("p", 28)));
        EXPECT_TRUE(AnyEndsWith(file, 28, c.lineEnd));
        EXPECT_EQ(Memo(), file);
        form.reset();
    }
}

// The last project cannot be read: the program goes on unnamed, and the line that says so never
// reaches that project's log.
TEST_F(ProjectLog, AnUnreadLastProjectKeepsItsLog) {
    const std::string project = LastProject(kLeg);
    Create();
    EXPECT_TRUE(f().engine().Settings().ProjectFileName.empty());
    EXPECT_EQ(FileLines(program.File("p.log")), OldLines("p", 28));
    EXPECT_TRUE(AnyEndsWith(Memo(), 0, project));
}

// Opening a project shows its own log and goes on with it; the script's stop, logged only because
// the script ran, follows the opened project's lines. The project left keeps its log.
TEST_F(ProjectLog, AnOpenedProjectShowsItsOwnLogAndGoesOnWithIt) {
    for (const bool scriptRuns : {false, true}) {
        SCOPED_TRACE(scriptRuns ? "script running" : "script stopped");
        ClearProgramFolder();
        LastProject(kCommon);
        const std::string other = program.Write("q.ini", std::string(kCommon) + kLeg);
        program.Write("q.log", LogText(OldLines("q", 70)));
        Create();
        if (scriptRuns)
            f().Commands().Program().StartScript();
        Answer(other);
        f().Commands().Program().LoadProject();
        ASSERT_EQ(f().engine().Settings().ProjectFileName, other);

        const std::vector<std::string> file = FileLines(program.File("q.log"));
        EXPECT_TRUE(StartsWith(file, OldLines("q", 70)));
        EXPECT_EQ(Memo(), file);
        EXPECT_FALSE(AnyContains(file, ": p "));
        EXPECT_EQ(file.size() > 70, scriptRuns);
        EXPECT_TRUE(StartsWith(FileLines(program.File("p.log")), OldLines("p", 28)));

        f().AddLogLine("next");
        EXPECT_TRUE(AnyEndsWith(FileLines(program.File("q.log")), 70, ": next"));
        form.reset();
    }
}

// A new project starts with an empty log; the project left keeps its lines, and a save under a
// name whose log exists reads that log first.
TEST_F(ProjectLog, ANewProjectStartsAnEmptyLogAndLeavesTheOldOneAsItWas) {
    LastProject(kCommon);
    Create();
    f().AddLogLine("last of p");
    f().Commands().Program().NewProject();
    EXPECT_TRUE(f().engine().Settings().ProjectFileName.empty());
    EXPECT_FALSE(AnyContains(Memo(), ": p "));
    EXPECT_FALSE(AnyContains(Memo(), "last of p"));
    const std::vector<std::string> left = FileLines(program.File("p.log"));
    EXPECT_TRUE(StartsWith(left, OldLines("p", 28)));
    EXPECT_TRUE(AnyEndsWith(left, 28, ": last of p"));

    f().AddLogLine("first of n");
    EXPECT_EQ(FileLines(program.File("p.log")), left);
    program.Write("n.log", LogText(OldLines("n", 5)));
    Answer(program.File("n.ini"));
    f().Commands().Program().SaveProject();
    const std::vector<std::string> saved = FileLines(program.File("n.log"));
    EXPECT_TRUE(StartsWith(saved, OldLines("n", 5)));
    EXPECT_TRUE(AnyEndsWith(saved, 5, ": first of n"));
    EXPECT_EQ(Memo(), saved);
}

// Both wizards, from the menu and at the start-up: the wizard's project is unnamed, so its lines
// are shown and written nowhere; the last project's log and the template's folder stay as they
// were.
TEST_F(ProjectLog, AWizardsProjectWritesNoOtherProjectsLog) {
    for (const bool atStartUp : {false, true}) {
        for (const int kind : {0, 1}) {
            SCOPED_TRACE(std::string(atStartUp ? "start-up" : "menu") + ", wizard " +
                         std::to_string(kind));
            ClearProgramFolder();
            LastProject(kCommon);
            std::filesystem::create_directories(program.File("Templates"));
            std::filesystem::create_directories(program.File("Temp"));
            // The time frame is not offered: opening the template logs a line.
            program.Write("Templates/Jessamy3.ini", std::string(kCommon) + "TimeFrame=7\r\n");
            program.Write("Temp/Pair.ini", std::string(kCommon) + "TimeFrame=7\r\n");
            if (atStartUp)
                program.Write("Kalvoris.ini", "[CurrentSettings]\r\nSettingsFile=p.ini\r\n"
                                              "[LastProjects]\r\nPath_0=p.ini\r\n");
            Build();
            answered->startDialog = [](const std::vector<std::string>&, bool, int& choice) {
                choice = 1;
                return std::string();
            };
            answered->chooseWizard = [kind] { return kind; };
            answered->wizard = [this](int chosen) {
                Engine& engine = f().engine();
                WizardContext context(engine.Services(), engine.Structure(), engine.Settings(),
                                      engine.GlobalVariables());
                context.ProgramFolder = program.Path();
                context.OpenProject = [&engine](const std::string& path) {
                    return OpenProject(path, engine.Project(), engine.Locks());
                };
                if (chosen == 0) {
                    ArbitrageWizard wizard(context);
                    wizard.Checked = ArbitrageWizard::MetaTrader;
                    ASSERT_TRUE(wizard.GenerateProject());
                } else {
                    // As the pair-trading wizard ends: its project in Temp, left unnamed.
                    ASSERT_TRUE(context.OpenProject(program.File("Temp/Pair.ini")));
                    engine.Settings().ProjectFileName.clear();
                }
            };
            answers = {true};
            f().FormCreate();
            if (!atStartUp) {
                f().AddLogLine("last of p");
                answers = {true};
                f().Commands().Program().NewProject();
            }
            EXPECT_TRUE(f().engine().Settings().ProjectFileName.empty());
            EXPECT_TRUE(AnyEndsWith(Memo(), 0, " M7"));
            EXPECT_FALSE(AnyContains(Memo(), ": p "));
            EXPECT_FALSE(AnyContains(Memo(), "last of p"));
            const std::vector<std::string> left = FileLines(program.File("p.log"));
            EXPECT_TRUE(StartsWith(left, OldLines("p", 28)));
            EXPECT_FALSE(AnyEndsWith(left, 0, " M7"));
            EXPECT_FALSE(std::filesystem::exists(program.File("Templates/Jessamy3.log")));
            EXPECT_FALSE(std::filesystem::exists(program.File("Temp/Pair.log")));
            form.reset();
        }
    }
}

} // namespace

namespace {

bool AtEnd(const QPlainTextEdit* memo) {
    const QScrollBar* bar = memo->verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

// Lines that come while the trading page is up, and a log loaded while the pane is hidden: the
// pane shows its newest line once it is shown.
TEST_F(ProjectLog, TheMessagesPaneShowsItsNewestLineWhenItIsShown) {
    LastProject(kCommon, 80);
    TMainForm& form = Create();
    form.PageControl->setCurrentIndex(0);
    form.show();
    for (int i = 0; i < 40; ++i)
        form.AddLogLine("while trading " + std::to_string(i));
    form.PageControl->setCurrentIndex(1);
    EXPECT_TRUE(ServeUntil([&] { return AtEnd(form.LogMemo); }));

    form.PageControl->setCurrentIndex(0);
    form.SetLogLines(OldLines("reloaded", 90));
    form.LogMemo->verticalScrollBar()->setValue(0);
    form.PageControl->setCurrentIndex(1);
    EXPECT_TRUE(ServeUntil([&] { return AtEnd(form.LogMemo); }));
}

} // namespace
