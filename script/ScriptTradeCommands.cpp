/*
 * Routes the script's trade commands to the position dispatch through the market's TradeCommand
 * call.
 */
#include "script/ScriptTradeCommands.h"

#include "core/execution/PositionDispatch.h"
#include "script/StructureScriptMarket.h"

namespace kalvoris {

void BindScriptTradeCommands(StructureScriptMarket& market, PositionDispatch& dispatch) {
    market.TradeCommand = [&dispatch](int type, int units) { dispatch.SpreadCommand(type, units); };
}

} // namespace kalvoris
