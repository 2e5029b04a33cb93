#pragma once

#include <string>
#include <vector>

namespace kalvoris {

class MainFormTexts;
class TLocalizator;
class MainWindowServices;

// The application settings file beside the program, read at start-up and written at shut-down
// and by the save-project command. `programFolder` is the running program's folder
// (SharedLibrary::programDir() in the program; a test folder in tests).

// Selects the stored language (a missing language file leaves it unchanged) and sets
// projectFileName to the stored last project, as a full path. Nothing when there is no file.
void LoadAppSettings(TLocalizator& localizator, const std::string& programFolder,
                     std::string& projectFileName);

// Appends the recent projects whose files exist, as full paths, most recent first.
void LoadLastProjects(std::vector<std::string>* list, const std::string& programFolder);

// Writes the current language, projectFileName and the recent list. A file that cannot be written
// is reported in the save error box and left whole; false then.
bool SaveAppSettings(const TLocalizator& localizator, const std::string& programFolder,
                     const std::string& projectFileName, kalvoris::MainWindowServices& services,
                     const MainFormTexts& texts);

} // namespace kalvoris
