/*
 * Works out where the IPC layer keeps its files and checks that each folder on the way is a
 * private folder of the current user. The namespace comes from a sanitised KALVORIS_IPC_NS or the
 * effective uid; namespaceDir and objectPath build on userDir and re-check every folder on each
 * call.
 */
#include "platform/ipc/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvoris::ipc {

namespace {

// The output stops at 48 characters, so "my test/1" becomes "my_test_1" and a longer value is cut
// rather than rejected.
std::string sanitised(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0' && out.size() < 48; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        out += plain ? c : '_';
    }
    return out;
}

// Creates the folder if missing and accepts it only as a real folder of ours that nobody else
// can enter: a planted symlink or a shared folder would expose every socket in it.
void ensurePrivateDir(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    // lstat, not stat, so a symlink at the path is seen as a link and fails the folder test below.
    if (lstat(path.c_str(), &st) != 0) {
        throw std::runtime_error("cannot inspect " + path + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        throw std::runtime_error(path + " is not a folder of this user");
    }
    // Group or other bits, e.g. a mode of 0755, are cut back to 0700; an already private folder is
    // left untouched.
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot make " + path + " private");
    }
}

} // namespace

std::string RuntimeDir::ipcNamespace() {
    const char* ns = std::getenv("KALVORIS_IPC_NS");
    if (ns != nullptr && *ns != '\0') {
        return sanitised(ns);
    }
    return "u" + std::to_string(geteuid());
}

bool RuntimeDir::namespaceIsExplicit() {
    const char* ns = std::getenv("KALVORIS_IPC_NS");
    return ns != nullptr && *ns != '\0';
}

std::string RuntimeDir::userDir() {
    std::string path;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored. With /run/user/1000 the path is
    // /run/user/1000/kalvoris; without it, and with /dev/shm present, uid 1000 gives
    // /dev/shm/kalvoris-1000.
    if (xdg != nullptr && xdg[0] == '/') {
        path = std::string(xdg) + "/kalvoris";
    } else {
        // In memory like the runtime folder, so shared objects never reach a disk.
        struct stat st {};
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm"
                                 : (tmp != nullptr && tmp[0] == '/')               ? tmp
                                                                                   : "/tmp";
        path = base + "/kalvoris-" + std::to_string(geteuid());
    }
    ensurePrivateDir(path);
    return path;
}

std::string RuntimeDir::namespaceDir() {
    const std::string path = userDir() + "/" + ipcNamespace();
    ensurePrivateDir(path);
    return path;
}

std::string RuntimeDir::objectPath(const std::string& name) {
    return namespaceDir() + "/" + name + ".shm";
}

int RuntimeDir::openObject(const std::string& path, int flags) {
    // O_NOFOLLOW fails the open when the last path component is a symlink; 0600 applies only when
    // flags include O_CREAT.
    return ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace kalvoris::ipc
