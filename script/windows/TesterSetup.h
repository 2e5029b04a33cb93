#pragma once

#include "platform/text/DateTime.h"
#include "script/TSystemTester.h"

#include <array>
#include <string>
#include <vector>

namespace kalvoris {

class TradingStructure;
class TradeInstrument;

// What the tester window loads, checks, writes into the strategy tester and shows of its
// results, without the window. The series set is read under SeriesLock by the caller.
class TesterSetup {
public:
    // The window's message texts in the order they are read, with their built-in texts.
    enum Text {
        Parameter,
        Value,
        NetProfit,
        TotalProfit,
        TotalLoss,
        TradesCount,
        ProfitTradesCount,
        ProfitTradesPercent,
        LossTradesCount,
        LossTradesPercent,
        AvgTrade,
        AvgProfit,
        AvgLoss,
        Drawdown,
        TradeDate,
        TradeTime,
        TradeType,
        TradeVol,
        TradePrice,
        TradeBalance,
        TradeProfit,
        TradeBuy,
        TradeSell,
        WrongTestPeriod,
        Spread,
        TextCount
    };
    struct TextEntry {
        const char* Key;
        const char* BuiltIn;
    };
    static const std::array<TextEntry, TextCount> Texts;
    // The current texts; the built-in ones until the language file gives others.
    std::array<std::string, TextCount> Current;

    TesterSetup();
    const std::string& T(Text text) const { return Current[text]; }

    // The period shown when the window opens: the tester's start and end points, each reset to
    // the first or last point when it lies outside the axis. False when there are no points.
    static bool PreparePeriod(TSystemTester& tester, const TTimeSeriesSet& set, TDateTime& start,
                              TDateTime& end);
    // The date-time of point i of the axis (0 for a bad code).
    static TDateTime PointTime(const TTimeSeriesSet& set, int i);
    // The first point at or after start and the last at or before end. False when either is
    // missing or the end comes before the start.
    static bool SelectPeriod(const TTimeSeriesSet& set, TDateTime start, TDateTime end,
                             int& startIndex, int& endIndex);

    // The drop-down list: entry 0 the spread (no leg), then the collecting legs with a series
    // group, short legs first.
    struct Instrument {
        std::string Text;
        TradeInstrument* Leg;
    };
    std::vector<Instrument> Instruments(const TradingStructure& structure) const;
    static std::string InstrumentText(const TradeInstrument& leg);

    // A time delay in whole milliseconds, rounded: 0.1 s stays 100 ms.
    static int TimeDelayMs(double dayFraction);
    static double TimeDelayDays(int milliseconds);
    static std::string CommissionText(double commission);
    // A commission text that does not parse with either decimal separator is cleared while it is
    // typed; an empty one becomes "0" when left.
    static bool CommissionTextAccepted(const std::string& text);
    static std::string CommissionTextOnExit(const std::string& text);

    // Writes a confirmed set-up into the tester; false, with the tester untouched, when the
    // commission does not parse.
    struct Settings {
        int StartIndex = 0;
        int EndIndex = 0;
        TradeInstrument* Leg = nullptr;
        int TestStep = 1;
        int TickDelay = 0;
        int TimeDelayMs = 0;
        std::string Commission = "0";
    };
    static bool Apply(TSystemTester& tester, const Settings& settings);

    // A real of the report and the trade list: rounded half away from zero to 5 decimals, in the
    // general form with '.'.
    static std::string ReportReal(double value);
    // A trade's price at its own decimals: fixed form rounded to 10 decimals so that the noise
    // of binary sums (2.4000000000000057) does not show, trailing zeros dropped.
    static std::string PriceText(double value);
    // Twelve rows of (text, value).
    std::vector<std::pair<std::string, std::string>> ReportRows(const TSystemTester& tester) const;
    // The column titles, then one row per trade.
    std::vector<std::array<std::string, 7>> TradeRows(const TSystemTester& tester) const;
    // The equity curve: (0, 0), then (i + 1, balance after trade i).
    static std::vector<std::pair<double, double>> EquityPoints(const TSystemTester& tester);
    // The bottom axis label of point k: trade k-1's date, the separator and its time; empty for
    // the start point and beyond the trades.
    static std::string AxisLabel(const TSystemTester& tester, int point,
                                 const std::string& separator);

    static std::string TradeDateText(double dateCode);
    static std::string TradeTimeText(double timeCode);
};

} // namespace kalvoris
