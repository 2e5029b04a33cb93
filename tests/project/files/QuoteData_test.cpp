/*
 * Tests the layer that loads a quote data file into the project's series, chart and indicators,
 * and saves the series back. It checks what reaches the chart lines and what the message service
 * is asked to show. The fixture adds the spread groups with a fake chart line for bid and for
 * offer, plus two legs of which only the first has columns in the generated files, and binds the
 * chart to the services. WriteFile makes files that cross midnight so the date and time change
 * counts can be checked.
 */
#include "project/files/QuoteData.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/services/SeriesChart.h"
#include "core/structure/ProjectSettings.h"
#include "project/localization/MainFormTexts.h"
#include "support/FakeChart.h"
#include "support/FileSizeLimit.h"
#include "support/ProjectObjectsKit.h"
#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// A series set with its chart: the spread series drawn, one collecting leg (GAZP)
// and a second leg (LKOH) that the files below do not hold.
class QuoteDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddSpreadGroups(SeriesSet);
        SeriesSet.BidSerie()->ChartSeries = BidLine = Chart.AddSeries("Bid");
        SeriesSet.OfferSerie()->ChartSeries = OfferLine = Chart.AddSeries("Offer");
        for (const char* code : {"GAZP", "LKOH"}) {
            std::string name = code;
            TMultiTimeSerie* group = AddGroup(
                SeriesSet, name, {(name + " Bid").c_str(), (name + " Offer").c_str()}, false);
            Legs.push_back({0, name, group->Series.Items[0], group->Series.Items[1]});
        }
        Services.BindChart(&Chart, nullptr, nullptr);
    }

    // A file of `points` points one second apart from 23:59:58 on, the bid missing at every
    // tenth point.
    std::string WriteFile(int points) {
        std::string text = "<DATE>,<TIME>,<BID>,<OFFER>,<0_GAZP_BID>,<0_GAZP_OFFER>\r\n";
        for (int i = 0; i < points; ++i) {
            // Seconds of the day, starting at 86398. Dividing by 86400 moves the date on after
            // midnight, and s is rebuilt as an HHMMSS number: second 86399 gives 235959, and 86400
            // gives the next date at 0.
            int second = 86398 + i;
            int date = 20240101 + second / 86400;
            int s = second % 86400;
            text += std::to_string(date) + "," +
                    std::to_string(s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60) + "," +
                    (i % 10 == 9 ? std::string("NONE") : std::to_string(i)) + "," +
                    std::to_string(i + 1) + ",5,6\r\n";
        }
        return Folder.Write("data.txt", text);
    }

    TempFolder Folder;
    FakeSeriesChart Chart;
    FakeChartSeries* BidLine = nullptr;
    FakeChartSeries* OfferLine = nullptr;
    std::vector<QuoteDataLeg> Legs;
    kalvoris::test::ProjectObjectsKit kit;
    TTimeSeriesSet& SeriesSet = kit.Series;
    TSerieFunctionSet& ChartFunctions = kit.Functions;
    kalvoris::PlainMainWindowServices& Services = kit.Services;
};

TEST_F(QuoteDataTest, LoadGivesTheChartOnlyItsWindowOfPoints) {
    // The chart keeps 100000 - 1000 = 99000 points, so with 100500 rows it starts at 100500 -
    // 99000 = 1500.
    kit.Settings.MaxPointsCount = 100000;
    kit.Settings.DeletedPointsCount = 1000;
    std::string path = WriteFile(100500);
    std::vector<std::string> journal;
    Chart.Journal = &journal;
    ASSERT_TRUE(LoadQuoteData(path, Legs, kit.Objects));

    EXPECT_EQ(SeriesSet.BidSerie()->Count(), 100500);
    EXPECT_EQ(SeriesSet.FirstChartIndex, 1500);
    ASSERT_EQ(BidLine->PointCount(), 99000);
    EXPECT_EQ(BidLine->Points.front().x, 1500);
    EXPECT_EQ(OfferLine->Points.back().x, 100499);
    // Index 1509 has no bid: a gap placed at the last value.
    EXPECT_TRUE(BidLine->Points[9].null);
    EXPECT_EQ(BidLine->Points[9].y, 1508);
    // Points are added with repainting off, then the chart is drawn once.
    EXPECT_EQ(journal, (std::vector<std::string>{"repaint off", "repaint on", "refresh"}));
    EXPECT_TRUE(Services.CallsStartingWith("ShowMessage").empty());
}

