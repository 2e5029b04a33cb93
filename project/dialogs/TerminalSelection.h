#pragma once

#include "core/structure/TerminalKinds.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kalvoris {

// The terminal kinds offered for a new leg, by terminal code: at first those always offered
// (QUIK, MetaTrader, CQG); the start-up adds those whose bridge program it found.
struct TerminalAvailability {
    TerminalAvailability();
    bool& operator[](int code) { return offered[static_cast<std::size_t>(code)]; }
    bool operator[](int code) const { return offered[static_cast<std::size_t>(code)]; }

    std::array<bool, TerminalKindCount> offered{};
};

// The choice of the source of a new leg: the offered names, in their fixed order, and the
// TerminalCode of a chosen name.
class TerminalSelection {
public:
    explicit TerminalSelection(const TerminalAvailability& available);

    // Fixed names, not translated; the first is selected when the list is shown.
    const std::vector<std::string>& Items() const { return items_; }
    // The TerminalCode of the item at index; -1 when nothing is chosen.
    int Result(int index) const;

    // The TerminalCode of a name, compared exactly; -1 for any other text.
    static int CodeOf(const std::string& name);

private:
    std::vector<std::string> items_;
};

} // namespace kalvoris
