/*
 * Splits the command text "index,folder" into trimmed parts and reads the index as a number. The
 * lock name and the window caption are built from these parts.
 */
#include "bridges/ambrel/AmbrelCommandLine.h"
#include "platform/text/Trim.h"

#include <cctype>
#include <charconv>

namespace kalvoris::ambrel {

namespace {} // namespace

AmbrelCommandLine AmbrelCommandLine::Parse(const std::string& line) {
    AmbrelCommandLine result;
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) {
        return result;
    }
    result.terminalIdText = kalvoris::TrimmedText(line.substr(0, comma), kalvoris::WhiteSpace);
    result.quikPath = kalvoris::TrimmedText(line.substr(comma + 1), kalvoris::WhiteSpace);
    int value = 0;
    const char* begin = result.terminalIdText.data();
    const char* end = begin + result.terminalIdText.size();
    // The terminal is set only when the whole trimmed index text is an int. "12" gives 12, while
    // "12a" and "+5" leave it at 0.
    const auto [p, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc() && p == end) {
        result.terminal = value;
    }
    return result;
}

// Arguments are rejoined with single blanks, so {"3,C:/My", "Folder"} parses to the folder "C:/My
// Folder".
AmbrelCommandLine AmbrelCommandLine::FromArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += arguments[i];
    }
    return Parse(line);
}

std::string AmbrelCommandLine::MutexName() const {
    // "AmbrelMutex" takes 11 characters, so index text past 244 characters is cut off.
    return ("AmbrelMutex" + terminalIdText).substr(0, 255);
}

std::string AmbrelCommandLine::Caption(const std::string& base) const {
    return base + " - ID:" + terminalIdText + " " + quikPath;
}

} // namespace kalvoris::ambrel
