#pragma once

#include <string>

namespace kalvoris::ipc {

// A shared library loaded by absolute path and bound by plain export names (dlopen / dlsym).
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads `path`; false (with error()) when it is missing or does not load.
    bool load(const std::string& path);
    void unload();
    bool isLoaded() const { return handle_ != nullptr; }

    // The export `name`, or nullptr.
    void* symbol(const char* name) const;

    template <typename F> bool bind(F& target, const char* name) const {
        target = reinterpret_cast<F>(symbol(name));
        return target != nullptr;
    }

    const std::string& error() const { return error_; }

    // The folder of the running program, where its libraries sit.
    static std::string programDir();

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace kalvoris::ipc
