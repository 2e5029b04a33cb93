#pragma once

#include <string>

namespace kalvoris {

// Copies a file byte for byte over the target (created or replaced through a temporary file).
// False when the source cannot be read or the target not written; the target is then as it was.
bool CopyFileBytes(const std::string& from, const std::string& to);

// The file-name part of a path written with '/' or '\'.
std::string FileNamePart(const std::string& path);

// False for an empty name and for one with square brackets, ',', '=' or a line break: it would
// break a leg's section of the project file or the quote data file's header.
bool SymbolNameUsable(const std::string& name);

} // namespace kalvoris
