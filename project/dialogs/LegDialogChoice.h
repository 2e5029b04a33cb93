#pragma once

#include "core/structure/TerminalKinds.h"

#include <memory>
#include <string>

namespace kalvoris {

class TradeInstrument;

struct LegDialogChoice {
    static LegDialogKind KindOf(int terminalCode);
    // The terminal's name that the simple dialog's caption carries; empty for other codes.
    static std::string LeadingName(int terminalCode);
    // A CQG leg always takes the computer's time.
    static bool TimeSourceFixed(int terminalCode);
    // The simple dialog's caption: the localised caption, then the name, in Russian; the name
    // first in any other language.
    static std::string LeadingCaption(const std::string& caption, const std::string& name,
                                      const std::string& languageName);

    // A new leg of the terminal on a side (-1 short, 1 long): the leg defaults, "UNDEF" codes and
    // the presets of the terminal (its bridge terminal number as the account; CQG: the "Bid" and
    // "Ask" items and the computer's time).
    static std::unique_ptr<TradeInstrument> NewLeg(int terminalCode, int side);
};

} // namespace kalvoris
