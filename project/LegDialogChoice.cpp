/*
 * Chooses the leg dialog and the starting values from a terminal code. KindOf maps each known code
 * to a dialog kind, with four terminals sharing one simple dialog. For those four, LeadingName
 * gives the name that LeadingCaption joins to the caption, in an order set by the interface
 * language. NewLeg builds a fresh leg for a terminal.
 */
#include "project/LegDialogChoice.h"

#include "core/structure/TradeInstrument.h"

namespace kalvoris {

LegDialogKind LegDialogChoice::KindOf(int terminalCode) {
    switch (terminalCode) {
    case TerminalQuik:
        return LegDialogKind::Quik;
    case TerminalMetaTrader:
        return LegDialogKind::MetaTrader;
    case TerminalRithmic:
        return LegDialogKind::Rithmic;
    case TerminalIntegral:
        return LegDialogKind::Integral;
    case TerminalSaxoTrader:
    case TerminalCqg:
    case TerminalDxFeed:
    case TerminalLmax:
        return LegDialogKind::SimpleLeading;
    // Codes not listed here get no dialog.
    default:
        return LegDialogKind::None;
    }
}

std::string LegDialogChoice::LeadingName(int terminalCode) {
    switch (terminalCode) {
    case TerminalSaxoTrader:
        return "SaxoTrader";
    case TerminalCqg:
        return "CQG";
    case TerminalDxFeed:
        return "dxFeed";
    case TerminalLmax:
        return "LMAX";
    // Terminals outside the simple-dialog group have an empty name.
    default:
        return {};
    }
}

bool LegDialogChoice::TimeSourceFixed(int terminalCode) {
    // Only CQG has a fixed time source, matching the DateTimeSource of 1 that NewLeg gives CQG
    // legs.
    return terminalCode == TerminalCqg;
}

// Example: caption "Leg" with name "CQG" gives "Leg CQG" for Russian or no language, and "CQG Leg"
// for any other language.
std::string LegDialogChoice::LeadingCaption(const std::string& caption, const std::string& name,
                                            const std::string& languageName) {
    // Without a language file the built-in texts, which are Russian, are shown.
    if (languageName == "Russian" || languageName.empty())
        return caption + " " + name;
    return name + " " + caption;
}

// The caller owns the returned leg. Class and security codes start as "UNDEF", and the spread side
// is taken as given.
std::unique_ptr<TradeInstrument> LegDialogChoice::NewLeg(int terminalCode, int side) {
    auto leg = std::make_unique<TradeInstrument>();
    leg->Terminal = static_cast<uint8_t>(terminalCode);
    leg->ClassCode = "UNDEF";
    leg->SecCode = "UNDEF";
    leg->SpredSide = side;
    switch (terminalCode) {
    case TerminalCqg:
        leg->BidDDEItem = "Bid";
        leg->AskDDEItem = "Ask";
        // Matches TimeSourceFixed, which reports CQG's time source as fixed.
        leg->DateTimeSource = 1;
        break;
    case TerminalRithmic:
        // Each of these three terminals gets its own fixed account number, and other terminals
        // keep the default.
        leg->Account = 71;
        break;
    case TerminalDxFeed:
        leg->Account = 72;
        break;
    case TerminalLmax:
        leg->Account = 73;
        break;
    default:
        break;
    }
    return leg;
}

} // namespace kalvoris
