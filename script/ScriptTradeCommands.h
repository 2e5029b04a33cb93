#pragma once

namespace kalvoris {

class PositionDispatch;
class StructureScriptMarket;

// Binds the script's buy, sell and close commands to the position dispatch, so that they act as
// the trading panel's buttons (PositionDispatch::SpreadCommand). The commands run on the main
// thread; both objects must outlive the binding's use.
void BindScriptTradeCommands(StructureScriptMarket& market, PositionDispatch& dispatch);

} // namespace kalvoris
