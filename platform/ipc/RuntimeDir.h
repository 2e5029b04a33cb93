#pragma once

#include <string>

namespace kalvoris::ipc {

// The per-user runtime folder that holds every socket, lock file and counter of the IPC layer:
// $XDG_RUNTIME_DIR/kalvoris, else <temp>/kalvoris-<uid>, mode 0700, owned by the user. Each IPC
// namespace (KALVORIS_IPC_NS, default "u<uid>") has its own subfolder, also 0700, so that tests
// running in parallel never meet each other or a running program.
class RuntimeDir {
public:
    // The namespace of this process: KALVORIS_IPC_NS with every character outside [A-Za-z0-9_.-]
    // replaced by '_', or "u<uid>" when the variable is unset or empty.
    static std::string ipcNamespace();

    // True when KALVORIS_IPC_NS is set explicitly (tests and demo runs).
    static bool namespaceIsExplicit();

    // Full path of the per-user folder, created on first use. Throws std::runtime_error when it
    // cannot be created or is not a private folder of this user.
    static std::string userDir();

    // Full path of the folder of this process's namespace, created 0700 on first use. Throws
    // std::runtime_error as userDir() does.
    static std::string namespaceDir();

    // Path of a shared object (section, file map, mutex registry) of this namespace: a file in
    // the namespace's folder, where no other user can plant or open one. Throws as
    // namespaceDir() does.
    static std::string objectPath(const std::string& name);

    // Opens the object's file, never through a symbolic link; -1 with errno on failure.
    static int openObject(const std::string& path, int flags);
};

} // namespace kalvoris::ipc
