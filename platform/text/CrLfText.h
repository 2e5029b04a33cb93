#pragma once

#include <string>
#include <string_view>

namespace kalvoris {

// The text's lines, each ended by LF or CR LF, joined with CR LF: the form in which the program
// holds a script text whatever the file used. A line break at the very end ends the last line
// and adds no empty one; a CR not followed by LF stays in its line.
std::string JoinLinesWithCrLf(std::string_view text);

} // namespace kalvoris
