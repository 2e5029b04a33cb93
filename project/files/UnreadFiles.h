#pragma once

#include "core/structure/ProjectSettings.h"

#include <string>
#include <vector>

namespace kalvoris {

class MainFormTexts;
class MainWindowServices;

// The files of one kind (quote data, script) that the program failed to read.

// Remembers that path failed to read.
void MarkUnread(std::vector<UnreadFile>& files, const std::string& path);
// path has been read whole, or the user chose to write it: the saves may write it again.
void ForgetUnread(std::vector<UnreadFile>& files, const std::string& path);
// Whether a save must leave path as it was; the first time for each file the log says so.
bool KeepUnread(std::vector<UnreadFile>& files, const std::string& path,
                MainWindowServices& services, const MainFormTexts& texts);

} // namespace kalvoris
