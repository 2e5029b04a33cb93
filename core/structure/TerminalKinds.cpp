/*
 * Gives range-checked access to rows of the TerminalKinds table, and rank-ordered code lists that
 * leave out unranked kinds.
 */
#include "core/structure/TerminalKinds.h"

namespace kalvoris {

const TerminalKindInfo* TerminalKindOf(int code) {
    if (code < 0 || code >= static_cast<int>(TerminalKinds.size()))
        return nullptr;
    return &TerminalKinds[static_cast<std::size_t>(code)];
}

std::vector<TerminalCode> TerminalKindsBy(int TerminalKindInfo::*rank) {
    std::vector<TerminalCode> codes;
    // TerminalCodesBy puts kinds ranked -1 first. By ChoiceRank, only QuoteSpeed is dropped, and
    // the rest follow ranks 0 to 7.
    for (TerminalCode code : TerminalCodesBy(rank))
        if (TerminalKinds[code].*rank >= 0)
            codes.push_back(code);
    return codes;
}

} // namespace kalvoris
