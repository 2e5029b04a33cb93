/*
 * Builds a leg as a project file would give it: a TQBR instrument added to the engine's structure
 * and to its short or long list by the sign of side, with a series created only when it collects.
 */
#include "support/CommandsTestKit.h"

#include "core/series/InstrumentSeries.h"

namespace kalvoris::test {

TradeInstrument* CommandsProgram::AddLeg(const std::string& code, int side, bool collect,
                                         double weight) {
    TradingStructure& structure = engine->Structure();
    auto* leg = new TradeInstrument();
    leg->ClassCode = "TQBR";
    leg->SecCode = code;
    leg->SpredSide = side;
    leg->Weight = weight;
    leg->CollectData = collect ? 1 : 0;
    structure.Instruments.Push(leg);
    (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
    if (collect)
        CreateInstrumentSeries(engine->Series(), leg);
    return leg;
}

} // namespace kalvoris::test
