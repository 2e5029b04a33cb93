#pragma once

#include <map>
#include <string>
#include <vector>

namespace kalvoris::peers {

// One bar of a simulated history.
struct MetaTraderBar {
    int date = 0; // YYYYMMDD
    int time = 0; // HHMMSS
    double close = 0;
};

// A symbol's bars, oldest first, answered the way a terminal answers the wizard's history
// queries: shifts count back from the newest bar (shift 0).
class MetaTraderHistory {
public:
    std::vector<MetaTraderBar> bars;

    int Count() const { return static_cast<int>(bars.size()); }
    // The bar `shift` back from the newest; null outside the history.
    const MetaTraderBar* AtShift(int shift) const;
    // The shift of the bar at (date, time), or of the last one before it; -1 when every bar is
    // later.
    int ShiftAt(int date, int time) const;
    // count values of kind (0 dates, 1 times, 5 closes) ending at the bar of (date, time), oldest
    // first; fewer when the history starts later.
    std::vector<double> Serie(int date, int time, int count, int kind) const;

    // An hourly history of `count` bars from 2024-01-02 00:00 around `price`: every symbol
    // follows one shared swing plus a small swing of its own, so histories of different symbols
    // fit a spread. seed tells the symbols apart.
    static MetaTraderHistory Sample(double price, int seed, int count = 720);

    // Lines "date,time,close"; a line that does not read is skipped.
    static MetaTraderHistory FromText(const std::string& text);
};

// The histories in a simulator's folder: "<symbol>.history" files.
std::map<std::string, MetaTraderHistory> LoadHistories(const std::string& folder);

} // namespace kalvoris::peers
