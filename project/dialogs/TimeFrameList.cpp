/*
 * Holds the time-frame names and their bar lengths as two parallel arrays indexed alike, and finds
 * one from the other by linear search.
 */
#include "project/dialogs/TimeFrameList.h"

namespace kalvoris {

const std::array<const char*, TimeFrameList::Count> TimeFrameList::Names = {
    "Tick", "M1", "M5", "M10", "M15", "M30", "H1", "H4", "D1", "W1", "MN"};
const std::array<int, TimeFrameList::Count> TimeFrameList::Minutes = {
    0, 1, 5, 10, 15, 30, 60, 240, 1440, 10080, 43200};

// For example, "H4" gives 240, while "h4" gives 0, the same as "Tick".
int TimeFrameToMinutes(const std::string& name) {
    for (int i = 0; i < TimeFrameList::Count; ++i)
        if (name == TimeFrameList::Names[i])
            return TimeFrameList::Minutes[i];
    return 0;
}

int MinutesToTimeFrameIndex(int minutes) {
    for (int i = 0; i < TimeFrameList::Count; ++i)
        if (minutes == TimeFrameList::Minutes[i])
            return i;
    return -1;
}

} // namespace kalvoris
