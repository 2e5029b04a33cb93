#pragma once

#include <string>
#include <vector>

namespace kalvoris {

class ProfileFile;

// The application settings file beside the program: the interface language, the last project and
// the recent projects (paths relative to the program's folder, or full).

// "Kalvoris.ini" in the folder.
std::string AppSettingsFileName(const std::string& programFolder);

struct AppSettings {
    std::string Language;        // empty: none chosen
    std::string ProjectFileName; // full path; empty: no project was open
};

// `Language` and `SettingsFile` of the file, the project expanded against the program's folder
// (whether it exists is not checked).
AppSettings ReadAppSettings(const ProfileFile& file, const std::string& programFolder);

// Appends the recent projects that still exist, as full paths, most recent first; nothing for a
// null list or a file without the section. The list ends at the first missing number.
void ReadLastProjects(const ProfileFile& file, const std::string& programFolder,
                      std::vector<std::string>* list);

// Writes the language, the open project (relative to the program's folder; empty for none) and
// the recent list with the open project first, then saves the file. False when the save failed.
bool WriteAppSettings(ProfileFile& file, const std::string& language,
                      const std::string& projectFileName, const std::string& programFolder);

} // namespace kalvoris
