/*
 * Keeps a list, for one kind of file, of files that failed to read, so that saves leave them
 * untouched and the log tells of each skipped file once. MarkUnread adds entries, ForgetUnread
 * removes them, and KeepUnread checks for one and sets its Reported flag the first time it is
 * asked.
 */
#include "project/files/UnreadFiles.h"

#include "core/services/MainWindowServices.h"
#include "project/localization/MainFormTexts.h"

#include <algorithm>
#include <filesystem>

namespace kalvoris {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    // equivalent succeeds only when both files exist; otherwise it sets the error, and the
    // absolute, normalised paths are compared as text.
    if (fs::equivalent(a, b, error))
        return true;
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

auto Find(std::vector<UnreadFile>& files, const std::string& path) {
    return std::find_if(files.begin(), files.end(),
                        [&](const UnreadFile& file) { return SameFile(file.Path, path); });
}

} // namespace

void MarkUnread(std::vector<UnreadFile>& files, const std::string& path) {
    // Empty paths and paths already held are ignored, so each file has at most one entry.
    if (path.empty() || Find(files, path) != files.end())
        return;
    files.push_back({path, false});
}

void ForgetUnread(std::vector<UnreadFile>& files, const std::string& path) {
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const UnreadFile& file) { return SameFile(file.Path, path); }),
                files.end());
}

bool KeepUnread(std::vector<UnreadFile>& files, const std::string& path,
                MainWindowServices& services, const MainFormTexts& texts) {
    const auto file = Find(files, path);
    if (file == files.end())
        return false;
    if (!file->Reported) {
        file->Reported = true;
        services.AddLogLine(texts.Text("RS_File_Left_Unread") + " " + file->Path);
    }
    return true;
}

} // namespace kalvoris
