#include "mainwindow/chart/ChartView.h"

#include "core/base/NumberText.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/SharedLocks.h"
#include "engine/Engine.h"
#include "mainwindow/MainFormFixture.h"
#include "widgets/chart/ChartWidget.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <mutex>

namespace kalvoris::test {
namespace {

using ChartInMainWindow = MainFormFixture;

// The main window places the chart view in its chart panel, hands it the "График" menu and binds
// the chart to its services; points of the engine's spread series reach the chart on refresh.
TEST_F(ChartInMainWindow, TheWindowsChartMenuAndRefreshDriveTheView) {
    TMainForm& window = Create();
    auto* view = qobject_cast<kalvoris::ChartView*>(window.ChartView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window.Services().Chart(), view);
    EXPECT_EQ(window.Services().EditChartMenu(), view->EditMenuFacet());
    EXPECT_EQ(view->Menu(), window.ChartMI);
    EXPECT_EQ(window.findChild<QTimer*>("Timer"), view->Timer());

    window.AChartModeZoom->trigger();
    EXPECT_TRUE(view->Chart()->ZoomAllowed());
    window.AChartModeCursor->trigger();
    EXPECT_FALSE(view->Chart()->ZoomAllowed());

    view->RebuildAddChartMenu();
    EXPECT_EQ(window.AddChartMI->actions().size(), window.engine().Prototypes().Count);

    TTimeSeriesSet& set = window.engine().Series();
    {
        std::lock_guard<CriticalSection> lock(window.engine().Locks().SeriesLock);
        for (int i = 0; i < 50; ++i) {
            set.Dates.Push(20160307);
            set.Times.Push(100000 + i);
            set.BidSerie()->Data.Push(100 + i);
            set.OfferSerie()->Data.Push(101 + i);
        }
    }
    window.Services().RefreshChart();
    ASSERT_TRUE(ServeUntil([&] {
        return view->Chart()->SeriesCount() >= 2 && view->Chart()->Series(0)->Count() == 50;
    }));
    EXPECT_DOUBLE_EQ(view->Chart()->Series(1)->LastY(), 150);
}

} // namespace
} // namespace kalvoris::test
