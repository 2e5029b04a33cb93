/*
 * Answers history queries over bars kept oldest first, where a shift counts back from the newest
 * bar, so each lookup turns a shift into the index Count() - 1 - shift. ShiftAt finds the newest
 * bar not after a date and time, and Serie uses that bar as the end of a window of values. Bars
 * come either from generated hourly data (Sample) or from "<symbol>.history" files read line by
 * line (FromText, through LoadHistories). Neither source sorts the bars, so the lookups rely on
 * the input already being in time order.
 */
#include "peers/metatrader/MetaTraderHistory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kalvoris::peers {

// With 3 bars, shift 0 gives index 2 and shift 2 gives index 0; shift 3 gives index -1 and so
// null.
const MetaTraderBar* MetaTraderHistory::AtShift(int shift) const {
    const int index = Count() - 1 - shift;
    if (shift < 0 || index < 0)
        return nullptr;
    return &bars[index];
}

// Scans from the newest bar back and stops at the first one at or before (date, time). With bars
// at 10:00, 11:00 and 12:00 of one day, 11:30 stops at 11:00, which is shift 1.
int MetaTraderHistory::ShiftAt(int date, int time) const {
    for (int i = Count() - 1; i >= 0; --i) {
        const MetaTraderBar& bar = bars[i];
        if (bar.date < date || (bar.date == date && bar.time <= time))
            return Count() - 1 - i;
    }
    return -1;
}

std::vector<double> MetaTraderHistory::Serie(int date, int time, int count, int kind) const {
    std::vector<double> values;
    const int shift = ShiftAt(date, time);
    if (shift < 0)
        return values;
    const int end = Count() - 1 - shift;
    // The window starts count - 1 bars before the end bar and is clamped at the oldest bar. Kind 0
    // gives dates, 1 gives times and any other kind gives closes.
    for (int i = std::max(end - count + 1, 0); i <= end; ++i) {
        const MetaTraderBar& bar = bars[i];
        values.push_back(kind == 0 ? bar.date : kind == 1 ? bar.time : bar.close);
    }
    return values;
}

MetaTraderHistory MetaTraderHistory::Sample(double price, int seed, int count) {
    using namespace std::chrono;
    MetaTraderHistory history;
    const sys_days first = year_month_day{year{2024}, month{1}, day{2}};
    for (int i = 0; i < count; ++i) {
        // Bar i falls i / 24 whole days after the first date, at hour i % 24 written as HHMMSS:
        // bar 25 is 20240103, 010000.
        const year_month_day when{first + days{i / 24}};
        MetaTraderBar bar;
        bar.date = static_cast<int>(when.year()) * 10000 +
                   static_cast<int>(static_cast<unsigned>(when.month())) * 100 +
                   static_cast<int>(static_cast<unsigned>(when.day()));
        bar.time = (i % 24) * 10000;
        const double shared = 0.02 * std::sin(i * 0.013) + 0.01 * std::sin(i * 0.051);
        const double own = 0.002 * std::sin(i * (0.17 + 0.05 * seed) + seed);
        // Every seed follows the same shared swing, scaled by 1 + 0.3 * seed, plus a small swing
        // of its own.
        bar.close = price * (1 + (1 + 0.3 * seed) * shared + own);
        history.bars.push_back(bar);
    }
    return history;
}

MetaTraderHistory MetaTraderHistory::FromText(const std::string& text) {
    MetaTraderHistory history;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        MetaTraderBar bar;
        // A line whose three fields do not all read is skipped; text after the third field is
        // ignored.
        if (std::sscanf(line.c_str(), "%d,%d,%lf", &bar.date, &bar.time, &bar.close) == 3)
            history.bars.push_back(bar);
    }
    return history;
}

std::map<std::string, MetaTraderHistory> LoadHistories(const std::string& folder) {
    std::map<std::string, MetaTraderHistory> histories;
    std::error_code error;
    // With an error_code the iterator does not throw, so a missing folder yields an empty map.
    // Each file's stem, such as EURUSD for EURUSD.history, becomes its key.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".history")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        histories[entry.path().stem().string()] = MetaTraderHistory::FromText(text.str());
    }
    return histories;
}

} // namespace kalvoris::peers
