/*
 * Turns terminal queries into the wizard's state. RetrieveSymbolsInfo fills WizardSymbols with
 * each symbol's records and proposes the period that every history covers. LoadHistoryData fetches
 * each symbol's dates, times and closes for a chosen period, merges them with MergeHistories and
 * rebuilds WizardHistory with one Close series per symbol. ComputeSpreadWeights,
 * ComputeReferenceCurrency and ComputeLots then derive their results from that history, and
 * Spread, PointLabel and ProposeStrategyParameters read it back. progressShown_ tracks whether the
 * progress window is open, so FailRetrieval and FailLoad close it exactly once before showing
 * their error box.
 */
#include "project/pairtrading/PairTradingAnalysis.h"

#include "core/base/DateCodes.h"
#include "core/base/NumberText.h"
#include "core/marketdata/sources/EErr.h"
#include "core/services/MainWindowServices.h"
#include "project/pairtrading/MTQueries.h"
#include "project/pairtrading/PairTradingMath.h"

#include <cstdio>

namespace kalvoris {

const char* const PairTradingAnalysis::RetrieveErrorText =
    "Error while retrieving data.\nPlease check the connection and try again.";
const char* const PairTradingAnalysis::LoadErrorText =
    "Error while loading history data.\nPlease check if the data is available and try again.";

namespace {

// What went wrong, as a line under the fixed text.
std::string WithDetail(const char* text, const std::string& detail) {
    // An empty detail leaves the fixed text alone; otherwise the detail, such as "No history of
    // X", becomes its last line.
    return detail.empty() ? std::string(text) : std::string(text) + "\n" + detail;
}

} // namespace

// Empties WizardSymbols so no partial list survives a failed retrieval. It returns false, so each
// failure site can simply return its result.
bool PairTradingAnalysis::FailRetrieval(const std::string& detail) {
    if (progressShown_) {
        services_.CloseProgress();
        progressShown_ = false;
    }
    WizardSymbols.SetCount(0);
    services_.ShowMessage(MessageKind::Error, WithDetail(RetrieveErrorText, detail));
    return false;
}

// Unlike FailRetrieval, it keeps WizardSymbols, so a later load can retry with the same symbols.
int PairTradingAnalysis::FailLoad(const std::string& detail) {
    if (progressShown_) {
        services_.CloseProgress();
        progressShown_ = false;
    }
    services_.ShowMessage(MessageKind::Error, WithDetail(LoadErrorText, detail));
    return -1;
}

bool PairTradingAnalysis::RetrieveSymbolsInfo(const std::vector<std::string>& names, int timeFrame,
                                              MTQueries& mt, Period& period) {
    WizardTimeFrame = timeFrame;
    const int k = static_cast<int>(names.size());
    // The maximum of k + 1 matches the steps taken: one after the records pass and one per symbol
    // in the bars pass.
    services_.ShowProgress(0, k + 1);
    services_.SetProgressText("Retrieving data ...");
    progressShown_ = true;
    // Weights and lots are emptied as well, so none of them can be paired with a new symbol list.
    WizardSymbols.SetCount(0);
    WizardWeights.SetCount(0);
    WizardLots.SetCount(0);
    try {
        for (const std::string& name : names) {
            auto* info = new TMTSymbolInfo;
            info->Name = name;
            WizardSymbols.Push(info);
            double value = 0;
            // The lambda shares value with the calls and turns a negative code into EErr with an
            // empty message. The catch below then shows only the fixed text.
            auto market = [&](int mode) {
                if (mt.GetMTMarketInfo(name, mode, value) < 0)
                    throw EErr(-1, "");
                return value;
            };
            if (mt.GetMTSymbolInfo(name, 0, info->SymbolInfoText) < 0 ||
                mt.GetMTSymbolInfo(name, 1, info->Currency) < 0)
                return FailRetrieval({});
            info->Point = market(11);
            info->Digits = static_cast<int>(market(12));
            info->LotSize = market(15);
            info->TickValue = market(16);
            info->TickSize = market(17);
            info->MinLot = market(23);
            info->LotStep = market(24);
            info->ProfitCalcMode = static_cast<int>(market(27));
            // Modes 0, 1 and 2 derive the tick value from lot size times tick size (mode 0 always;
            // modes 1 and 2 only when the terminal reported 0). For example, a lot size of 100000
            // and a tick size of 0.00001 give 1.
            if (info->ProfitCalcMode == 0 ||
                ((info->ProfitCalcMode == 1 || info->ProfitCalcMode == 2) && info->TickValue == 0))
                info->TickValue = info->LotSize * info->TickSize;
        }
        // An empty names list closes the progress window and returns false without an error box.
        if (WizardSymbols.Count == 0) {
            services_.CloseProgress();
            progressShown_ = false;
            return false;
        }
        services_.StepProgress();
        // Starts at the header's bounds 0/0 and 999999999/999999999, so the first symbol always
        // sets both ends. Each later symbol can only move From later or To earlier, for example
        // From = the later of two first bars.
        Period proposed;
        for (int i = 0; i < WizardSymbols.Count; ++i) {
            const std::string& name = WizardSymbols[i]->Name;
            services_.SetProgressText("Retrieving data for " + name);
            const int bars = mt.GetMTBarsCount(name, WizardTimeFrame);
            if (bars <= 0)
                return FailRetrieval("No history of " + name);
            double value = 0;
            auto bar = [&](int shift, int what) {
                if (mt.GetMTBarInfo(name, shift, WizardTimeFrame, what, value) < 0)
                    throw EErr(-1, "");
                return static_cast<int>(value);
            };
            // From is the latest first bar, To the earliest last bar.
            int date = bar(bars - 1, 0);
            // Shift bars - 1 is the oldest bar. Its time is asked for only when its date can win;
            // on an equal date, the later time wins.
            if (date >= proposed.FromDate) {
                const int time = bar(bars - 1, 1);
                if (date > proposed.FromDate || time > proposed.FromTime) {
                    proposed.FromDate = date;
                    proposed.FromTime = time;
                }
            }
            // Shift 0 is the newest bar. Its time is asked for only when its date can win; on an
            // equal date, the earlier time wins.
            date = bar(0, 0);
            if (date <= proposed.ToDate) {
                const int time = bar(0, 1);
                if (date < proposed.ToDate || time < proposed.ToTime) {
                    proposed.ToDate = date;
                    proposed.ToTime = time;
                }
            }
            services_.StepProgress();
        }
        services_.CloseProgress();
        progressShown_ = false;
        // The caller's period is written only on success and stays untouched on any failure.
        period = proposed;
        return true;
    } catch (const EErr& e) {
        return FailRetrieval(e.Message);
    }
}

int PairTradingAnalysis::LoadHistoryData(MTQueries& mt, int startDate, int startTime, int endDate,
                                         int endTime) {
    const int k = WizardSymbols.Count;
    // Returns -1 without a message or progress window. A start on the same date as the end is
    // refused too, whatever the times.
    if (k == 0 || startDate >= endDate)
        return -1;
    services_.ShowProgress(0, 6 * k);
    services_.SetProgressText("Loading history data ...");
    progressShown_ = true;
    std::vector<SymbolBars> bars(k);
    try {
        for (int i = 0; i < k; ++i) {
            const std::string& name = WizardSymbols[i]->Name;
            double first = 0;
            double last = 0;
            // Shifts count back from the newest bar, so the start's shift is the larger one.
            if (mt.GetMTBarIndex(name, startDate, startTime, WizardTimeFrame, first) < 0 ||
                mt.GetMTBarIndex(name, endDate, endTime, WizardTimeFrame, last) < 0)
                return FailLoad({});
            // Counts bars inclusively. For example, first = 120 and last = 20 give 101 bars; a
            // start that falls after the end gives 0 or less.
            const int n = static_cast<int>(first) - static_cast<int>(last) + 1;
            if (n <= 0)
                return FailLoad("No bars of " + name + " in the period");
            services_.SetProgressText("Loading history data for " + name);
            // Each pass fetches the same n bars ending at the end date and time: kind 0 into
            // Dates, 1 into Times and 5 into Closes.
            std::vector<double>* targets[] = {&bars[i].Dates, &bars[i].Times, &bars[i].Closes};
            const int kinds[] = {0, 1, 5};
            for (int j = 0; j < 3; ++j) {
                DynArray<double> values;
                if (mt.GetMTSerie(name, endDate, endTime, n, WizardTimeFrame, kinds[j], values) < 0)
                    return FailLoad({});
                targets[j]->assign(values.Items, values.Items + values.Count);
                services_.StepProgress();
            }
            // The three arrays must be non-empty and of equal length, or MergeHistories would see
            // a truncated symbol.
            if (bars[i].Dates.empty() || bars[i].Dates.size() != bars[i].Times.size() ||
                bars[i].Dates.size() != bars[i].Closes.size())
                return FailLoad("Uneven history of " + name);
        }
    } catch (const EErr& e) {
        return FailLoad(e.Message);
    }
    // WizardHistory is rebuilt only after the merge has something in it. Any earlier failure
    // leaves the previous history and its Index links intact.
    const MergedHistory merged = MergeHistories(bars);
    if (merged.Count() == 0)
        return FailLoad("The histories have no bar in common");
    BuildHistorySeriesSet();
    // Merged column i goes to group i, which BuildHistorySeriesSet created in WizardSymbols order.
    for (int t = 0; t < merged.Count(); ++t) {
        WizardHistory.Dates.Push(merged.Dates[t]);
        WizardHistory.Times.Push(merged.Times[t]);
        for (int i = 0; i < k; ++i)
            WizardHistory.Groups[i]->Series[0]->Data.Push(merged.Closes[i][t]);
    }
    WizardHistory.TimeFrame = WizardTimeFrame;
    services_.CloseProgress();
    progressShown_ = false;
    return 0;
}

// Gives each symbol its own group with one "Close" series and sets Index to that group. This Index
// is what Close uses to find the data.
void PairTradingAnalysis::BuildHistorySeriesSet() {
    WizardHistory.Clear(false);
    WizardHistory.Groups.SetCount(0);
    for (int i = 0; i < WizardSymbols.Count; ++i) {
        auto* group = new TMultiTimeSerie(&WizardHistory);
        group->Name = WizardSymbols[i]->Name;
        group->Series.Push(new TTimeSerie("Close"));
        WizardHistory.Groups.Push(group);
        WizardSymbols[i]->Index = i;
    }
}

double PairTradingAnalysis::Close(int symbol, int point) const {
    const TMTSymbolInfo* info = WizardSymbols[symbol];
    // A symbol with Index -1 (never loaded) or an index past the groups reads as 0 instead of
    // indexing out of range.
    if (info->Index < 0 || info->Index >= WizardHistory.Groups.Count)
        return 0;
    return WizardHistory.Groups[info->Index]->Series[0]->ValueAt(point);
}

double PairTradingAnalysis::SpreadAt(int point) const {
    double sum = 0;
    // Bounded by both counts, so before ComputeSpreadWeights has run, the spread is 0 at every
    // point.
    for (int i = 0; i < WizardSymbols.Count && i < WizardWeights.Count; ++i)
        sum += WizardWeights.Items[i] * Close(i, point);
    return sum;
}

std::vector<double> PairTradingAnalysis::Spread() const {
    std::vector<double> spread(PointCount());
    for (int t = 0; t < PointCount(); ++t)
        spread[t] = SpreadAt(t);
    return spread;
}

std::vector<std::string> PairTradingAnalysis::Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < WizardSymbols.Count; ++i)
        names.push_back(WizardSymbols[i]->Name);
    return names;
}

