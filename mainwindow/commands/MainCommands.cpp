#include "mainwindow/commands/MainCommands.h"

#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"
#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/TSplashScreenForm.h"
#include "mainwindow/commands/QtFileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <exception>

namespace kalvoris {

namespace {

// The commands' actions by name, with the command each runs.
struct ActionCommand {
    const char* name;
    void (ProgramCommands::*command)();
};

constexpr ActionCommand kActions[] = {
    {"ANewSettings", &ProgramCommands::NewProject},
    {"ALoadSettings", &ProgramCommands::LoadProject},
    {"ASaveSettings", &ProgramCommands::SaveProject},
    {"AClearData", &ProgramCommands::ClearData},
    {"ALoadData", &ProgramCommands::LoadData},
    {"ASaveData", &ProgramCommands::SaveData},
    {"N27", &ProgramCommands::Exit},
    {"ACodeEditor", &ProgramCommands::CodeEditor},
    {"AGlobalVarsEditor", &ProgramCommands::GlobalVariablesEditor},
    {"ATestScript", &ProgramCommands::TestScript},
    {"AStartScriptRunning", &ProgramCommands::StartScript},
    {"AStopScriptRunning", &ProgramCommands::StopScript},
    {"ACommonSettings", &ProgramCommands::CommonSettings},
    {"AComplexInstrumentSettings", &ProgramCommands::InstrumentSettings},
    {"AOpenHelp", &ProgramCommands::OpenHelp},
};

QStringList Lines(const QString& text) {
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

MainCommands::MainCommands(QMainWindow& window, Engine& engine, std::string programFolder)
    : QObject(&window), window_(window), engine_(engine),
      program_(engine, *this, std::move(programFolder)) {}

MainCommands::~MainCommands() = default;

QAction* MainCommands::Action(const char* name) const {
    return window_.findChild<QAction*>(name);
}

QTimer* MainCommands::ChartTimer() const {
    return window_.findChild<QTimer*>("Timer");
}

void MainCommands::Bind(const char* name, void (ProgramCommands::*command)()) {
    QAction* action = Action(name);
    if (action == nullptr)
        return;
    connect(action, &QAction::triggered, this, [this, command] {
        // No exception leaves the slot: it is shown as the program shows every error.
        try {
            (program_.*command)();
        } catch (const std::exception& e) {
            engine_.Services().ShowMessage(MessageKind::Error, e.what());
        }
    });
}

void MainCommands::BindActions() {
    for (const ActionCommand& entry : kActions)
        Bind(entry.name, entry.command);
    EnableActions();
}

void MainCommands::EnableActions() {
    SetScriptActions(true, false);
    UpdateWindowActions();
}

void MainCommands::SetWindows(Windows windows) {
    windows_ = std::move(windows);
    UpdateWindowActions();
}

void MainCommands::UpdateWindowActions() {
    const auto enable = [this](const char* name, bool enabled) {
        if (QAction* action = Action(name))
            action->setEnabled(enabled);
    };
    enable("ACodeEditor", static_cast<bool>(windows_.CodeEditor));
    enable("AGlobalVarsEditor", static_cast<bool>(windows_.GlobalVariables));
    enable("ATestScript", static_cast<bool>(windows_.Tester));
    enable("ACommonSettings", static_cast<bool>(windows_.CommonSettings));
    enable("AComplexInstrumentSettings", static_cast<bool>(windows_.InstrumentSettings));
}

bool MainCommands::ChartTimerEnabled() const {
    QTimer* timer = ChartTimer();
    return timer != nullptr && timer->isActive();
}

void MainCommands::SetChartTimerEnabled(bool enabled) {
    QTimer* timer = ChartTimer();
    if (timer == nullptr)
        return;
    if (enabled)
        timer->start();
    else
        timer->stop();
}

int MainCommands::ChartTimerInterval() const {
    QTimer* timer = ChartTimer();
    return timer != nullptr ? timer->interval() : 1000;
}

void MainCommands::SetChartTimerInterval(int intervalMs) {
    if (QTimer* timer = ChartTimer())
        timer->setInterval(intervalMs);
}

std::string MainCommands::OpenFileDialog(const FileDialogRequest& request) {
    if (windows_.FileDialog)
        return windows_.FileDialog(false, request);
    return ShowFileDialog(&window_, false, request);
}

std::string MainCommands::SaveFileDialog(const FileDialogRequest& request) {
    if (windows_.FileDialog)
        return windows_.FileDialog(true, request);
    return ShowFileDialog(&window_, true, request);
}

void MainCommands::SetScriptActions(bool startEnabled, bool stopEnabled) {
    if (QAction* start = Action("AStartScriptRunning"))
        start->setEnabled(startEnabled);
    if (QAction* stop = Action("AStopScriptRunning"))
        stop->setEnabled(stopEnabled);
}

void MainCommands::SetTitle(const std::string& title) {
    KalvorisApplication::SetMainTitle(window_, QString::fromStdString(title));
}

std::vector<std::string> MainCommands::LogLines() const {
    if (windows_.LogLines)
        return windows_.LogLines();
    QString text;
    if (auto* plain = window_.findChild<QPlainTextEdit*>("LogMemo"))
        text = plain->toPlainText();
    else if (auto* rich = window_.findChild<QTextEdit*>("LogMemo"))
        text = rich->toPlainText();
    std::vector<std::string> lines;
    for (const QString& line : Lines(text))
        lines.push_back(line.toStdString());
    return lines;
}

void MainCommands::SetLogLines(const std::vector<std::string>& lines) {
    if (windows_.SetLogLines) {
        windows_.SetLogLines(lines);
        return;
    }
    QStringList text;
    for (const std::string& line : lines)
        text << QString::fromStdString(line);
    if (auto* plain = window_.findChild<QPlainTextEdit*>("LogMemo")) {
        plain->setPlainText(text.join('\n'));
        plain->verticalScrollBar()->setValue(plain->verticalScrollBar()->maximum());
    } else if (auto* rich = window_.findChild<QTextEdit*>("LogMemo")) {
        rich->setPlainText(text.join('\n'));
        rich->verticalScrollBar()->setValue(rich->verticalScrollBar()->maximum());
    }
}

void MainCommands::ApplyStartLanguage() {
    if (windows_.ApplyStartLanguage)
        windows_.ApplyStartLanguage();
}

void MainCommands::ShowSplash() {
    splash_ = std::make_unique<TSplashScreenForm>(&engine_.Localizator());
    splash_->show();
    splash_->repaint();
}

void MainCommands::CloseSplash() {
    splash_.reset();
}

void MainCommands::ShowAvailableTerminals() {
    if (windows_.ShowAvailableTerminals)
        windows_.ShowAvailableTerminals();
}

void MainCommands::ShowCommonSettings(int& timeFrame, int& systemId) {
    if (windows_.CommonSettings)
        windows_.CommonSettings(timeFrame, systemId);
}

int MainCommands::ShowInstrumentSettings(TradingStructure& copy) {
    return windows_.InstrumentSettings ? windows_.InstrumentSettings(copy) : 0;
}

void MainCommands::ShowCodeEditor(std::string& scriptText, std::string& scriptFileName,
                                  std::string& projectFileName) {
    if (windows_.CodeEditor)
        windows_.CodeEditor(scriptText, scriptFileName, projectFileName);
}

void MainCommands::ShowGlobalVariables(TVariantList& variables) {
    if (windows_.GlobalVariables)
        windows_.GlobalVariables(variables);
}

void MainCommands::ShowTester() {
    if (windows_.Tester)
        windows_.Tester();
}

bool MainCommands::WizardsAvailable() const {
    return static_cast<bool>(windows_.ChooseWizard);
}

int MainCommands::ChooseWizard() {
    return windows_.ChooseWizard ? windows_.ChooseWizard() : -1;
}

void MainCommands::ShowWizard(int wizard) {
    if (windows_.Wizard)
        windows_.Wizard(wizard);
}

std::string MainCommands::ShowStartDialog(const std::vector<std::string>& recentProjects,
                                          bool newProjectAllowed, int& choice) {
    if (windows_.StartDialog)
        return windows_.StartDialog(recentProjects, newProjectAllowed, choice);
    // Without the start dialog: the last project at start-up, a file to open otherwise.
    choice = 2;
    if (newProjectAllowed)
        return engine_.Settings().ProjectFileName;
    return OpenFileDialog({"INI files (*.ini)|*.ini", "ini", recentProjects.front(), ""});
}

bool MainCommands::OpenDocument(const std::string& path) {
    return OpenWithDesktop(path);
}

void MainCommands::CloseWindow() {
    window_.close();
}

} // namespace kalvoris
