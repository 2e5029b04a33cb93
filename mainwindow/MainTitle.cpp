/*
 * Builds the main window's caption from the program title, the system id and the security codes of
 * the structure's legs.
 */
#include "mainwindow/MainTitle.h"

#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"

namespace kalvoris {

namespace {

// Joins the codes with ", ": legs coded A and B give "A, B", and no legs give an empty string.
std::string Codes(const DynArray<TradeInstrument*>& legs) {
    std::string codes;
    for (const TradeInstrument* leg : legs) {
        if (!codes.empty())
            codes += ", ";
        codes += leg->SecCode;
    }
    return codes;
}

} // namespace

std::string MainTitle(const TradingStructure& structure) {
    std::string title = std::string(ProgramTitle) + " - ID:" + std::to_string(structure.SystemID);
    const bool shortLegs = structure.ShortLegs.Count > 0;
    const bool longLegs = structure.LongLegs.Count > 0;
    if (!shortLegs && !longLegs)
        return title;
    title += " - [" + Codes(structure.ShortLegs);
    // The separator appears only when both sides have legs. For example, system 7 with only a
    // short leg X gives "Kalvoris 2.2 - ID:7 - [X]".
    if (shortLegs && longLegs)
        title += " - ";
    return title + Codes(structure.LongLegs) + "]";
}

} // namespace kalvoris