void PairTradingAnalysis::ComputeSpreadWeights() {
    // Copies the history into plain columns of PointCount values each, the equal lengths that the
    // fit expects.
    std::vector<std::vector<double>> closes(WizardSymbols.Count);
    for (int i = 0; i < WizardSymbols.Count; ++i) {
        closes[i].resize(PointCount());
        for (int t = 0; t < PointCount(); ++t)
            closes[i][t] = Close(i, t);
    }
    const std::vector<double> weights = kalvoris::ComputeSpreadWeights(closes);
    WizardWeights.SetCount(static_cast<int>(weights.size()));
    for (size_t i = 0; i < weights.size(); ++i)
        WizardWeights.Items[i] = weights[i];
}

void PairTradingAnalysis::ComputeReferenceCurrency() {
    ReferenceCurrency.clear();
    for (int i = 0; i < WizardSymbols.Count; ++i) {
        // USD wins if any symbol is quoted in it; otherwise the first symbol's currency is used.
        // With no symbols, the result stays empty.
        if (WizardSymbols[i]->Currency == "USD") {
            ReferenceCurrency = "USD";
            return;
        }
    }
    if (WizardSymbols.Count > 0)
        ReferenceCurrency = WizardSymbols[0]->Currency;
}

void PairTradingAnalysis::ComputeLots() {
    std::vector<double> weights, sizes, values;
    for (int i = 0; i < WizardSymbols.Count; ++i) {
        // A symbol without a weight gets weight 0 and so a lot of 0.
        weights.push_back(i < WizardWeights.Count ? WizardWeights.Items[i] : 0.0);
        sizes.push_back(WizardSymbols[i]->TickSize);
        values.push_back(WizardSymbols[i]->TickValue);
    }
    const std::vector<double> lots = kalvoris::ComputeLots(weights, sizes, values);
    WizardLots.SetCount(static_cast<int>(lots.size()));
    for (size_t i = 0; i < lots.size(); ++i)
        WizardLots.Items[i] = lots[i];
}

// Produces "hh:mm" over "dd.mm.yyyy". point must be below PointCount.
std::string PairTradingAnalysis::PointLabel(int point) const {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitDateCode(static_cast<int>(WizardHistory.Dates.Items[point]), year, month, day);
    SplitTimeCode(static_cast<int>(WizardHistory.Times.Items[point]), hour, minute, second);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d\n%02d.%02d.%04d", hour, minute, day, month, year);
    return text;
}

// Each value is rounded to one significant digit. For example, sigma 0.0347 gives Pyramiding 0.03,
// MADeviation (0.0694) 0.07 and NetLevel (0.01735) 0.02.
PairTradingAnalysis::Proposal PairTradingAnalysis::ProposeStrategyParameters() const {
    const StrategyProposal p = ProposeStrategy(Spread());
    Proposal proposal;
    proposal.Period = std::to_string(p.Period);
    proposal.Pyramiding = FloatToStrDot(RoundToOneDigit(p.Sigma));
    proposal.MADeviation = FloatToStrDot(RoundToOneDigit(2 * p.Sigma));
    proposal.NetLevel = FloatToStrDot(RoundToOneDigit(p.Sigma / 2));
    return proposal;
}

} // namespace kalvoris
