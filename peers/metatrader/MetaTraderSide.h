#pragma once

#include "exchange/Ostrix.h"
#include "peers/metatrader/MetaTraderHistory.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kalvoris::peers {

// How the simulated MetaTrader side treats the next commands; read from "metatrader.ini" in its
// folder before each command, so a test can change it between trades.
struct MetaTraderBehaviour {
    std::string fill = "full";   // orders: "full", "partial" (half, to hundredths) or "none"
    bool answer = true;          // false: orders are taken and never answered
    int orderError = 0;          // error of order replies
    int notReadyReplies = 0;     // 200, 201 and 202 answer "not ready" (error 1) this often first
    bool holdMapLock = false;    // 203: the map's lock is never released
    bool shortMap = false;       // 203: the map holds half of the asked count
    int reportedMap = -1;        // 203: reports this map number, making no map ("mapnumber")
    std::map<int, int> failures; // "fail.<code>=<n>": commands of that code answered with error n
    std::vector<int> silent;     // "silent=<code>": commands of that code are never answered
                                 // (orders as stored, e.g. -4000: neither executed nor answered)
    // "symbols=A,B,C": the terminal's symbol list (104, 105) instead of the built-in one.
    std::vector<std::string> symbols;
    std::map<std::string, std::string> currencies; // "currency.<symbol>=<text>" (107 field 1)
    std::map<std::string, double> marketInfo;      // "market.<symbol>.<mode>=<value>" (106)
    bool freeze = false; // commands wait in the queue until cleared, then are served
    // A terminal side that answers wrongly: "replyvalue=<real>" (nan, inf, -0.1, 1e308 ..) is the
    // value of every order reply instead of the lots filled; "position=<real>" the position of
    // every record sent; "records=0" sends no record when an order fills (ReportPositions does).
    std::optional<double> replyValue;
    std::optional<double> positionValue;
    bool positionRecords = true;

    static MetaTraderBehaviour FromText(const std::string& text);
    static MetaTraderBehaviour FromFolder(const std::string& folder);
};

struct MetaTraderSymbol {
    std::string name;
    double bid = 0;
    double ask = 0;
    int digits = 5;
};

// The program inside a MetaTrader terminal, simulated: serves its relation's commands in Ostrix
// (subscriptions, orders, queries and series through file maps) and writes quotes and positions.
class MetaTraderSide {
public:
    MetaTraderSide(exchange::OstrixLibrary& ostrix, int terminal, std::string folder);

    // AddActiveTerminal / RemoveActiveTerminal.
    bool Start();
    void Stop();

    // Serves every queued command; returns how many were served.
    int Poll();
    // Sleeps until a command may wait, at most turnMs. A queue left frozen by the behaviour (which
    // may change at any time without a word) is looked at again after the turn, and a library
    // without the wake-up after a millisecond.
    void WaitForCommand(int turnMs);
    // Writes one quote of every subscribed symbol.
    void PublishQuotes();
    // Writes a record of every position held, to the system of the last order or subscription,
    // as the terminal's expert reports them.
    void ReportPositions();

    std::vector<MetaTraderSymbol> symbols;
    std::map<std::string, double> positions;
    static constexpr int BarCount = 100;
    // Symbols of the built-in list without a history file answer the history queries from a
    // sample history (MetaTraderHistory::Sample) instead of the fixed bars.
    bool sampleHistories = false;
    // Runs as each order command is served: its id, symbol, operation and volume.
    std::function<void(int id, const std::string& symbol, int operation, double volume)> onOrder;

private:
    struct Command {
        int id;
        int system;
        std::string symbol;
        int type;
        double p[5];
    };

    void Serve(const Command& c, const MetaTraderBehaviour& how);
    void Order(const Command& c, const MetaTraderBehaviour& how);
    void FileMapSerie(const Command& c, const MetaTraderBehaviour& how);
    // 200 to 203 of a symbol with a "<symbol>.history" file in the folder; false for others.
    bool ServeHistory(const Command& c, const MetaTraderBehaviour& how);
    void FileMapValues(const Command& c, const MetaTraderBehaviour& how,
                       const std::vector<double>& values, bool ints);
    std::vector<std::string> SymbolNames(const MetaTraderBehaviour& how) const;
    double MarketInfo(const MetaTraderSymbol& s, int mode, const MetaTraderBehaviour& how) const;
    bool NotReady(const MetaTraderBehaviour& how);
    const MetaTraderSymbol* Find(const std::string& name) const;
    double BarValue(int kind, int index) const;

    exchange::OstrixLibrary& ostrix_;
    int terminal_;
    std::string folder_;
    std::vector<std::string> subscribed_;
    int notReadyGiven_ = 0;
    int lastSystem_ = -1;
    bool frozen_ = false;
};

} // namespace kalvoris::peers
