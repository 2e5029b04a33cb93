/*
 * Builds the list of terminal names offered for a new leg: Quik and Meta Trader first, then each
 * optional terminal that is available, in a fixed order. An index into that list, or a name, is
 * mapped back to a TerminalCode by matching the exact text.
 */
#include "project/TerminalSelection.h"

#include "core/structure/TradeInstrument.h"

namespace kalvoris {

TerminalSelection::TerminalSelection(const TerminalAvailability& available) {
    items_ = {"Quik", "Meta Trader"};
    const std::pair<bool, const char*> optional[] = {
        {available.SaxoTrader, "SaxoTrader"},
        {available.Integral, "Integral"},
        {available.Cqg, "CQG"},
        {available.Lmax, "LMAX"},
        {available.Rithmic, "Rithmic"},
        {available.DxFeed, "dxFeed"},
    };
    // The order follows this array, not the order of TerminalAvailability's fields.
    for (const auto& [offered, name] : optional)
        if (offered)
            items_.push_back(name);
}

int TerminalSelection::Result(int index) const {
    // An index outside the list, -1 included, gives -1.
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return -1;
    return CodeOf(items_[static_cast<std::size_t>(index)]);
}

int TerminalSelection::CodeOf(const std::string& name) {
    // QuoteSpeed is known here but is never offered by the constructor, so only CodeOf can yield
    // its code.
    const std::pair<const char*, int> codes[] = {
        {"Quik", TerminalQuik},
        {"Meta Trader", TerminalMetaTrader},
        {"SaxoTrader", TerminalSaxoTrader},
        {"QuoteSpeed", TerminalQuoteSpeed},
        {"Integral", TerminalIntegral},
        {"CQG", TerminalCqg},
        {"Rithmic", TerminalRithmic},
        {"dxFeed", TerminalDxFeed},
        {"LMAX", TerminalLmax},
    };
    for (const auto& [text, code] : codes)
        if (name == text)
            return code;
    return -1;
}

} // namespace kalvoris
