/*
 * Converts between stored paths and full paths. Both directions turn '\' into '/' and return
 * drive-letter paths unchanged. Apart from that they work only lexically with std::filesystem and
 * never touch the disk.
 */
#include "project/files/StoredPath.h"

#include <algorithm>
#include <filesystem>

namespace kalvoris {

namespace {

bool HasDriveLetter(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

std::string ExpandStoredPath(const std::string& stored, const std::string& folder) {
    if (stored.empty())
        return stored;
    std::string path = WithSlashes(stored);
    // Checked before is_relative, which on a platform without drive letters would take "C:/x" as
    // relative and join it to folder.
    if (HasDriveLetter(path))
        return path;
    std::filesystem::path full(path);
    if (full.is_relative())
        full = std::filesystem::path(WithSlashes(folder)) / full;
    return full.lexically_normal().generic_string();
}

std::string RelativeStoredPath(const std::string& path, const std::string& folder) {
    if (path.empty())
        return path;
    std::string slashed = WithSlashes(path);
    if (HasDriveLetter(slashed))
        return slashed;
    std::filesystem::path full = std::filesystem::path(slashed).lexically_normal();
    std::filesystem::path base = std::filesystem::path(WithSlashes(folder)).lexically_normal();
    if (!full.is_absolute() || !base.is_absolute())
        return full.generic_string();
    std::filesystem::path relative = full.lexically_relative(base);
    // lexically_relative gives an empty path when no relative form exists, for example across
    // different roots, and the full path is returned then. For /a/b/c.txt against /a/d the result
    // is ../b/c.txt.
    if (relative.empty())
        return full.generic_string();
    return relative.generic_string();
}

} // namespace kalvoris
