/*
 * Reads and writes the application settings file named by AppSettingsFileName through
 * IniProfileFile. Loading does nothing when the file is absent or throws while it is read, which
 * leaves the caller's language and project name as they were. Saving goes through WriteAppSettings
 * and, on any failure, shows the save error and returns false.
 */
#include "project/files/AppSettings.h"

#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "project/files/AppSettingsFile.h"
#include "project/files/IniProfileFile.h"
#include "project/files/QuoteData.h"
#include "project/localization/TLocalizator.h"

#include <filesystem>

namespace kalvoris {

namespace {

bool Exists(const std::string& path) {
    // The error_code overload makes a location that cannot be checked count as absent instead of
    // throwing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

void LoadAppSettings(TLocalizator& localizator, const std::string& programFolder,
                     std::string& projectFileName) {
    const std::string path = AppSettingsFileName(programFolder);
    if (!Exists(path))
        return;
    AppSettings settings;
    try {
        IniProfileFile file(path);
        settings = ReadAppSettings(file, programFolder);
    } catch (const std::exception&) {
        return; // unreadable: the defaults, as without a file
    }
    // An empty stored language keeps the current one.
    if (!settings.Language.empty())
        localizator.SetLanguage(settings.Language);
    // This is assigned even when the stored name is empty, which clears the caller's name.
    projectFileName = settings.ProjectFileName;
}

void LoadLastProjects(std::vector<std::string>* list, const std::string& programFolder) {
    const std::string path = AppSettingsFileName(programFolder);
    // A null list or an absent file leaves everything untouched, and read errors are swallowed.
    if (!list || !Exists(path))
        return;
    try {
        IniProfileFile file(path);
        ReadLastProjects(file, programFolder, list);
    } catch (const std::exception&) {
    }
}

bool SaveAppSettings(const TLocalizator& localizator, const std::string& programFolder,
                     const std::string& projectFileName, kalvoris::MainWindowServices& services,
                     const MainFormTexts& texts) {
    const std::string path = AppSettingsFileName(programFolder);
    try {
        IniProfileFile file(path);
        // A file that exists but cannot be read is not written over: its recent list would be
        // lost.
        if (!file.Ini().LoadFailed() &&
            WriteAppSettings(file, localizator.LanguageName(), projectFileName, programFolder))
            return true;
    } catch (const std::exception&) {
    }
    // Reached both when opening or writing throws and when WriteAppSettings returns false.
    services.ShowMessage(kalvoris::MessageKind::Error, FileSaveErrorText(path, texts));
    return false;
}

} // namespace kalvoris
