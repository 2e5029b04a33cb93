#pragma once

#include "mainwindow/commands/MainCommands.h"

#include <string>

class QWidget;

namespace kalvoris {

class Engine;

// Binds the start dialog, the wizard selection and the two project wizards to the commands'
// window hooks. The wizards open their project through the engine's OpenProject.
void BindWizardWindows(MainCommands::Windows& windows, QWidget* owner, Engine& engine,
                       const std::string& programFolder);

} // namespace kalvoris
