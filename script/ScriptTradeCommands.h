#pragma once

class PositionDispatch;
class StructureScriptMarket;

// Binds the script's buy, sell and close commands to the position dispatch, so that they act as
// the trading panel's buttons: nothing while SignalBusy is set, else SignalBusy := 1, the target
// handed to SetSpreadPosition (which bounds it by MaxQuantity) and the panel refreshed. The
// commands run on the main thread; both objects must outlive the binding's use.
void BindScriptTradeCommands(StructureScriptMarket& market, PositionDispatch& dispatch);
