#include "platform/text/ReadableFile.h"

#include <cerrno>
#include <sys/stat.h>

bool IsReadableFile(const std::string& path, std::uintmax_t maxBytes) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return static_cast<std::uintmax_t>(info.st_size) <= maxBytes;
}

bool IsReplaceableFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode);
    // A dangling symbolic link is replaced as a missing file would be created.
    return errno == ENOENT;
}
