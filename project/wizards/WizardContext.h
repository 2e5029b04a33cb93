#pragma once

#include "core/structure/TerminalKinds.h"
#include "exchange/Ostrix.h"

#include <array>
#include <functional>
#include <string>

namespace kalvoris {

class MainWindowServices;
class TLocalizator;
class TVariantList;
class TradingStructure;
struct ProjectSettings;

// What the start dialog and the project wizards work with: the program-wide objects, the
// program's folder (Templates, Temp, pictures) and the main window's OpenProject.
struct WizardContext {
    WizardContext(MainWindowServices& services, TradingStructure& structure,
                  ProjectSettings& settings, TVariantList& globalVariables)
        : Services(services), Structure(structure), Settings(settings),
          GlobalVariables(globalVariables) {}

    MainWindowServices& Services;
    TradingStructure& Structure;
    ProjectSettings& Settings;
    TVariantList& GlobalVariables;
    // The language files; null: built-in texts.
    TLocalizator* Localizator = nullptr;
    // Ostrix, for the pair-trading wizard's terminal; null or not loaded: no terminal is listed.
    exchange::OstrixLibrary* Ostrix = nullptr;
    // Where Templates and Temp are; with a trailing '/' or without.
    std::string ProgramFolder;
    // The main window's OpenProject (reconfiguration, project, quote data, indicators, globals);
    // false when the file was refused (its error already shown).
    std::function<bool(const std::string& path)> OpenProject;
    // TerminalAvailable of every terminal code (a bridge program was found); CQG always.
    std::array<bool, TerminalKindCount> TerminalAvailable{};
    // To wait for one reply of the terminal.
    unsigned CommandTimeoutMs = 10000;

    // ProgramFolder + "/" + relative.
    std::string PathInProgramFolder(const std::string& relative) const {
        if (ProgramFolder.empty())
            return relative;
        const char last = ProgramFolder.back();
        return ProgramFolder + (last == '/' ? "" : "/") + relative;
    }
};

} // namespace kalvoris
