#pragma once

#include "core/services/PlainMainWindowServices.h"
#include "core/structure/TradingStructure.h"
#include "engine/CommandWindow.h"
#include "engine/Engine.h"
#include "engine/ProgramCommands.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvoris::test {

// The window of the program's commands as a test sees it: every call is recorded as a line, file
// dialogs take their answers from a queue (empty: cancelled), and the modal windows run what the
// test gives them.
class FakeCommandWindow : public CommandWindow {
public:
    bool ChartTimerEnabled() const override { return timerEnabled; }
    void SetChartTimerEnabled(bool enabled) override {
        timerEnabled = enabled;
        Record(enabled ? "Timer on" : "Timer off");
    }
    int ChartTimerInterval() const override { return timerInterval; }
    void SetChartTimerInterval(int intervalMs) override { timerInterval = intervalMs; }

    std::string OpenFileDialog(const FileDialogRequest& request) override {
        return Dialog("Open", request);
    }
    std::string SaveFileDialog(const FileDialogRequest& request) override {
        return Dialog("Save", request);
    }
    void SetScriptActions(bool startEnabled, bool stopEnabled) override {
        startAction = startEnabled;
        stopAction = stopEnabled;
    }
    void SetTitle(const std::string& text) override { title = text; }
    std::vector<std::string> LogLines() const override { return log; }
    void SetLogLines(const std::vector<std::string>& lines) override { log = lines; }
    void SetLogProject(const std::string& projectFileName) override {
        logProject = projectFileName;
    }
    void ApplyStartLanguage() override { Record("Language"); }
    void ShowSplash() override { Record("Splash shown"); }
    void CloseSplash() override { Record("Splash closed"); }
    void ShowAvailableTerminals() override { Record("Terminals"); }
    void ShowCommonSettings(int& timeFrame, int& systemId) override {
        Record("CommonSettings");
        if (commonSettings)
            commonSettings(timeFrame, systemId);
    }
    int ShowInstrumentSettings(TradingStructure& copy) override {
        Record("InstrumentSettings");
        return instrumentSettings ? instrumentSettings(copy) : 0;
    }
    void ShowCodeEditor(std::string& scriptText, std::string&, std::string&) override {
        Record("CodeEditor");
        if (codeEditor)
            codeEditor(scriptText);
    }
    void ShowGlobalVariables(TVariantList&) override { Record("GlobalVariables"); }
    void ShowTester() override {
        Record("Tester");
        if (tester)
            tester();
    }
    bool WizardsAvailable() const override { return wizardsAvailable; }
    int ChooseWizard() override {
        Record("ChooseWizard");
        return wizard;
    }
    void ShowWizard(int kind) override {
        Record("Wizard " + std::to_string(kind));
        if (wizardWindow)
            wizardWindow(kind);
    }
    std::string ShowStartDialog(const std::vector<std::string>& recent, bool newAllowed,
                                int& choice) override {
        Record(std::string("StartDialog ") + (newAllowed ? "new" : "open") + " " +
               std::to_string(recent.size()));
        choice = startChoice;
        return startPath;
    }
    bool OpenDocument(const std::string& path) override {
        Record("Open " + path);
        return documentOpens;
    }
    void CloseWindow() override { Record("Close"); }

    void Record(const std::string& line) { calls.push_back(line); }
    bool Called(const std::string& line) const {
        for (const std::string& call : calls)
            if (call == line)
                return true;
        return false;
    }

    std::string Dialog(const char* kind, const FileDialogRequest& request) {
        Record(std::string(kind) + " " + request.Filter + " " + request.FileName + " " +
               request.InitialFolder);
        if (dialogAnswers.empty())
            return {};
        std::string answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        return answer;
    }

    bool timerEnabled = false;
    int timerInterval = 1000;
    bool startAction = true;
    bool stopAction = false;
    std::string title;
    std::vector<std::string> log;
    std::string logProject;
    std::vector<std::string> calls;
    std::deque<std::string> dialogAnswers;
    std::function<void(int&, int&)> commonSettings;
    std::function<int(TradingStructure&)> instrumentSettings;
    std::function<void(std::string&)> codeEditor;
    std::function<void()> tester;
    std::function<void(int)> wizardWindow;
    bool wizardsAvailable = true;
    bool documentOpens = true; // false: the desktop has no viewer for the file
    int wizard = -1;
    int startChoice = 2;
    std::string startPath;
};

// Services whose stop-script, title and project host are the commands', as the main window binds
// them.
class CommandServices : public PlainMainWindowServices {
public:
    using PlainMainWindowServices::PlainMainWindowServices;
    void StopScript() override {
        PlainMainWindowServices::StopScript();
        if (commands != nullptr)
            commands->StopScriptIfRunning();
    }
    void UpdateTitle() override {
        PlainMainWindowServices::UpdateTitle();
        if (commands != nullptr)
            commands->UpdateTitle();
    }
    ProjectHost* Host() override { return commands; }
    bool AskYesNo(const std::string& text) override {
        NoteBox(text);
        return PlainMainWindowServices::AskYesNo(text);
    }
    void ShowMessage(MessageKind kind, const std::string& text) override {
        NoteBox(text);
        PlainMainWindowServices::ShowMessage(kind, text);
    }

    ProgramCommands* commands = nullptr;
    // The boxes asked for while the asking thread held a shared lock: a box waits for its answer
    // in an event loop, and the market data would wait with it.
    std::vector<std::string> boxesUnderLock;

private:
    void NoteBox(const std::string& text) {
        if (CriticalSection::HeldRankedCount() > 0)
            boxesUnderLock.push_back(text);
    }
};

// The program without its window: engine, commands and a fake window, in a namespace and a program
// folder of their own, with the main thread's dispatcher on the test's thread.
struct CommandsProgram {
    // binFolder: where the libraries and bridges are (none: the test's folder); programFolder:
    // where the application settings and the help file are (none: the test's folder).
    explicit CommandsProgram(std::string binFolder = {}, std::string programFolder = {}) {
        Engine::Options options;
        options.ProgramFolder = binFolder.empty() ? Folder.Path() : binFolder;
        engine = std::make_unique<Engine>(services, options);
        commands = std::make_unique<ProgramCommands>(
            *engine, window, programFolder.empty() ? Folder.Path() : programFolder);
        services.commands = commands.get();
    }
    ~CommandsProgram() {
        engine->ShutDown();
        services.commands = nullptr;
    }

    // A leg as a project file would give it, with its series when it collects.
    TradeInstrument* AddLeg(const std::string& code, int side, bool collect, double weight = 1);

    IpcTestNamespace ns;
    TempFolder Folder;
    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher mainDispatcher{dispatcher};
    CommandServices services{&dispatcher};
    FakeCommandWindow window;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ProgramCommands> commands;
};

} // namespace kalvoris::test
