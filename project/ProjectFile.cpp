#include "project/ProjectFile.h"

#include "project/IniProfileFile.h"

#include <filesystem>
#include <ios>

namespace {

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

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
