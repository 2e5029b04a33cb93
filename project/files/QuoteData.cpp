/*
 * Loads the quote data file into the series set and saves it back, handling the chart and the
 * error boxes around the file reader and writer. A load clears the set, reads the file and records
 * in the settings whether the file is unread. It then fills the legs the file lacked with missing
 * values and sets the chart's first index. Next it counts bar changes from the dates and times,
 * and finally refills both chart lines and recalculates the indicators while repainting is paused.
 * A save skips a file still marked unread and otherwise writes through WriteQuoteDataFile.
 */
#include "project/files/QuoteData.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/ChartLineSeries.h"
#include "core/services/MainWindowServices.h"
#include "core/services/SeriesChart.h"
#include "core/structure/ProjectSettings.h"
#include "project/files/ProjectObjects.h"
#include "project/files/UnreadFiles.h"
#include "project/localization/MainFormTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

namespace kalvoris {

namespace {

std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The integral part of a date or time code; 0 for the missing value or anything out of range.
int CodePart(double code) {
    // Unlike the bound above it, -2147483648.0 itself is excluded and gives 0.
    if (!std::isfinite(code) || code <= -2147483648.0 || code >= 2147483648.0)
        return 0;
    return static_cast<int>(code);
}

// The leg gets exactly count points, each of them the missing value.
void FillMissing(TTimeSerie* serie, int count) {
    if (!serie)
        return;
    serie->Data.SetCount(count);
    serie->Data.Fill(MissingValue);
}

void AddChartPoints(TTimeSerie* serie, int first) {
    if (!serie || !serie->ChartSeries)
        return;
    // A missing value becomes a null point at the last real value, or at 0 before any real value.
    // For example, 5, missing, 7 gives 5, null at 5, 7.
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

// The text from "RS_File_Load_Error", a space, then the file name without its folder.
std::string FileLoadErrorText(const std::string& path, const MainFormTexts& texts) {
    return texts.Text("RS_File_Load_Error") + " " + BaseName(path);
}

std::string FileSaveErrorText(const std::string& path, const MainFormTexts& texts) {
    return texts.Text("RS_File_Save_Error") + " " + BaseName(path);
}

bool LoadQuoteData(const std::string& path, const std::vector<QuoteDataLeg>& legs,
                   const kalvoris::ProjectObjects& objects) {
    std::error_code error;
    // A path whose existence cannot be checked counts as absent: the set is left uncleared and the
    // load reports success.
    if (!std::filesystem::exists(path, error))
        return true;
    TTimeSeriesSet& set = objects.Series;
    const kalvoris::ProjectSettings& settings = objects.Settings;
    kalvoris::MainWindowServices& services = objects.Services;
    set.Clear(true);

    std::vector<bool> loaded;
    // Any status other than Failed counts as success, NotFound included.
    bool ok = ReadQuoteDataFile(path, set, legs, loaded) != QuoteDataStatus::Failed;
    // What was read of a file that failed is not the file: the saves leave it as it was.
    if (ok) {
        ForgetUnread(objects.Settings.UnreadDataFiles, path);
    } else {
        MarkUnread(objects.Settings.UnreadDataFiles, path);
        services.ShowMessage(kalvoris::MessageKind::Error, FileLoadErrorText(path, objects.Texts));
    }

    TTimeSerie* bid = set.BidSerie();
    // Bid's count sets how many missing values the unloaded legs get.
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
    // For example, 12000 points with MaxPointsCount 10000 and DeletedPointsCount 500 give first
    // 2500. The 64-bit sum cannot overflow, and the clamp keeps the result within 0 to points.
    if (points > settings.MaxPointsCount)
        first = std::int64_t{points} + settings.DeletedPointsCount - settings.MaxPointsCount;
    set.FirstChartIndex = static_cast<int>(std::clamp<std::int64_t>(first, 0, points));

    // Only indices that have a bid point, a date and a time are compared.
    const int axis = std::min({points, set.Dates.Count, set.Times.Count});
    if (axis > 0) {
        // The count starts at 1 for the first bar, and each pair of neighbouring date and time
        // codes may add to it.
        set.SetBarChanges(1);
        for (int i = 1; i < axis; ++i)
            set.CountBarChanges(CodePart(set.Dates.Items[i - 1]), CodePart(set.Times.Items[i - 1]),
                                CodePart(set.Dates.Items[i]), CodePart(set.Times.Items[i]));
    }

    SeriesChart* chart = services.Chart();
    if (chart)
        chart->SetAutoRepaint(false);
    AddChartPoints(bid, set.FirstChartIndex);
    AddChartPoints(set.OfferSerie(), set.FirstChartIndex);
    // The argument is -1 when no points were loaded.
    objects.Functions.CalculateRange(points - 1, true);
    if (chart) {
        chart->SetAutoRepaint(true);
        chart->Refresh();
    }
    return ok;
}

bool SaveQuoteData(const std::vector<QuoteDataLeg>& legs, const kalvoris::ProjectObjects& objects,
                   std::string* failure) {
    kalvoris::ProjectSettings& settings = objects.Settings;
    // With no file name there is nothing to save, and that counts as success.
    if (settings.DataFileName.empty())
        return true;
    // A file still marked unread is left untouched and counts as success.
    if (KeepUnread(settings.UnreadDataFiles, settings.DataFileName, objects.Services,
                   objects.Texts))
        return true;
    if (WriteQuoteDataFile(settings.DataFileName, objects.Series, legs, settings.MaxDataSize))
        return true;
    const std::string text = FileSaveErrorText(settings.DataFileName, objects.Texts);
    // Given failure, the text is handed back instead of being shown here.
    if (failure != nullptr)
        *failure = text;
    else
        objects.Services.ShowMessage(kalvoris::MessageKind::Error, text);
    return false;
}

} // namespace kalvoris
