#pragma once

#include "core/marketdata/sources/EErr.h"
#include "peers/metatrader/MetaTraderHistory.h"
#include "project/pairtrading/MTQueries.h"

#include <map>
#include <string>
#include <vector>

namespace kalvoris::test {

// A terminal as a table: every symbol's text fields, market information and history, answered
// as the simulated MetaTrader side answers them. A symbol missing from the table raises the
// command client's error.
class FakeMTQueries : public MTQueries {
public:
    struct Symbol {
        std::string Currency = "USD";
        std::map<int, double> Market; // by mode; 0 for the others
        peers::MetaTraderHistory History;
    };
    std::map<std::string, Symbol> Symbols;
    // Raised by the next query of this symbol, once set.
    std::string FailingSymbol;
    int Queries = 0;

    // A minute history of `count` bars from (date, 00:00) with the closes made by close(i).
    template <typename F>
    static peers::MetaTraderHistory Minutes(int date, int first, int count, F close) {
        peers::MetaTraderHistory history;
        for (int i = first; i < first + count; ++i) {
            peers::MetaTraderBar bar;
            bar.date = date;
            bar.time = (i / 60) * 10000 + (i % 60) * 100;
            bar.close = close(i);
            history.bars.push_back(bar);
        }
        return history;
    }

    int GetMTSymbolInfo(const std::string& symbol, int field, std::string& text) override {
        const Symbol& s = Find(symbol);
        text = field == 1 ? s.Currency : symbol;
        return 0;
    }
    int GetMTMarketInfo(const std::string& symbol, int mode, double& value) override {
        const Symbol& s = Find(symbol);
        const auto found = s.Market.find(mode);
        value = found == s.Market.end() ? 0 : found->second;
        return 0;
    }
    int GetMTBarsCount(const std::string& symbol, int) override {
        return Find(symbol).History.Count();
    }
    int GetMTBarInfo(const std::string& symbol, int shift, int, int what, double& value) override {
        const peers::MetaTraderBar* bar = Find(symbol).History.AtShift(shift);
        if (bar == nullptr)
            throw EErr(-3, "Command MT_COMMAND_GET_BAR_INFO return error 2");
        value = what == 0 ? bar->date : bar->time;
        return 0;
    }
    int GetMTBarIndex(const std::string& symbol, int date, int time, int, double& value) override {
        value = Find(symbol).History.ShiftAt(date, time);
        return value < 0 ? -2 : 0;
    }
    int GetMTSerie(const std::string& symbol, int date, int time, int count, int, int kind,
                   DynArray<double>& values) override {
        values.SetCount(0);
        for (double v : Find(symbol).History.Serie(date, time, count, kind))
            values.Push(v);
        return 0;
    }

private:
    const Symbol& Find(const std::string& symbol) {
        ++Queries;
        if (symbol == FailingSymbol)
            throw EErr(-2, "Timeout command MT_COMMAND_GET_MARKET_INFO response");
        const auto found = Symbols.find(symbol);
        if (found == Symbols.end())
            throw EErr(-3, "Command MT_COMMAND_GET_MARKET_INFO return error 1");
        return found->second;
    }
};

} // namespace kalvoris::test
