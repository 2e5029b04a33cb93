#pragma once

#include <string>
#include <vector>

namespace kalvoris {

// The terminal kinds whose bridge program the start-up found (CQG is always there). QUIK and
// MetaTrader are always offered.
struct TerminalAvailability {
    bool SaxoTrader = false;
    bool Integral = false;
    bool Cqg = true;
    bool Rithmic = false;
    bool DxFeed = false;
    bool Lmax = false;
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
