/*
 * Builds the list of offered terminal names in ChoiceRank order, and maps a picked name back to
 * its terminal code by searching TerminalKinds.
 */
#include "project/dialogs/TerminalSelection.h"

namespace kalvoris {

TerminalAvailability::TerminalAvailability() {
    for (const TerminalKindInfo& kind : TerminalKinds)
        offered[kind.Code] = kind.Offer == TerminalOffer::Always;
}

TerminalSelection::TerminalSelection(const TerminalAvailability& available) {
    for (TerminalCode code : TerminalKindsBy(&TerminalKindInfo::ChoiceRank))
        if (available[code])
            items_.push_back(TerminalKinds[code].Name);
}

int TerminalSelection::Result(int index) const {
    // An index outside the list, such as -1 for no selection, gives -1.
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return -1;
    return CodeOf(items_[static_cast<std::size_t>(index)]);
}

int TerminalSelection::CodeOf(const std::string& name) {
    for (const TerminalKindInfo& kind : TerminalKinds)
        if (name == kind.Name)
            return kind.Code;
    return -1;
}

} // namespace kalvoris
