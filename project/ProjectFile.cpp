/*
 * Opens the project file at a path and runs the profile-level readers or the writer on it. Each
 * loader does nothing when the file does not exist, and stops quietly when a stream failure is
 * thrown while reading. SaveProject returns true only when the existing file loaded, the project
 * was written and Save succeeded; in every other case it shows one save error and returns false.
 */
#include "project/ProjectFile.h"

#include "core/services/MainWindowServices.h"
#include "project/IniProfileFile.h"
#include "project/QuoteData.h"

#include <filesystem>
#include <ios>

namespace {

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

void LoadProject(const std::string& path, ProjectHost& host) {
    if (!Exists(path))
        return;
    // Only std::ios_base::failure is caught, so any other exception reaches the caller.
    try {
        IniProfileFile file(path);
        ReadProject(file, path, host);
    } catch (const std::ios_base::failure&) {
    }
}

bool SaveProject(const std::string& path, const ProjectHost& host,
                 kalvoris::MainWindowServices& services) {
    try {
        IniProfileFile file(path);
        // When the file's contents could not be loaded, nothing is written, and the save error
        // below is shown.
        if (!file.Ini().LoadFailed()) {
            WriteProject(file, path, host);
            if (file.Save())
                return true;
        }
    } catch (const std::exception&) {
    }
    services.ShowMessage(kalvoris::MessageKind::Error, FileSaveErrorText(path));
    return false;
}

void LoadProjectFunctions(const std::string& path) {
    if (!Exists(path))
        return;
    try {
        IniProfileFile file(path);
        ReadProjectFunctions(file);
    } catch (const std::ios_base::failure&) {
        // Not a readable file: nothing to load.
    }
}

void LoadGlobalVariables(const std::string& path) {
    if (!Exists(path))
        return;
    try {
        IniProfileFile file(path);
        ReadGlobalVariables(file);
    } catch (const std::ios_base::failure&) {
    }
}
