/*
 * Tests of FunctionParamsTable: Build reads an indicator's inputs and outputs into rows of source
 * choices, integers, texts, output names and colours, and Apply writes the rows back under the
 * series lock. The first Apply creates the output group, series, chart lines and edit and remove
 * menu items. Later Applies keep those and only rename or recolour them. The Chart rig holds the
 * spread groups, a leg group that is never offered as a source, a fake chart with its two menus
 * bound to the services, and the lock.
 */
#include "script/windows/FunctionParamsTable.h"

#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/services/PlainMainWindowServices.h"
#include "platform/thread/CriticalSection.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvoris;

namespace {

struct Chart {
    Chart() {
        AddSpreadGroups(set);
        AddGroup(set, "SBER", {"Bid", "Offer"}, false); // a leg's group is no source
        services.BindChart(&chart, &edit, &remove);
    }
    TTimeSeriesSet set;
    FakeSeriesChart chart;
    FakeChartMenu edit, remove;
    PlainMainWindowServices services;
    CriticalSection lock;
};

TEST(FunctionParamsTable, NewIndicatorOffersTheVisibleSeriesAndEarlierOutputs) {
    Chart c;
    TMASerieFunction ma;
    ma.DataSet = &c.set;
    FunctionParamsTable table;
    // Applying the moving average first gives it an output named "MA", which the bands then list
    // as a source after Bid and Offer.
    table.Build(ma, c.set);
    table.Apply(ma, c.set, c.lock, c.services);

    TBBandSerieFunction bands;
    bands.DataSet = &c.set;
    // A fresh table, so no rows from the earlier Build remain.
    table = FunctionParamsTable();
    table.Build(bands, c.set);
    EXPECT_EQ(table.Caption, "Bollinger Bands");
    ASSERT_EQ(table.Inputs.size(), 3u);
    const std::vector<std::string> sources{"Bid", "Offer", "MA"};
    EXPECT_EQ(table.Inputs[0].Items, sources);
    EXPECT_EQ(table.Inputs[0].Selected, 0);
    EXPECT_TRUE(table.Inputs[0].Enabled);
    EXPECT_EQ(table.Inputs[0].LabelKey, "RS_Bollinger Bands_input_0");
    EXPECT_EQ(table.Inputs[0].Label, "Источник");
    EXPECT_EQ(table.Inputs[1].Integer, 7);
    EXPECT_EQ(table.Inputs[2].Text, "2");
    ASSERT_EQ(table.Outputs.size(), 3u);
    EXPECT_EQ(table.Outputs[1].IdName, "BBandTop");
    EXPECT_EQ(table.Outputs[2].LabelKey, "RS_Bollinger Bands_output_2");

    // New outputs start at the colour box's default, black, and their lines take it.
    for (const auto& output : table.Outputs)
        EXPECT_EQ(output.Color, 0x000000u) << output.IdName;
    // The moving average's line plus the three band lines make four chart series.
    table.Apply(bands, c.set, c.lock, c.services);
    ASSERT_EQ(c.chart.Series.size(), 4u);
    for (std::size_t i = 0; i < c.chart.Series.size(); ++i)
        EXPECT_EQ(c.chart.Series[i]->LineColor, 0x000000u) << i;
}

TEST(FunctionParamsTable, FirstOkCreatesTheOutputsOnceAndLaterOnesRename) {
    Chart c;
    TMASerieFunction ma;
    ma.DataSet = &c.set;
    FunctionParamsTable table;
    table.Build(ma, c.set);
    table.Inputs[0].Selected = 1; // Offer
    table.Inputs[1].Integer = 12;
    table.Outputs[0].IdName = "Slow";
    table.Outputs[0].Color = 0x0000FF;
    // This first Apply creates the group, the series, one chart line and one item in each menu.
    table.Apply(ma, c.set, c.lock, c.services);

    ASSERT_NE(ma.OutputGroup, nullptr);
    EXPECT_EQ(ma.OutputGroup->Name, "Moving Average");
    EXPECT_EQ(c.set.IndexOfGroup(ma.OutputGroup), 3);
    EXPECT_EQ(ma.Inputs.Items[0]->SourceRef, c.set.OfferSerie());
    EXPECT_EQ(ma.Inputs.Items[1]->Value, 12);
    const TTimeSerie* serie = ma.Outputs.Items[0]->Serie;
    ASSERT_NE(serie, nullptr);
    EXPECT_EQ(serie->Name, "Slow");
    ASSERT_EQ(c.chart.Series.size(), 1u);
    EXPECT_EQ(serie->ChartSeries, c.chart.Series[0].get());
    EXPECT_EQ(c.chart.Series[0]->Title, "Moving Average [Slow]");
    EXPECT_EQ(c.chart.Series[0]->LineColor, 0x0000FFu);
    EXPECT_EQ(c.edit.Items, std::vector<std::string>{"EditFunction3MI"});
    EXPECT_EQ(c.remove.Items, std::vector<std::string>{"RemoveFunction3MI"});
    EXPECT_EQ(c.edit.Captions, std::vector<std::string>{"Moving Average"});

    // Editing: the source is shown and fixed, the outputs keep their series and lines.
    FunctionParamsTable again;
    again.Build(ma, c.set);
    EXPECT_EQ(again.Inputs[0].Selected, 1);
    // When the indicator is built again for editing, its source is shown but cannot be changed.
    EXPECT_FALSE(again.Inputs[0].Enabled);
    EXPECT_EQ(again.Outputs[0].IdName, "Slow");
    EXPECT_EQ(again.Outputs[0].Color, 0x0000FFu);
    again.Outputs[0].IdName = "";
    // A second Apply reuses the same series and line and adds no menu item or group.
    again.Apply(ma, c.set, c.lock, c.services);
    EXPECT_EQ(ma.Outputs.Items[0]->Serie, serie);
    EXPECT_EQ(serie->Name, ""); // taken as typed
    EXPECT_EQ(c.chart.Series.size(), 1u);
    EXPECT_EQ(c.edit.Items.size(), 1u);
    EXPECT_EQ(c.set.Groups.Count, 4);
}

TEST(FunctionParamsTable, RealInputsTakeEitherSeparatorAndIntegersTruncate) {
    Chart c;
    TBBandSerieFunction bands;
    bands.DataSet = &c.set;
    bands.Inputs.Items[1]->Value = -7.9;
    FunctionParamsTable table;
    table.Build(bands, c.set);
    // -7.9 is truncated toward zero, giving -7 and not -8.
    EXPECT_EQ(table.Inputs[1].Integer, -7);
    EXPECT_TRUE(FunctionParamsTable::RealTextAccepted("1,5"));
    EXPECT_FALSE(FunctionParamsTable::RealTextAccepted("x"));
    // An empty text becomes "0" when the field is left.
    EXPECT_EQ(FunctionParamsTable::RealTextOnExit(""), "0");
    table.Inputs[2].Text = "1,5";
    table.Apply(bands, c.set, c.lock, c.services);
    EXPECT_EQ(bands.Inputs.Items[2]->Value, 1.5);
    EXPECT_EQ(bands.Inputs.Items[1]->Value, -7);

    // Values beyond the int range are clamped to its ends, and MissingValue maps to the maximum.
    EXPECT_EQ(FunctionParamsTable::IntegerOf(1e20), 2147483647);
    EXPECT_EQ(FunctionParamsTable::IntegerOf(-1e20), -2147483647 - 1);
    EXPECT_EQ(FunctionParamsTable::IntegerOf(MissingValue), 2147483647);
}

// The chart reports whether another thread could take the series lock while the dialog's
// changes were applied.
class LockProbeChart : public FakeSeriesChart {
public:
    // The probe tries the lock from a separate thread, since the thread running Apply holds it.
    // The probe is joined before the line is added, so the flag is set by then.
    explicit LockProbeChart(CriticalSection& lock) : lock_(lock) {}
    ChartLineSeries* AddLineSeries() override {
        std::thread probe([this] {
            if (lock_.TryEnter()) {
                lock_.Leave();
                freeDuringChange = true;
            }
        });
        probe.join();
        return FakeSeriesChart::AddLineSeries();
    }
    bool freeDuringChange = false;

private:
    CriticalSection& lock_;
};

TEST(FunctionParamsTable, ChangesAreAppliedUnderTheSeriesLock) {
    Chart c;
    LockProbeChart chart(c.lock);
    c.services.BindChart(&chart, &c.edit, &c.remove);
    TMASerieFunction ma;
    ma.DataSet = &c.set;
    FunctionParamsTable table;
    table.Build(ma, c.set);
    table.Apply(ma, c.set, c.lock, c.services);
    ASSERT_EQ(chart.Series.size(), 1u);
    // The probe never got the lock, so Apply held it while the chart line was added.
    EXPECT_FALSE(chart.freeDuringChange);
}

} // namespace
