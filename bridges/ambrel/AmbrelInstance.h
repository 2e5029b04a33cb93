#pragma once

#include "bridges/ambrel/AmbrelCommandLine.h"
#include "platform/ipc/SingleInstanceLock.h"

#include <string>

namespace kalvoris::ambrel {

// The single-instance locks of an Ambrel: the terminal index's (one Ambrel per index) and one of
// the index and QUIK folder. Both are let go together, under Gorrick's dispatch mutex, when the
// Ambrel is to end; a process that ends lets them go too.
class AmbrelInstance {
public:
    // False when another Ambrel of the index and folder runs or waits to: it serves the systems
    // of this folder. Else waits while the index's lock is held (by the Ambrel of another folder
    // that had the index before: told to close, it lets go once it sees the index taken by
    // this folder) and returns true holding both.
    bool Acquire(const AmbrelCommandLine& commandLine);
    void Release();

    // The name of the folder's lock: the index and a digest of the folder, which may be longer
    // than a lock's name.
    static std::string FolderLockName(const AmbrelCommandLine& commandLine);

private:
    SingleInstanceLock folder_;
    SingleInstanceLock terminal_;
};

} // namespace kalvoris::ambrel
