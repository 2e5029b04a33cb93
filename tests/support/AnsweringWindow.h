/*
 * Declares a test CommandWindow that forwards each call to a real window unless the test has set
 * the matching function member. Only the file dialogs, the settings windows, the code editor, the
 * start dialog, the terminal list and the wizard calls can be answered. The chart timer, title,
 * log, splash, global variables, tester, document and close calls always go straight to the real
 * window. The real window is held by reference, so it must outlive this object.
 */
#pragma once

#include "engine/CommandWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvoris::test {

// A program window whose modal windows the test answers: every answer given takes the place of
// its window, everything else goes to the real window. The program's commands take it in place
// of the real one:
//
//   AnsweringWindow answered(form.Commands());
//   form.Commands().Program().SetWindow(answered);
//   answered.commonSettings = [](int& timeFrame, int&) { timeFrame = 5; };
class AnsweringWindow : public CommandWindow {
public:
    explicit AnsweringWindow(CommandWindow& real) : real_(real) {}

    // Gets the time frame and system id by reference, so an answer can change them as the dialog
    // would.
    std::function<void(int& timeFrame, int& systemId)> commonSettings;
    // 1 when the copy was accepted.
    std::function<int(TradingStructure& copy)> instrumentSettings;
    std::function<void(std::string& scriptText, std::string& scriptFileName,
                       std::string& projectFileName)>
        codeEditor;
    // Returns the chosen project path and sets choice through the reference.
    std::function<std::string(const std::vector<std::string>& recent, bool newAllowed, int& choice)>
        startDialog;
    // Both file dialogs.
    std::function<std::string(bool save, const FileDialogRequest& request)> fileDialog;
    std::function<void()> availableTerminals;
    // The wizard selection (0 arbitrage, 1 pair trading, -1 none) and the wizard's window.
    std::function<int()> chooseWizard;
    std::function<void(int wizard)> wizard;

    bool ChartTimerEnabled() const override { return real_.ChartTimerEnabled(); }
    void SetChartTimerEnabled(bool enabled) override { real_.SetChartTimerEnabled(enabled); }
    int ChartTimerInterval() const override { return real_.ChartTimerInterval(); }
    void SetChartTimerInterval(int intervalMs) override { real_.SetChartTimerInterval(intervalMs); }

    // An unset std::function converts to false, so each answerable call falls back to the real
    // window until the test assigns it.
    std::string OpenFileDialog(const FileDialogRequest& request) override {
        return fileDialog ? fileDialog(false, request) : real_.OpenFileDialog(request);
    }
    std::string SaveFileDialog(const FileDialogRequest& request) override {
        return fileDialog ? fileDialog(true, request) : real_.SaveFileDialog(request);
    }

    void SetScriptActions(bool startEnabled, bool stopEnabled) override {
        real_.SetScriptActions(startEnabled, stopEnabled);
    }
    void SetTitle(const std::string& title) override { real_.SetTitle(title); }
    std::vector<std::string> LogLines() const override { return real_.LogLines(); }
    void SetLogLines(const std::vector<std::string>& lines) override { real_.SetLogLines(lines); }
    void SetLogProject(const std::string& projectFileName) override {
        real_.SetLogProject(projectFileName);
    }

    void ApplyStartLanguage() override { real_.ApplyStartLanguage(); }
    void ShowSplash() override { real_.ShowSplash(); }
    void CloseSplash() override { real_.CloseSplash(); }
    void ShowAvailableTerminals() override {
        if (availableTerminals)
            availableTerminals();
        else
            real_.ShowAvailableTerminals();
    }

    void ShowCommonSettings(int& timeFrame, int& systemId) override {
        if (commonSettings)
            commonSettings(timeFrame, systemId);
        else
            real_.ShowCommonSettings(timeFrame, systemId);
    }
    int ShowInstrumentSettings(TradingStructure& copy) override {
        return instrumentSettings ? instrumentSettings(copy) : real_.ShowInstrumentSettings(copy);
    }
    void ShowCodeEditor(std::string& scriptText, std::string& scriptFileName,
                        std::string& projectFileName) override {
        if (codeEditor)
            codeEditor(scriptText, scriptFileName, projectFileName);
        else
            real_.ShowCodeEditor(scriptText, scriptFileName, projectFileName);
    }
    // There is no function member for global variables, so this window can't be answered here.
    void ShowGlobalVariables(TVariantList& variables) override {
        real_.ShowGlobalVariables(variables);
    }
    void ShowTester() override { real_.ShowTester(); }
    bool WizardsAvailable() const override { return real_.WizardsAvailable(); }
    int ChooseWizard() override { return chooseWizard ? chooseWizard() : real_.ChooseWizard(); }
    void ShowWizard(int kind) override {
        if (wizard)
            wizard(kind);
        else
            real_.ShowWizard(kind);
    }
    std::string ShowStartDialog(const std::vector<std::string>& recentProjects,
                                bool newProjectAllowed, int& choice) override {
        return startDialog ? startDialog(recentProjects, newProjectAllowed, choice)
                           : real_.ShowStartDialog(recentProjects, newProjectAllowed, choice);
    }

    bool OpenDocument(const std::string& path) override { return real_.OpenDocument(path); }
    void CloseWindow() override { real_.CloseWindow(); }

private:
    // The real window is not owned: it is only referenced, and it must outlive this object.
    CommandWindow& real_;
};

} // namespace kalvoris::test
