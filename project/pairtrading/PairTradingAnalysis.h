#pragma once

#include "core/base/DynArray.h"
#include "core/base/DynArrayRef.h"
#include "core/series/TTimeSeriesSet.h"
#include "project/pairtrading/TMTSymbolInfo.h"

#include <string>
#include <vector>

namespace kalvoris {

class MainWindowServices;
class MTQueries;

// The analysis behind the pair-trading wizard's pages: the symbols' records from the terminal,
// the common history period, the merged closes, the fitted weights, the lots and the proposed
// strategy parameters. Runs on the main thread; the terminal's waits serve the window's events.
// Every failure closes the progress window and is shown in an error box.
class PairTradingAnalysis {
public:
    explicit PairTradingAnalysis(MainWindowServices& services) : services_(services) {}
    PairTradingAnalysis(const PairTradingAnalysis&) = delete;
    PairTradingAnalysis& operator=(const PairTradingAnalysis&) = delete;

    DynArrayRef<TMTSymbolInfo> WizardSymbols; // the checked symbols in list order
    TTimeSeriesSet WizardHistory;             // one group per symbol with its series "Close"
    DynArray<double> WizardWeights;
    DynArray<double> WizardLots;
    std::string ReferenceCurrency;
    int WizardTimeFrame = 1; // minutes

    // The range every history covers, as (date code, time code) pairs.
    struct Period {
        int FromDate = 0;
        int FromTime = 0;
        int ToDate = 999999999;
        int ToTime = 999999999;
    };

    // Fills WizardSymbols from the terminal and proposes the period. False when no symbol was
    // given or the retrieval failed (the symbols are then emptied and the error shown).
    bool RetrieveSymbolsInfo(const std::vector<std::string>& names, int timeFrame, MTQueries& mt,
                             Period& period);

    // Loads the closes of the period and merges them into WizardHistory: 0, or -1 when nothing
    // was loaded. A start date not before the end date loads nothing without a message; a
    // failed command, or a history that is empty, uneven or has no bar in common with the
    // others, is shown as a load error.
    int LoadHistoryData(MTQueries& mt, int startDate, int startTime, int endDate, int endTime);

    // After a load: the weights, the reference currency and the lots.
    void ComputeSpreadWeights();
    void ComputeReferenceCurrency();
    void ComputeLots();

    int PointCount() const { return WizardHistory.Dates.Count; }
    // The close of symbol i at merged point t.
    double Close(int symbol, int point) const;
    // S(t) = sum of weight_i * close_i(t).
    double SpreadAt(int point) const;
    std::vector<double> Spread() const;
    std::vector<std::string> Names() const;
    // "hh:mm\ndd.mm.yyyy" of a merged point.
    std::string PointLabel(int point) const;

    // The strategy pages' proposals, as their edits show them.
    struct Proposal {
        std::string Period;      // BBPeriodE, MAPeriodE, NetMAPeriodE
        std::string Pyramiding;  // BBPyramidingE, MAPyramidingE: sigma
        std::string MADeviation; // 2 sigma
        std::string NetLevel;    // sigma / 2
    };
    Proposal ProposeStrategyParameters() const;

    // The fixed texts of the two error boxes.
    static const char* const RetrieveErrorText;
    static const char* const LoadErrorText;

private:
    bool FailRetrieval(const std::string& detail);
    int FailLoad(const std::string& detail);
    void BuildHistorySeriesSet();

    MainWindowServices& services_;
    bool progressShown_ = false;
};

} // namespace kalvoris
