#include "mainwindow/TMainForm.h"

// The commands of "Файл", "Скрипт", "Настройки" and "Справка". Their menu items are wired to
// these handlers; the commands themselves come with the project, script and settings windows.

namespace kalvoris {

void TMainForm::ANewSettingsExecute() {}
void TMainForm::ALoadSettingsExecute() {}
void TMainForm::ASaveSettingsExecute() {}
void TMainForm::AClearDataExecute() {}
void TMainForm::ALoadDataExecute() {}
void TMainForm::ASaveDataExecute() {}
void TMainForm::N27Click() {
    close();
}
void TMainForm::ACodeEditorExecute() {}
void TMainForm::AGlobalVarsEditorExecute() {}
void TMainForm::ATestScriptExecute() {}
void TMainForm::AStartScriptRunningExecute() {}
void TMainForm::AStopScriptRunningExecute() {}
void TMainForm::ACommonSettingsExecute() {}
void TMainForm::AComplexInstrumentSettingsExecute() {}
void TMainForm::AOpenHelpExecute() {}

} // namespace kalvoris
