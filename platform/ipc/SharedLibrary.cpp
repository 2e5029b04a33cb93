/*
 * Wraps dlopen and dlsym around one library handle, which is closed on unload, on reload and on
 * destruction, and finds the running program's folder through /proc/self/exe.
 */
#include "platform/ipc/SharedLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace kalvoris::ipc {

SharedLibrary::~SharedLibrary() {
    unload();
}

bool SharedLibrary::load(const std::string& path) {
    unload();
    if (path.empty() || path[0] != '/') {
        error_ = "not an absolute path: " + path;
        return false;
    }
    // RTLD_NOW resolves every symbol at once, so a missing dependency fails here rather than at
    // first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* e = dlerror();
        error_ = e != nullptr ? e : "cannot load " + path;
        return false;
    }
    return true;
}

void SharedLibrary::unload() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

std::string SharedLibrary::programDir() {
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so n sets the string's length; "/opt/app/bin/prog" gives
    // "/opt/app/bin".
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

} // namespace kalvoris::ipc
