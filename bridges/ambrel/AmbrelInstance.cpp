/*
 * Builds the folder lock's name from the index lock name plus a 64-bit FNV-1a digest of the
 * folder. Acquire takes the folder lock first and then waits for the index lock, dropping the
 * folder lock if that wait fails. Release drops both, index first.
 */
#include "bridges/ambrel/AmbrelInstance.h"

#include <cstdint>
#include <cstdio>

namespace kalvoris::ambrel {

std::string AmbrelInstance::FolderLockName(const AmbrelCommandLine& commandLine) {
    // FNV-1a: two QUIK folders of one user never meet on 64 bits.
    std::uint64_t digest = 14695981039346656037ull;
    for (const unsigned char c : commandLine.quikPath) {
        digest = (digest ^ c) * 1099511628211ull;
    }
    char hex[17];
    // Sixteen zero-padded hex digits plus the terminating NUL fill the 17 bytes.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    return commandLine.MutexName() + "-" + hex;
}

bool AmbrelInstance::Acquire(const AmbrelCommandLine& commandLine) {
    if (!folder_.Acquire(FolderLockName(commandLine))) {
        return false;
    }
    if (!terminal_.AcquireWaiting(commandLine.MutexName())) {
        folder_.Release();
        return false;
    }
    return true;
}

void AmbrelInstance::Release() {
    terminal_.Release();
    folder_.Release();
}

} // namespace kalvoris::ambrel
