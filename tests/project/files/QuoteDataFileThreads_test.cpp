// Loads large enough for the columns' pages to be made resident on another thread, ahead of the
// rows being read: the values, the row count and the status are those of a plain read, also when
// the columns must grow again under way or the reading stops early.

#include "project/files/QuoteDataFile.h"

#include "core/series/TTimeSeriesSet.h"
#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kalvoris;

namespace {

// Row i: date, time i, bid i + 0.25, offer, and an ignored column whose width shapes the file.
std::string Row(int i, std::size_t padding) {
    return "20240101," + std::to_string(i) + "," + std::to_string(i) + ".25,7," +
           std::string(padding, 'p') + "\r\n";
}

TEST(QuoteDataFileThreads, LargeLoadsMatchThePlainRead) {
    struct Case {
        const char* name;
        int wideRows; // rows first with a wide ignored field (the room is guessed from them)
        int rows;     // rows in all
        int stopAt;   // where a short line or Ctrl-Z goes, -1 for none
        const char* stop;
        QuoteDataStatus status;
        int kept;
    } cases[] = {
        // Narrow rows after wide ones: the guess falls short and the columns grow mid-load.
        {"grows again", 20000, 1200000, -1, "", QuoteDataStatus::Loaded, 1200000},
        // Wide rows after narrow ones: far more room than rows, cut at the end.
        {"room to spare", 0, 700000, -1, "", QuoteDataStatus::Loaded, 700000},
        {"short line late", 0, 900000, 850000, "20240101,5\r\n", QuoteDataStatus::Failed, 850000},
        {"short line early", 0, 900000, 5000, "20240101\r\n", QuoteDataStatus::Failed, 5000},
        {"end of text", 0, 900000, 600000, "\x1a", QuoteDataStatus::Loaded, 600000},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = "<DATE>,<TIME>,<BID>,<OFFER>,<X>\r\n";
        content.reserve(static_cast<std::size_t>(c.rows) * 40);
        for (int i = 0; i < c.rows; ++i) {
            if (i == c.stopAt)
                content += c.stop;
            const bool wide = c.wideRows > 0 ? i < c.wideRows : i >= c.rows * 3 / 4;
            content += Row(i, wide ? 400 : 1);
        }
        const std::string path = folder.Write("large.txt", content);
        content.clear();
        content.shrink_to_fit();

        TTimeSeriesSet set;
        AddSpreadGroups(set);
        std::vector<bool> loaded;
        ASSERT_EQ(ReadQuoteDataFile(path, set, {}, loaded), c.status);
        ASSERT_EQ(set.Dates.Count, c.kept);
        ASSERT_EQ(set.Times.Count, c.kept);
        ASSERT_EQ(set.BidSerie()->Count(), c.kept);
        ASSERT_EQ(set.OfferSerie()->Count(), c.kept);
        for (int i = 0; i < c.kept; ++i) {
            ASSERT_EQ(set.Times.Items[i], i);
            ASSERT_EQ(set.BidSerie()->Data.Items[i], i + 0.25) << i;
            ASSERT_EQ(set.OfferSerie()->Data.Items[i], 7) << i;
        }
    }
}

// Loads into the same set one after another, larger and smaller: the pages made resident ahead
// belong to the blocks being filled, and the old values never show through.
TEST(QuoteDataFileThreads, ReloadsOfLargeFilesReplaceTheData) {
    TempFolder folder;
    TTimeSeriesSet set;
    AddSpreadGroups(set);
    for (int rows : {600000, 1100000, 400000}) {
        SCOPED_TRACE(rows);
        std::string content = "<DATE>,<TIME>,<BID>,<OFFER>\r\n";
        for (int i = 0; i < rows; ++i)
            content += "20240101," + std::to_string(i) + "," + std::to_string(rows + i) + ",1\r\n";
        const std::string path = folder.Write("data.txt", content);
        std::vector<bool> loaded;
        ASSERT_EQ(ReadQuoteDataFile(path, set, {}, loaded), QuoteDataStatus::Loaded);
        ASSERT_EQ(set.BidSerie()->Count(), rows);
        for (int i = 0; i < rows; ++i)
            ASSERT_EQ(set.BidSerie()->Data.Items[i], rows + i) << i;
    }
}

} // namespace
