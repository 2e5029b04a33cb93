#pragma once

#include <array>
#include <string>

namespace kalvoris {

// The time frames offered in the settings: a name per entry of the list and its minutes per bar
// (0: every quote is a point).
struct TimeFrameList {
    static constexpr int Count = 11;
    static const std::array<const char*, Count> Names;
    static const std::array<int, Count> Minutes;
};

// The minutes of a listed name, compared exactly; 0 for any other text.
int TimeFrameToMinutes(const std::string& name);
// The list index of a time frame; -1 for minutes the list does not hold, so that such a frame is
// never shown as another entry.
int MinutesToTimeFrameIndex(int minutes);

} // namespace kalvoris
