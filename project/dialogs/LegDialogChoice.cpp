/*
 * Maps a terminal code to the dialog kind and caption of its leg, and builds a new leg with that
 * terminal's presets. The lookups go through TerminalKindOf, so a code it does not know yields
 * LegDialogKind::None, an empty name and no account preset.
 */
#include "project/dialogs/LegDialogChoice.h"

#include "core/structure/TradeInstrument.h"

namespace kalvoris {

LegDialogKind LegDialogChoice::KindOf(int terminalCode) {
    const TerminalKindInfo* kind = TerminalKindOf(terminalCode);
    return kind != nullptr ? kind->Dialog : LegDialogKind::None;
}

std::string LegDialogChoice::LeadingName(int terminalCode) {
    if (KindOf(terminalCode) != LegDialogKind::SimpleLeading)
        return {};
    return TerminalKinds[static_cast<std::size_t>(terminalCode)].Name;
}

bool LegDialogChoice::TimeSourceFixed(int terminalCode) {
    return terminalCode == TerminalCqg;
}

std::string LegDialogChoice::LeadingCaption(const std::string& caption, const std::string& name,
                                            const std::string& languageName) {
    // Without a language file the built-in texts, which are Russian, are shown.
    if (languageName == "Russian" || languageName.empty())
        return caption + " " + name;
    return name + " " + caption;
}

std::unique_ptr<TradeInstrument> LegDialogChoice::NewLeg(int terminalCode, int side) {
    auto leg = std::make_unique<TradeInstrument>();
    leg->Terminal = static_cast<uint8_t>(terminalCode);
    leg->ClassCode = "UNDEF";
    leg->SecCode = "UNDEF";
    leg->SpredSide = side;
    if (const TerminalKindInfo* kind = TerminalKindOf(terminalCode))
        leg->Account = kind->LegAccount;
    if (terminalCode == TerminalCqg) {
        leg->BidDDEItem = "Bid";
        leg->AskDDEItem = "Ask";
        // CQG legs take the computer's time, which matches TimeSourceFixed.
        leg->DateTimeSource = 1;
    }
    return leg;
}

} // namespace kalvoris
