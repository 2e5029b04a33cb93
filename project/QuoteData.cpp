/*
 * Loads and saves the quote data file and rebuilds the chart from it. LoadQuoteData clears
 * SeriesSet, reads the file, and fills legs the file lacked with missing values up to the bid's
 * length. It then sets the first shown point, counts the date and time changes between bars, adds
 * the points from that index to the chart with repainting off, and recalculates the indicators.
 * SaveQuoteData writes to DataFileName within MaxDataSize. Both report failure with a message
 * naming only the file.
 */
#include "project/QuoteData.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/ChartLineSeries.h"
#include "core/services/MainWindowServices.h"
#include "core/services/SeriesChart.h"
#include "core/structure/ProjectSettings.h"
#include "project/MainFormTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

namespace {

std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The integral part of a date or time code; 0 for the missing value or anything out of range.
int CodePart(double code) {
    // The cast truncates toward zero. For example, 45000.75 gives 45000, and -1.5 gives -1, while
    // NaN and 3e9 give 0.
    if (!std::isfinite(code) || code <= -2147483648.0 || code >= 2147483648.0)
        return 0;
    return static_cast<int>(code);
}

// Resizes the series to count and fills every point with MissingValue.
void FillMissing(TTimeSerie* serie, int count) {
    if (!serie)
        return;
    serie->Data.SetCount(count);
    serie->Data.Fill(MissingValue);
}

// A missing value is drawn as a null point at the last real value before it, or at 0 when none
// came before.
void AddChartPoints(TTimeSerie* serie, int first) {
    if (!serie || !serie->ChartSeries)
        return;
    double previous = 0;
    for (int i = first; i < serie->Data.Count; ++i) {
        double value = serie->Data.Items[i];
        if (value == MissingValue) {
            serie->ChartSeries->AddNullPoint(i, previous);
            continue;
        }
        serie->ChartSeries->AddPoint(i, value);
        previous = value;
    }
}

} // namespace

std::string FileLoadErrorText(const std::string& path) {
    return MainTexts.Text("RS_File_Load_Error") + " " + BaseName(path);
}

std::string FileSaveErrorText(const std::string& path) {
    return MainTexts.Text("RS_File_Save_Error") + " " + BaseName(path);
}

bool LoadQuoteData(const std::string& path, const std::vector<QuoteDataLeg>& legs,
                   kalvoris::MainWindowServices& services) {
    std::error_code error;
    // A file that does not exist counts as success, and SeriesSet is not cleared.
    if (!std::filesystem::exists(path, error))
        return true;
    SeriesSet.Clear(true);

    std::vector<bool> loaded;
    // Any status other than Failed counts as loaded. After a failure, the legs are still filled
    // and the chart is still rebuilt.
    bool ok = ReadQuoteDataFile(path, SeriesSet, legs, loaded) != QuoteDataStatus::Failed;
    if (!ok)
        services.ShowMessage(kalvoris::MessageKind::Error, FileLoadErrorText(path));

    TTimeSerie* bid = SeriesSet.BidSerie();
    const int points = bid ? bid->Count() : 0;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        if (loaded[i])
            continue;
        FillMissing(legs[i].Bid, points);
        FillMissing(legs[i].Offer, points);
    }

    // The chart shows at most MaxPointsCount points, with the margin that spares moving the
    // window at every new point.
    std::int64_t first = 0;
    // Example: 1200 points, MaxPointsCount 1000 and DeletedPointsCount 50 give first = 250. The
    // 64-bit sum cannot overflow, and the clamp keeps the index within 0..points.
    if (points > MaxPointsCount)
        first = std::int64_t{points} + DeletedPointsCount - MaxPointsCount;
    SeriesSet.FirstChartIndex = static_cast<int>(std::clamp<std::int64_t>(first, 0, points));

    // Only indices present in all three series are read.
    const int axis = std::min({points, SeriesSet.Dates.Count, SeriesSet.Times.Count});
    if (axis > 0) {
        // The first bar counts as one change of each kind, and each pair of neighbouring bars may
        // add more.
        DateChangeCount = HourChangeCount = MinuteChangeCount = SecondChangeCount = 1;
        for (int i = 1; i < axis; ++i)
            CountBarChanges(CodePart(SeriesSet.Dates.Items[i - 1]),
                            CodePart(SeriesSet.Times.Items[i - 1]),
                            CodePart(SeriesSet.Dates.Items[i]), CodePart(SeriesSet.Times.Items[i]));
    }

    // Repainting is off while points are added, and the chart is refreshed once at the end.
    if (MainChart)
        MainChart->SetAutoRepaint(false);
    AddChartPoints(bid, SeriesSet.FirstChartIndex);
    AddChartPoints(SeriesSet.OfferSerie(), SeriesSet.FirstChartIndex);
    // Indicators are computed up to the last index, which is -1 when there are no points.
    ChartFunctions.CalculateRange(points - 1, true);
    if (MainChart) {
        MainChart->SetAutoRepaint(true);
        MainChart->Refresh();
    }
    return ok;
}

bool SaveQuoteData(const std::vector<QuoteDataLeg>& legs, kalvoris::MainWindowServices& services) {
    // With no data file name there is nothing to save, and the call reports success.
    if (DataFileName.empty())
        return true;
    if (WriteQuoteDataFile(DataFileName, SeriesSet, legs, MaxDataSize))
        return true;
    services.ShowMessage(kalvoris::MessageKind::Error, FileSaveErrorText(DataFileName));
    return false;
}
