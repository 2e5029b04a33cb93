#pragma once

#include <string>
#include <vector>

namespace kalvoris::ambrel {

// Ambrel's command line: the Gorrick terminal index, a "," and the QUIK folder.
struct AmbrelCommandLine {
    std::string terminalIdText;
    std::string quikPath;
    int terminal = 0; // terminalIdText as a number, 0 when it is none

    // The text before the first "," and the rest, each trimmed of blanks; without a "," both
    // stay empty.
    static AmbrelCommandLine Parse(const std::string& line);
    // The program's arguments joined by blanks, then parsed.
    static AmbrelCommandLine FromArguments(const std::vector<std::string>& arguments);

    // The single-instance lock's name, at most 255 characters.
    std::string MutexName() const;
    // The window caption: base, " - ID:", the index text, a blank and the folder.
    std::string Caption(const std::string& base) const;
};

} // namespace kalvoris::ambrel
