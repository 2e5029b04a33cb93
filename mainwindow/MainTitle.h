#pragma once

#include <string>

namespace kalvoris {

class TradingStructure;

// The main window's title: "Kalvoris 2.2 - ID:" and the system id, then the codes of the short
// and the long legs in brackets when there are legs.
std::string MainTitle(const TradingStructure& structure);

inline constexpr const char* ProgramTitle = "Kalvoris 2.2";

// The bare names that callers put a folder in front of.
inline std::string DefaultProjectFileName() {
    return "NewProject.ini";
}
inline std::string DefaultDataFileName() {
    return "data.txt";
}

} // namespace kalvoris
