#include "script/ScriptTradeCommands.h"

#include "core/execution/PositionDispatch.h"
#include "core/services/MainWindowServices.h"
#include "script/StructureScriptMarket.h"

void BindScriptTradeCommands(StructureScriptMarket& market, PositionDispatch& dispatch) {
    market.IsSignalBusy = [&dispatch] { return dispatch.SignalBusy.load() != 0; };
    market.MarkSignalBusy = [&dispatch] { dispatch.SignalBusy = 1; };
    market.MoveSpreadPosition = [&dispatch](int target) {
        dispatch.SetSpreadPosition(target);
        if (kalvoris::MainWindowServices* services = dispatch.Ctx().Services)
            services->UpdateTradePanel();
    };
}