TEST_F(QuoteDataTest, LoadCountsBarChangesAndFillsLegsMissingFromTheFile) {
    std::string path = WriteFile(4);
    // The second leg has no columns in the file. Its seven held values must be replaced by one NA
    // per loaded row.
    SetValues(*Legs[1].Offer, {1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(LoadQuoteData(path, Legs, kit.Objects));

    // 23:59:58, 23:59:59, then 00:00:00 and 00:00:01 of the next day.
    EXPECT_EQ(SeriesSet.DateChangeCount, 2);
    EXPECT_EQ(SeriesSet.HourChangeCount, 2);
    EXPECT_EQ(SeriesSet.MinuteChangeCount, 2);
    EXPECT_EQ(SeriesSet.SecondChangeCount, 4);
    EXPECT_EQ(SeriesSet.FirstChartIndex, 0);
    // The generated files give the first leg's bid column the constant 5 on every row.
    EXPECT_EQ(Values(*Legs[0].Bid), (std::vector<double>{5, 5, 5, 5}));
    EXPECT_EQ(Values(*Legs[1].Bid), (std::vector<double>{NA, NA, NA, NA}));
    EXPECT_EQ(Values(*Legs[1].Offer), (std::vector<double>{NA, NA, NA, NA}));
}

TEST_F(QuoteDataTest, LoadComputesTheIndicatorsOnTheChart) {
    // The moving average reads the offer series with a period of 2. Its output starts with eight
    // stale values that the load must replace.
    auto* average = new TMASerieFunction();
    ChartFunctions.Append(average);
    AttachOutputs(*average, SeriesSet);
    SetSource(*average, 0, SeriesSet.OfferSerie());
    average->Inputs.Items[1]->Value = 2;
    FakeChartSeries* line = Chart.AddSeries("MA");
    average->Outputs.Items[0]->Serie->ChartSeries = line;
    SetValues(*average->Outputs.Items[0]->Serie, {7, 7, 7, 7, 7, 7, 7, 7});

    ASSERT_TRUE(LoadQuoteData(WriteFile(3), Legs, kit.Objects));
    EXPECT_EQ(Values(*average->Outputs.Items[0]->Serie), (std::vector<double>{NA, 1.5, 2.5}));
    EXPECT_EQ(line->PointCount(), 2);
}

TEST_F(QuoteDataTest, FailedLoadShowsTheErrorAndKeepsTheLinesBeforeIt) {
    std::string path = Folder.Write(
        "bad.txt", "<DATE>,<TIME>,<BID>,<OFFER>\n20240101,100000,1,2\n20240101,100001\n");
    // The second data row is short, so the load fails after one row. The message names only the
    // file, not its folder.
    EXPECT_FALSE(LoadQuoteData(path, Legs, kit.Objects));
    EXPECT_EQ(Services.CallsStartingWith("ShowMessage Error"),
              (std::vector<std::string>{"ShowMessage Error Ошибка загрузки файла bad.txt"}));
    EXPECT_EQ(Values(*SeriesSet.BidSerie()), (std::vector<double>{1}));
    // The leg has no columns in this file, yet it still gets one NA for the single row kept.
    EXPECT_EQ(Values(*Legs[0].Bid), (std::vector<double>{NA}));

    // A file that is not there changes nothing and shows nothing.
    Services.ClearCalls();
    // A missing file counts as success here, changes no data and shows no message.
    EXPECT_TRUE(LoadQuoteData(Folder.File("none.txt"), Legs, kit.Objects));
    EXPECT_EQ(Values(*SeriesSet.BidSerie()), (std::vector<double>{1}));
    EXPECT_TRUE(Services.Calls().empty());
}

TEST_F(QuoteDataTest, SaveWritesTheDataFileOrShowsTheSaveError) {
    SeriesSet.Dates.Push(20240101);
    SeriesSet.Times.Push(100000);
    SetValues(*SeriesSet.BidSerie(), {1});
    SetValues(*SeriesSet.OfferSerie(), {2});

    // With no data file name set, SaveQuoteData returns true without writing anything.
    EXPECT_TRUE(SaveQuoteData(Legs, kit.Objects)); // no data file: nothing to do
    kit.Settings.DataFileName = Folder.File("data.txt");
    // An empty leg list writes only the four fixed columns.
    ASSERT_TRUE(SaveQuoteData({}, kit.Objects));
    EXPECT_EQ(TempFolder::Read(kit.Settings.DataFileName),
              "<DATE>,<TIME>,<BID>,<OFFER>\r\n20240101,100000,1,2\r\n");

    kit.Settings.DataFileName = Folder.File("missing/folder/data.txt");
    // The error message names only the file, not its folder.
    EXPECT_FALSE(SaveQuoteData(Legs, kit.Objects));
    EXPECT_EQ(Services.CallsStartingWith("ShowMessage Error"),
              (std::vector<std::string>{"ShowMessage Error Ошибка записи файла data.txt"}));
}

} // namespace
