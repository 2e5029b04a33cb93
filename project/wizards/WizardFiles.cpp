/*
 * Small file helpers for the wizards: a whole-file copy that writes the target through
 * SaveFileAtomically, the file-name part of a path, and a test of whether a symbol name can be
 * used.
 */
#include "project/wizards/WizardFiles.h"

#include "platform/text/AtomicFileWriter.h"

#include <fstream>
#include <iterator>

namespace kalvoris {

bool CopyFileBytes(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    // Reads the whole source into memory; bad() catches a read error partway through, while
    // reaching the end of the file is normal.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    return SaveFileAtomically(to, bytes);
}

std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SymbolNameUsable(const std::string& name) {
    return !name.empty() && name.find_first_of("[],=\r\n") == std::string::npos;
}

} // namespace kalvoris
