#pragma once

#include "core/base/DynArray.h"
#include "core/marketdata/sources/MTCommandClient.h"

#include <string>

namespace kalvoris {

// The MetaTrader command client's queries that the pair-trading analysis makes, as an interface,
// so the analysis runs against a terminal or a table of a test. Each returns 0 or a negative code
// and may raise EErr.
class MTQueries {
public:
    virtual ~MTQueries() = default;
    virtual int GetMTSymbolInfo(const std::string& symbol, int field, std::string& text) = 0;
    virtual int GetMTMarketInfo(const std::string& symbol, int mode, double& value) = 0;
    // The number of bars; 0 or below: none.
    virtual int GetMTBarsCount(const std::string& symbol, int timeFrame) = 0;
    // what 0: the bar's date code, 1: its time code; shift 0 is the newest bar.
    virtual int GetMTBarInfo(const std::string& symbol, int shift, int timeFrame, int what,
                             double& value) = 0;
    // The shift of the bar at that date and time.
    virtual int GetMTBarIndex(const std::string& symbol, int dateCode, int timeCode, int timeFrame,
                              double& value) = 0;
    // count values ending at the bar of the end date and time, oldest first; kind 0 date codes,
    // 1 time codes, 5 closes.
    virtual int GetMTSerie(const std::string& symbol, int endDate, int endTime, int count,
                           int timeFrame, int kind, DynArray<double>& values) = 0;
};

// The queries through the command client, addressed to its terminal.
class MTCommandClientQueries : public MTQueries {
public:
    explicit MTCommandClientQueries(MTCommandClient& client) : client_(client) {}

    int GetMTSymbolInfo(const std::string& symbol, int field, std::string& text) override {
        double value = 0;
        return client_.GetMTSymbolInfo(symbol, field, text, value);
    }
    int GetMTMarketInfo(const std::string& symbol, int mode, double& value) override {
        return client_.GetMTMarketInfo(symbol, mode, value);
    }
    int GetMTBarsCount(const std::string& symbol, int timeFrame) override {
        return client_.GetMTBarsCount(symbol, timeFrame);
    }
    int GetMTBarInfo(const std::string& symbol, int shift, int timeFrame, int what,
                     double& value) override {
        return client_.GetMTBarInfo(symbol, shift, 0, 0, timeFrame, what, value);
    }
    int GetMTBarIndex(const std::string& symbol, int dateCode, int timeCode, int timeFrame,
                      double& value) override {
        // 7 is passed on as the command's fourth number; its meaning is the terminal's.
        return client_.GetMTBarIndex(symbol, dateCode, timeCode, timeFrame, 7, value);
    }
    int GetMTSerie(const std::string& symbol, int endDate, int endTime, int count, int timeFrame,
                   int kind, DynArray<double>& values) override {
        return client_.GetMTSerie(symbol, endDate, endTime, count, timeFrame, kind, values);
    }

private:
    MTCommandClient& client_;
};

} // namespace kalvoris
