/*
 * Binds the project readers and writers to a file on disk: each entry point opens an
 * IniProfileFile at path and calls one reader, or WriteProject. The readers skip a missing path
 * and swallow ios_base failures, leaving the project as far as the reader got. SaveProject reports
 * every failure in the save error box.
 */
#include "project/files/ProjectFile.h"

#include "core/services/MainWindowServices.h"
#include "project/files/IniProfileFile.h"
#include "project/files/ProjectObjects.h"
#include "project/files/QuoteData.h"

#include <filesystem>
#include <ios>

namespace kalvoris {

namespace {

bool Exists(const std::string& path) {
    // The error_code overload answers false instead of throwing when the check itself fails.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

void LoadProject(const std::string& path, const kalvoris::ProjectObjects& objects) {
    if (!Exists(path))
        return;
    try {
        IniProfileFile file(path);
        ReadProject(file, path, objects);
    } catch (const std::ios_base::failure&) {
    }
}

bool SaveProject(const std::string& path, const kalvoris::ProjectObjects& objects) {
    try {
        IniProfileFile file(path);
        // A file that could not be loaded is not written over; that case goes to the error box.
        if (!file.Ini().LoadFailed()) {
            WriteProject(file, path, objects);
            // Save runs only after the whole project has been written into the profile.
            if (file.Save())
                return true;
        }
    } catch (const std::exception&) {
    }
    objects.Services.ShowMessage(kalvoris::MessageKind::Error,
                                 FileSaveErrorText(path, objects.Texts));
    return false;
}

void LoadProjectFunctions(const std::string& path, const kalvoris::ProjectObjects& objects) {
    if (!Exists(path))
        return;
    try {
        IniProfileFile file(path);
        ReadProjectFunctions(file, objects);
    } catch (const std::ios_base::failure&) {
        // Not a readable file: nothing to load.
    }
}

void LoadGlobalVariables(const std::string& path, TVariantList& variables) {
    if (!Exists(path))
        return;
    try {
        IniProfileFile file(path);
        ReadGlobalVariables(file, variables);
    } catch (const std::ios_base::failure&) {
    }
}

} // namespace kalvoris
