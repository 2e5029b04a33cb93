#pragma once

#include <string>

namespace kalvoris {

// Paths as the project and settings files store them: relative to a base folder, with '/'. Files
// made on Windows may hold '\' and full paths with a drive letter.

// The full path of a stored path: '\' read as '/', a relative path taken against `folder`, "." and
// ".." steps resolved. A full path (also one with a drive letter) stays full; empty stays empty.
std::string ExpandStoredPath(const std::string& stored, const std::string& folder);

// The path relative to `folder` with ".." steps as needed and '/' between names; a path with
// another root (a drive letter) stays full; empty stays empty.
std::string RelativeStoredPath(const std::string& path, const std::string& folder);

} // namespace kalvoris
