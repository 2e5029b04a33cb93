#pragma once

#include "mainwindow/commands/MainCommands.h"

class QWidget;

namespace kalvoris {

class Engine;
class QtMainWindowServices;
class TTesterForm;

// Binds the settings dialogs and the script's windows to the commands' window hooks, and the
// end of a test to the open tester window (openTester, kept by the caller).
void BindDialogWindows(MainCommands::Windows& windows, QWidget* owner, Engine& engine,
                       QtMainWindowServices& services, ProjectHost& chartTimer,
                       TTesterForm*& openTester);

} // namespace kalvoris
