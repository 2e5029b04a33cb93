/*
 * Reads and writes the program's own INI settings: the Language and SettingsFile keys of
 * CurrentSettings and the numbered Path_N keys of LastProjects. Paths are stored through
 * RelativeStoredPath and read back through ExpandStoredPath against the program folder.
 * StoredEntries is the one reader of the numbered list, used both when listing recent projects and
 * when WriteAppSettings rebuilds the list.
 */
#include "project/files/AppSettingsFile.h"

#include "project/files/ProfileFile.h"
#include "project/files/RecentProjects.h"
#include "project/files/StoredPath.h"

#include <filesystem>

namespace kalvoris {

namespace {

const char kCurrentSettings[] = "CurrentSettings";
const char kLastProjects[] = "LastProjects";

// Key of the Nth recent entry: 0 gives "Path_0".
std::string PathKey(int n) {
    return "Path_" + std::to_string(n);
}

// The stored entries in order, up to the first missing number.
std::vector<std::string> StoredEntries(const ProfileFile& file) {
    std::vector<std::string> entries;
    if (!file.SectionExists(kLastProjects))
        return entries;
    // Stops at the first absent number: Path_0, Path_1 and Path_3 give two entries, and Path_3 is
    // never read.
    for (int n = 0; file.ValueExists(kLastProjects, PathKey(n)); ++n)
        entries.push_back(file.ReadString(kLastProjects, PathKey(n), ""));
    return entries;
}

} // namespace

std::string AppSettingsFileName(const std::string& programFolder) {
    return (std::filesystem::path(programFolder) / "Kalvoris.ini").string();
}

AppSettings ReadAppSettings(const ProfileFile& file, const std::string& programFolder) {
    AppSettings settings;
    settings.Language = file.ReadString(kCurrentSettings, "Language", "");
    settings.ProjectFileName =
        ExpandStoredPath(file.ReadString(kCurrentSettings, "SettingsFile", ""), programFolder);
    return settings;
}

void ReadLastProjects(const ProfileFile& file, const std::string& programFolder,
                      std::vector<std::string>* list) {
    if (!list)
        return;
    // Entries keep file order. An empty value is skipped, and one whose expanded path does not
    // exist is dropped; the error_code overload keeps a failing check from throwing.
    for (const std::string& entry : StoredEntries(file)) {
        if (entry.empty())
            continue;
        std::string full = ExpandStoredPath(entry, programFolder);
        std::error_code error;
        if (std::filesystem::exists(full, error))
            list->push_back(full);
    }
}

bool WriteAppSettings(ProfileFile& file, const std::string& language,
                      const std::string& projectFileName, const std::string& programFolder) {
    file.WriteString(kCurrentSettings, "Language", language);
    const std::string current = RelativeStoredPath(projectFileName, programFolder);
    file.WriteString(kCurrentSettings, "SettingsFile", current);

    // The stored list must be read before the EraseSection below, which would otherwise leave
    // nothing to build from.
    std::vector<std::string> recent =
        BuildRecentProjects(StoredEntries(file), current, programFolder);
    file.EraseSection(kLastProjects);
    for (std::size_t n = 0; n < recent.size(); ++n)
        file.WriteString(kLastProjects, PathKey(static_cast<int>(n)), recent[n]);
    return file.Save();
}

} // namespace kalvoris
