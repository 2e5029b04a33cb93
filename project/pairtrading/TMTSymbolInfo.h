#pragma once

#include <string>

namespace kalvoris {

// What the pair-trading wizard knows of one MetaTrader symbol.
struct TMTSymbolInfo {
    std::string Name;
    int Index = -1;             // its group in the wizard's history
    std::string SymbolInfoText; // symbol-info field 0, kept as it came
    std::string Currency;       // symbol-info field 1
    double Point = 0;           // market-info mode 11
    int Digits = 0;             // 12
    double LotSize = 0;         // 15
    double MinLot = 0;          // 23
    double LotStep = 0;         // 24
    int ProfitCalcMode = 0;     // 27
    double TickSize = 0;        // 17
    double TickValue = 0;       // 16, corrected by the profit calculation mode
};

} // namespace kalvoris
