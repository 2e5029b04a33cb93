#pragma once

#include "core/base/DynArray.h"
#include "core/marketdata/sources/EErr.h"
#include "exchange/Ostrix.h"

#include <string>

namespace kalvoris {

class TradingStructure;
class MainWindowServices;

enum : int {
    MT_COMMAND_ADD_MT4_SYMBOL = 103,
    MT_COMMAND_GET_TERMINAL_SYMBOL_COUNT = 104,
    MT_COMMAND_GET_TERMINAL_SYMBOL = 105,
    MT_COMMAND_GET_MARKET_INFO = 106,
    MT_COMMAND_GET_SYMBOL_INFO = 107,
    MT_COMMAND_GET_SERIES_INFO = 200,
    MT_COMMAND_GET_BAR_INFO = 201,
    MT_COMMAND_GET_BAR_INFO_2 = 202,
    MT_COMMAND_FILE_MAP_SERIE = 203,
    MT_COMMAND_CLOSE_FILE_MAP = 204,
};

// Asks a MetaTrader terminal, through Ostrix, for symbol properties and price history. Runs on the
// main thread: while it waits for a reply it lets the window process its messages. Every failure
// raises EErr.
class MTCommandClient {
public:
    struct Options {
        // The terminal every command is addressed to (the key of the Ostrix relation).
        int Terminal = 0;
        // To wait for the reply to one command.
        unsigned CommandTimeoutMs = 10000;
        // For a whole not-ready retry loop, and for the wait on a file-map mutex.
        unsigned DataTimeoutMs = 60000;
    };

    // Every command's id comes from the structure's one id counter, shared with the order side.
    MTCommandClient(exchange::OstrixLibrary& ostrix, int systemId, MainWindowServices& services,
                    TradingStructure& structure, Options options);
    MTCommandClient(exchange::OstrixLibrary& ostrix, int systemId, MainWindowServices& services,
                    TradingStructure& structure)
        : MTCommandClient(ostrix, systemId, services, structure, Options()) {}

    // May change between commands.
    Options Settings;

    int GetMTMarketInfo(const std::string& symbol, int mode, double& value);
    int GetMTSymbolInfo(const std::string& symbol, int field, std::string& text, double& value);
    int GetMTBarsCount(const std::string& symbol, int timeFrame);
    // -2 when the terminal stays not ready for DataTimeoutMs.
    int GetMTBarInfo(const std::string& symbol, int p1, int p2, int p3, int p4, int p5,
                     double& value);
    int GetMTBarIndex(const std::string& symbol, int p1, int p2, int p3, int p4, double& value);
    int GetMTSerie(const std::string& symbol, int p1, int p2, int count, int p4, int kind,
                   DynArray<double>& values);

    // The terminal's symbol list for the wizard.
    int GetMTSymbolCount();
    std::string GetMTSymbol(int index);

private:
    enum class Outcome { Replied, SetFailed, TimedOut };

    Outcome Exchange(int code, const std::string& symbol, const double (&p)[5],
                     exchange::ExtendedReplyEntry& reply, bool extended);
    // Exchange with the common messages: -1 set, -2 time-out, -3 error other than allowedError.
    exchange::ExtendedReplyEntry Command(int code, const std::string& symbol, const double (&p)[5],
                                         bool extended, int allowedError = 0);
    int NotReadyLoop(int code, const std::string& symbol, const double (&p)[5], double& value);
    void ReadSerie(int map, int count, int kind, DynArray<double>& values);
    void CloseReportedMap(const std::string& symbol, int map);

    exchange::OstrixLibrary& ostrix_;
    int systemId_;
    MainWindowServices& services_;
    TradingStructure& structure_;
};

} // namespace kalvoris
