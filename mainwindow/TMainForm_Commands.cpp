/*
 * Every handler here forwards to the program's commands through commands_->Program() and adds
 * nothing of its own. None of them checks commands_, so the commands must exist before any of
 * these menu items can be triggered.
 */
#include "mainwindow/TMainForm.h"
#include "mainwindow/commands/MainCommands.h"

// The commands of "Файл", "Скрипт", "Настройки" and "Справка": their menu items are wired to
// these handlers, which run the program's commands (MainCommands).

namespace kalvoris {

void TMainForm::ANewSettingsExecute() {
    commands_->Program().NewProject();
}
void TMainForm::ALoadSettingsExecute() {
    commands_->Program().LoadProject();
}
void TMainForm::ASaveSettingsExecute() {
    commands_->Program().SaveProject();
}
void TMainForm::AClearDataExecute() {
    commands_->Program().ClearData();
}
void TMainForm::ALoadDataExecute() {
    commands_->Program().LoadData();
}
void TMainForm::ASaveDataExecute() {
    commands_->Program().SaveData();
}
// The exit item of "Файл"; the commands decide what the shut-down does.
void TMainForm::N27Click() {
    commands_->Program().Exit();
}
void TMainForm::ACodeEditorExecute() {
    commands_->Program().CodeEditor();
}
void TMainForm::AGlobalVarsEditorExecute() {
    commands_->Program().GlobalVariablesEditor();
}
void TMainForm::ATestScriptExecute() {
    commands_->Program().TestScript();
}
void TMainForm::AStartScriptRunningExecute() {
    commands_->Program().StartScript();
}
void TMainForm::AStopScriptRunningExecute() {
    commands_->Program().StopScript();
}
void TMainForm::ACommonSettingsExecute() {
    commands_->Program().CommonSettings();
}
void TMainForm::AComplexInstrumentSettingsExecute() {
    commands_->Program().InstrumentSettings();
}
void TMainForm::AOpenHelpExecute() {
    commands_->Program().OpenHelp();
}

} // namespace kalvoris
