/*
 * Builds the main window's menu actions from the kMenuCommands table and implements the window
 * side of CommandWindow, which program_ calls back into. Each window object is looked up by its
 * object name at call time: actions by their command name, the timer by "Timer" and the log by
 * "LogMemo". When a lookup finds nothing, the setters do nothing and the getters fall back to
 * false, 1000 ms or an empty log. AddActions must run before SetScriptActions or EnableActions can
 * reach the script actions.
 */
#include "mainwindow/commands/MainCommands.h"

#include "engine/Engine.h"
#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/TSplashScreenForm.h"
#include "mainwindow/commands/QtFileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace kalvoris {

// clang-format off
const std::array<MenuCommand, 15> kMenuCommands = {{
    {"ANewSettings", "Новый проект", CommandMenu::File, false, &ProgramCommands::NewProject},
    {"ALoadSettings", "Открыть проект", CommandMenu::File, false, &ProgramCommands::LoadProject},
    {"ASaveSettings", "Сохранить проект", CommandMenu::File, false, &ProgramCommands::SaveProject},
    {"AClearData", "Очистить данные", CommandMenu::File, true, &ProgramCommands::ClearData},
    {"ALoadData", "Загрузить данные", CommandMenu::File, false, &ProgramCommands::LoadData},
    {"ASaveData", "Сохранить данные", CommandMenu::File, false, &ProgramCommands::SaveData},
    {"N27", "Выход", CommandMenu::File, true, &ProgramCommands::Exit},
    {"ACodeEditor", "Редактор скрипта", CommandMenu::Script, false, &ProgramCommands::CodeEditor},
    {"AGlobalVarsEditor", "Параметры скрипта", CommandMenu::Script, false,
     &ProgramCommands::GlobalVariablesEditor},
    {"ATestScript", "Тестер скрипта", CommandMenu::Script, false, &ProgramCommands::TestScript},
    {"AStartScriptRunning", "Запустить обработку скрипта", CommandMenu::Script, true,
     &ProgramCommands::StartScript},
    {"AStopScriptRunning", "Остановить обработку скрипта", CommandMenu::Script, false,
     &ProgramCommands::StopScript},
    {"ACommonSettings", "Общие настройки", CommandMenu::Settings, false,
     &ProgramCommands::CommonSettings},
    {"AComplexInstrumentSettings", "Настройки торгового инструмента", CommandMenu::Settings, false,
     &ProgramCommands::InstrumentSettings},
    {"AOpenHelp", "Открыть справку", CommandMenu::Help, false, &ProgramCommands::OpenHelp},
}};
// clang-format on

namespace {

// Splits at newlines and drops one trailing empty entry, so text ending in a newline gives no
// blank last line; e.g. "a\nb\n" gives ["a","b"], and an empty text gives an empty list because
// its single empty part is removed.
QStringList Lines(const QString& text) {
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// program_ is declared after programFolder_, so the folder it receives is the member that already
// holds the moved string.
MainCommands::MainCommands(QMainWindow& window, Engine& engine, std::string programFolder)
    : QObject(&window), window_(window), engine_(engine), programFolder_(std::move(programFolder)),
      program_(engine, *this, programFolder_) {}

MainCommands::~MainCommands() = default;

QAction* MainCommands::Action(const char* name) const {
    return window_.findChild<QAction*>(name);
}

QTimer* MainCommands::ChartTimer() const {
    return window_.findChild<QTimer*>("Timer");
}

// Walks the whole table and keeps only this menu's entries, in table order. A new group gets a
// separator only when the menu already has items, so a menu never starts with one. The window owns
// each action, not the menu. Its object name is the command name, which is how Action() finds it
// later.
void MainCommands::AddActions(CommandMenu menu, QMenu& into) {
    for (const MenuCommand& command : kMenuCommands) {
        if (command.Menu != menu)
            continue;
        if (command.NewGroup && !into.isEmpty())
            into.addSeparator();
        auto* action = new QAction(QString::fromUtf8(command.Caption), &window_);
        action->setObjectName(command.Name);
        into.addAction(action);
        // An exception goes on to the application, which shows it as it shows every error.
        connect(action, &QAction::triggered, this,
                [this, run = command.Run] { (program_.*run)(); });
    }
}

// Enables only the start action, through the same name lookup that SetScriptActions uses; before
// AddActions has run, it changes nothing.
void MainCommands::EnableActions() {
    SetScriptActions(true, false);
}

// Returns false when no timer named "Timer" exists, so a missing timer looks the same as a stopped
// one.
bool MainCommands::ChartTimerEnabled() const {
    QTimer* timer = ChartTimer();
    return timer != nullptr && timer->isActive();
}

// start() keeps the timer's current interval, so when both change, set the interval first.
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
    // Without a timer, callers see 1000 ms while SetChartTimerInterval does nothing, so a set
    // followed by a get can disagree.
    return timer != nullptr ? timer->interval() : 1000;
}

void MainCommands::SetChartTimerInterval(int intervalMs) {
    if (QTimer* timer = ChartTimer())
        timer->setInterval(intervalMs);
}

std::string MainCommands::OpenFileDialog(const FileDialogRequest& request) {
    return ShowFileDialog(&window_, false, request);
}

std::string MainCommands::SaveFileDialog(const FileDialogRequest& request) {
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

// The log may be a plain or a rich text editor named "LogMemo". The plain one is tried first, and
// with neither the result is empty.
std::vector<std::string> MainCommands::LogLines() const {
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

// Joins the lines with single newlines, the inverse of LogLines, then scrolls to the bottom so the
// newest line shows. A window without "LogMemo" drops them.
void MainCommands::SetLogLines(const std::vector<std::string>& lines) {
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

// A bare window writes no log line by line: the commands save its log at the shut-down.
void MainCommands::SetLogProject(const std::string&) {}

// A bare window keeps the language the application settings set.
void MainCommands::ApplyStartLanguage() {}

// Assigning to splash_ destroys any splash already shown. repaint() draws the new one at once
// rather than waiting for the event loop.
void MainCommands::ShowSplash() {
    splash_ = std::make_unique<TSplashScreenForm>(&engine_.Localizator());
    splash_->show();
    splash_->repaint();
}

// Destroying the form closes it; with no splash shown this does nothing.
void MainCommands::CloseSplash() {
    splash_.reset();
}

// A bare window has no connection actions to offer.
void MainCommands::ShowAvailableTerminals() {}

// Returns whatever the desktop reports for opening the file.
bool MainCommands::OpenDocument(const std::string& path) {
    return OpenWithDesktop(path);
}

void MainCommands::CloseWindow() {
    window_.close();
}

} // namespace kalvoris
