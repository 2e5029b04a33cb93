#include "bridges/ambrel/AmbrelCommandLine.h"

#include <cctype>
#include <charconv>

namespace kalvoris::ambrel {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) {
        --e;
    }
    return s.substr(b, e - b);
}

} // namespace

AmbrelCommandLine AmbrelCommandLine::Parse(const std::string& line) {
    AmbrelCommandLine result;
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) {
        return result;
    }
    result.terminalIdText = trim(line.substr(0, comma));
    result.quikPath = trim(line.substr(comma + 1));
    int value = 0;
    const char* begin = result.terminalIdText.data();
    const char* end = begin + result.terminalIdText.size();
    const auto [p, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc() && p == end) {
        result.terminal = value;
    }
    return result;
}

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
    return ("AmbrelMutex" + terminalIdText).substr(0, 255);
}

std::string AmbrelCommandLine::Caption(const std::string& base) const {
    return base + " - ID:" + terminalIdText + " " + quikPath;
}

} // namespace kalvoris::ambrel
