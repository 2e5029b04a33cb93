/*
 * These tests drive a ChartView bound to a live Engine. They check how the view turns the engine's
 * bid and offer spread series into chart lines, and how it keeps axes, scroll bar, zoom, cursors
 * and menus in step. Each test fills the series as the market-data thread does, under the series
 * lock. It then calls WMUpdateChart, or posts an update, so the view copies what is new into its
 * lines. Results are read back through the chart's series and axes, through rendered pixels and
 * through the view's actions and menus.
 */
#include "mainwindow/chart/ChartView.h"

#include "core/base/NumberText.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/ChartMenu.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "engine/Engine.h"
#include "project/localization/MainFormTexts.h"
#include "project/localization/TLocalizator.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/TestApplication.h"
#include "widgets/chart/ChartWidget.h"

#include <QAction>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>

using namespace kalvoris;

namespace {

// Short alias for the value that marks a point with no quote.
constexpr double M = MissingValue;

// A pixel counts as line colour when its green exceeds both red and blue by more than 40. For
// example (30, 120, 40) passes, and any grey, with equal channels, never does.
bool IsGreen(QRgb pixel) {
    // Antialiased: a thin line may cover a pixel only in part.
    return qGreen(pixel) - qRed(pixel) > 40 && qGreen(pixel) - qBlue(pixel) > 40;
}

class ChartViewTest : public ::testing::Test {
protected:
    // The engine is started before the view attaches, so its spread series exist. The resize and
    // the layout activation give the chart a real plot area for the pixel and position checks.
    // TimeFrame 0 selects ticks.
    void SetUp() override {
        test::TestApplication();
        engine.Start();
        // As the start-up does once the spread series exist.
        view.AttachSpreadSeries();
        view.RebuildAddChartMenu();
        view.BindTo(services);
        view.resize(640, 400);
        view.layout()->activate();
        engine.Series().TimeFrame = 0;
    }
    void TearDown() override { engine.ShutDown(); }

    // Appends points as the market-data thread does: axis and both spread series under the lock.
    void Append(std::initializer_list<std::pair<double, double>> points, int time = 100000) {
        TTimeSeriesSet& set = engine.Series();
        std::lock_guard<CriticalSection> lock(engine.Locks().SeriesLock);
        for (const auto& [bid, offer] : points) {
            const int n = set.Dates.Count;
            set.Dates.Push(20160307);
            set.Times.Push(time + n);
            set.BidSerie()->Data.Push(bid);
            set.OfferSerie()->Data.Push(offer);
        }
    }
    // The bid follows a sine of the current point count, so consecutive calls continue one wave.
    // With base 100 the bid stays within 95 to 105 and the offer lies 0.5 above it.
    void AppendWave(int count, double base = 100) {
        for (int i = 0; i < count; ++i) {
            const double bid = base + 5 * std::sin(Count() * 0.05);
            Append({{bid, bid + 0.5}});
        }
    }
    int Count() { return engine.Series().Dates.Count; }

    // The two lines that AttachSpreadSeries made are always the chart's first two series, bid then
    // offer.
    ChartSeries* BidLine() { return view.Chart()->Series(0); }
    ChartSeries* OfferLine() { return view.Chart()->Series(1); }

    QImage Render() {
        QImage image(view.Chart()->size(), QImage::Format_ARGB32);
        view.Chart()->render(&image);
        return image;
    }

    // Made before any widget.
    QApplication& app = test::TestApplication();
    test::IpcTestNamespace ns;
    TempFolder folder; // no exchange libraries there
    PlainMainWindowServices services;
    // Members are built in declaration order. The engine therefore exists before the view that
    // takes it, and the view is destroyed first.
    Engine engine{services, Engine::Options{.ProgramFolder = folder.Path()}};
    ChartView view{engine};
};

TEST_F(ChartViewTest, BindsTheChartFacetsAndDrawsTheSpread) {
    EXPECT_EQ(services.Chart(), &view);
    EXPECT_EQ(services.EditChartMenu(), view.EditMenuFacet());
    EXPECT_EQ(services.RemoveChartMenu(), view.RemoveMenuFacet());
    ASSERT_EQ(view.Chart()->SeriesCount(), 2);
    EXPECT_EQ(engine.Series().BidSerie()->ChartSeries != nullptr, true);

    // 100 points, 40 missing points and 100 more points make 240 points, with the gap at indices
    // 100 to 139.
    AppendWave(100);
    for (int i = 0; i < 40; ++i)
        Append({{M, M}}); // no quotes: a gap
    AppendWave(100);
    view.WMUpdateChart();
    ASSERT_EQ(BidLine()->Count(), 240);
    EXPECT_TRUE(view.Chart()->BottomAxis().Automatic());

    const QImage image = Render();
    const QRect plot = view.Chart()->PlotRect();
    ChartAxis& bottom = view.Chart()->BottomAxis();
    // Counts line-coloured pixels in one screen column, keeping off the plot's border rows.
    auto greenIn = [&](int x) {
        int count = 0;
        for (int y = plot.top() + 1; y < plot.bottom(); ++y)
            count += IsGreen(image.pixel(x, y)) ? 1 : 0;
        return count;
    };
    // Sample points on both sides of the gap must show line. Inside the gap, columns from index
    // 102 to 138 must show none; the columns nearest the gap's edges are not checked.
    for (double x : {10.0, 50.0, 90.0, 150.0, 200.0, 230.0})
        EXPECT_GT(greenIn(static_cast<int>(bottom.CalcPosValue(x))), 0) << x;
    for (int x = static_cast<int>(bottom.CalcPosValue(102)); x < bottom.CalcPosValue(138); ++x)
        EXPECT_EQ(greenIn(x), 0) << "column " << x << " of the gap";
}

TEST_F(ChartViewTest, MissingValuesBecomeNullPointsAtTheBidOrZero) {
    // The offer is missing at index 1, so its null point takes the bid's value 12. Both are
    // missing at index 2, so both lines get a null point at 0.
    Append({{10, 11}, {12, M}, {M, M}, {13, 14}});
    view.WMUpdateChart();
    ASSERT_EQ(OfferLine()->Count(), 4);
    EXPECT_FALSE(OfferLine()->IsNull(0));
    EXPECT_TRUE(OfferLine()->IsNull(1));
    EXPECT_DOUBLE_EQ(OfferLine()->Y(1), 12); // at the bid's level
    EXPECT_TRUE(BidLine()->IsNull(2));
    EXPECT_TRUE(OfferLine()->IsNull(2));
    EXPECT_DOUBLE_EQ(BidLine()->Y(2), 0);
    EXPECT_DOUBLE_EQ(OfferLine()->Y(2), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(BidLine()->X(k), k);
    // A second refresh without new data adds nothing.
    view.WMUpdateChart();
    EXPECT_EQ(BidLine()->Count(), 4);
}

// With 50 points and FirstChartIndex 30, the line keeps 20 points, X 30 to 49. After 10 more
// points and FirstChartIndex 45, it keeps 15 points, X 45 to 59.
TEST_F(ChartViewTest, AnEmptyLineTakesEveryPointThenDropsThoseBeforeTheFirstChartIndex) {
    AppendWave(50);
    engine.Series().FirstChartIndex = 30;
    view.WMUpdateChart();
    ASSERT_EQ(BidLine()->Count(), 20);
    EXPECT_DOUBLE_EQ(BidLine()->X(0), 30);
    AppendWave(10);
    engine.Series().FirstChartIndex = 45;
    view.WMUpdateChart();
    EXPECT_EQ(BidLine()->Count(), 15);
    EXPECT_DOUBLE_EQ(BidLine()->X(0), 45);
    EXPECT_DOUBLE_EQ(BidLine()->LastX(), 59);
}

TEST_F(ChartViewTest, TheOpenBarIsRewrittenInPlaceOnlyWithBars) {
    Append({{10, 11}, {12, 13}});
    view.WMUpdateChart();
    TTimeSeriesSet& set = engine.Series();
    // The last point's value changes after it was drawn, as an open bar's does.
    set.BidSerie()->Data.Items[1] = 12.5;

    set.TimeFrame = 0; // ticks: a point never changes
    view.WMUpdateChart();
    EXPECT_DOUBLE_EQ(BidLine()->LastY(), 12);

    set.TimeFrame = 1;
    view.WMUpdateChart();
    EXPECT_DOUBLE_EQ(BidLine()->LastY(), 12.5);
    EXPECT_EQ(BidLine()->Count(), 2);

    // A null point keeps being null; a missing value writes nothing.
    Append({{14, M}});
    view.WMUpdateChart();
    set.OfferSerie()->Data.Items[2] = 15;
    view.WMUpdateChart();
    EXPECT_TRUE(OfferLine()->IsNull(2));
    EXPECT_DOUBLE_EQ(OfferLine()->Y(2), 15);
    set.BidSerie()->Data.Items[2] = M;
    view.WMUpdateChart();
    EXPECT_DOUBLE_EQ(BidLine()->LastY(), 14);
}

TEST_F(ChartViewTest, AFixedWindowFollowsTheNewestPointWhileItIsInView) {
    AppendWave(200);
    view.WMUpdateChart();
    ChartAxis& bottom = view.Chart()->BottomAxis();
    // The newest X is 199 and the maximum 210 leaves 11 beyond it, which is 10 % of the width 110.
    // That margin marks the window as following.
    bottom.SetMinMax(100, 210); // newest point 199 with 11 to spare: following
    view.Chart()->LeftAxis().SetMinMax(50, 150);
    AppendWave(20);
    view.WMUpdateChart();
    // After 20 more points the newest X is 219. The window keeps its width 110 and again ends 11
    // beyond the newest point, at 230.
    EXPECT_DOUBLE_EQ(bottom.Maximum(), 219 + 11); // 10 % of the width after the newest point
    EXPECT_DOUBLE_EQ(bottom.Maximum() - bottom.Minimum(), 110);
    EXPECT_TRUE(view.ScrollBar()->isEnabled());
    EXPECT_TRUE(view.ZoomOutAction()->isEnabled());
    EXPECT_EQ(view.ScrollBar()->value(), view.ScrollBar()->maximum());

    // Scrolled back: the window stays.
    bottom.SetMinMax(20, 130);
    AppendWave(20);
    view.WMUpdateChart();
    EXPECT_DOUBLE_EQ(bottom.Maximum(), 130);

    // The whole chart: nothing scrolls, the scroll bar and zoom out are off.
    view.AUndoZoomExecute();
    AppendWave(5);
    view.WMUpdateChart();
    EXPECT_TRUE(bottom.Automatic());
    EXPECT_FALSE(view.ScrollBar()->isEnabled());
    EXPECT_FALSE(view.ZoomOutAction()->isEnabled());
}

TEST_F(ChartViewTest, FollowingFitsTheLeftAxisToTheNewPrices) {
    AppendWave(100);
    view.WMUpdateChart();
    // The newest X is 99, inside 20 to 103.5, so the point appended at X 100 is followed.
    view.Chart()->BottomAxis().SetMinMax(20, 103.5);
    view.Chart()->LeftAxis().SetMinMax(90, 110);
    Append({{130, 131}});
    view.WMUpdateChart();
    // The left axis keeps its height of 20 and moves up until its top meets the new bid, 130,
    // giving 110 to 130.
    EXPECT_DOUBLE_EQ(view.Chart()->LeftAxis().Maximum(), 130);
    EXPECT_DOUBLE_EQ(view.Chart()->LeftAxis().Minimum(), 110);
}

TEST_F(ChartViewTest, ScrollBarMovesTheWindowAndLeavesItUnderTwoPoints) {
    AppendWave(1000);
    view.WMUpdateChart();
    ChartAxis& bottom = view.Chart()->BottomAxis();
    bottom.SetMinMax(0, 100);
    view.Chart()->LeftAxis().SetMinMax(90, 110);
    view.UpdateChartScrollBar();
    QScrollBar* bar = view.ScrollBar();
    ASSERT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->value(), 0);
    // The page step equals the window's width of 100.
    EXPECT_EQ(bar->pageStep(), 100);

    bar->setValue(bar->maximum());
    // At the far end the window ends 10 beyond the newest X 999, which is 10 % of its width.
    EXPECT_NEAR(bottom.Maximum(), 999 + 10, 1e-9);
    EXPECT_NEAR(bottom.Maximum() - bottom.Minimum(), 100, 1e-9);
    // The left axis keeps its height and holds the prices in view.
    EXPECT_NEAR(view.Chart()->LeftAxis().Maximum() - view.Chart()->LeftAxis().Minimum(), 20, 1e-9);

    // The data span less than two points beyond one window: a scroll changes nothing.
    bottom.SetMinMax(0, 1110);
    const double before = bottom.Maximum();
    view.ChartScrollBarScroll(0);
    view.ChartScrollBarScroll(5);
    EXPECT_DOUBLE_EQ(bottom.Maximum(), before);
}

TEST_F(ChartViewTest, PagingTheScrollBarMovesByTheLargeChangeNotTheThumb) {
    AppendWave(1000);
    view.WMUpdateChart();
    ChartAxis& bottom = view.Chart()->BottomAxis();
    // w 50: hi = 999 + 5, lo = 50, n = 954; the thumb is 50 wide, the large change
    // (50 + 953) div 10 = 100.
    bottom.SetMinMax(0, 50);
    view.Chart()->LeftAxis().SetMinMax(90, 110);
    view.UpdateChartScrollBar();
    QScrollBar* bar = view.ScrollBar();
    ASSERT_TRUE(bar->isEnabled());
    ASSERT_EQ(bar->pageStep(), 50);
    // One scroll-bar unit moves the window by (1004 - 50) / 953 axis units, about 1.001.
    const double step = (1004.0 - 50) / 953;

    // PageDown adds the large change of 100 computed above, not the thumb width of 50.
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_NEAR(bottom.Maximum(), 50 + 100 * step, 1e-9);
    EXPECT_NEAR(bottom.Maximum() - bottom.Minimum(), 50, 1e-9);
    QTest::keyClick(bar, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_NEAR(bottom.Maximum(), 50, 1e-9);
    // Paging stops at the ends.
    QTest::keyClick(bar, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);
    // From 900 a PageDown would pass the last position. The value stops at 953, where the window
    // ends at 1004.
    bar->setValue(900);
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 953);
    EXPECT_NEAR(bottom.Maximum(), 1004, 1e-9);
}

TEST_F(ChartViewTest, ZoomInOutAndBackToTheWholeChart) {
    AppendWave(1000);
    view.WMUpdateChart();
    ChartAxis& bottom = view.Chart()->BottomAxis();
    ChartAxis& left = view.Chart()->LeftAxis();
    bottom.SetMinMax(400, 500);
    left.SetMinMax(98, 102);
    // Zooming in takes 10 % of each axis's span off each side. The bottom axis 400 to 500 becomes
    // 410 to 490, and the left axis 98 to 102 becomes 98.4 to 101.6.
    view.AChartZoomInExecute();
    EXPECT_NEAR(bottom.Minimum(), 410, 1e-6);
    EXPECT_NEAR(bottom.Maximum(), 490, 1e-6);
    EXPECT_NEAR(left.Minimum(), 98.4, 1e-6);
    EXPECT_NEAR(left.Maximum(), 101.6, 1e-6);
    // Zooming out restores the earlier spans.
    view.AChartZoomOutExecute();
    EXPECT_NEAR(bottom.Minimum(), 400, 1e-6);
    EXPECT_NEAR(bottom.Maximum(), 500, 1e-6);
    EXPECT_TRUE(view.ScrollBar()->isEnabled());
    // Much wider than the data: the whole chart.
    bottom.SetMinMax(0, 900);
    view.AChartZoomOutExecute();
    EXPECT_TRUE(bottom.Automatic());
    EXPECT_TRUE(left.Automatic());
    EXPECT_FALSE(view.ScrollBar()->isEnabled());
}

TEST_F(ChartViewTest, BottomLabelsShowTheDateOrTimeAtChanges) {
    TTimeSeriesSet& set = engine.Series();
    {
        std::lock_guard<CriticalSection> lock(engine.Locks().SeriesLock);
        // The first point and the minute and hour changes at 140600 and 150000 get labels; points
        // inside the same minute get an empty one. The added quarter second must not disturb this.
        const int times[] = {140500, 140501, 140559, 140600, 150000};
        for (int t : times) {
            set.Dates.Push(20160307);
            set.Times.Push(t + 0.25);
            set.BidSerie()->Data.Push(1);
            set.OfferSerie()->Data.Push(2);
        }
        set.SetBarChanges(0);
        set.MinuteChangeCount = 100; // minutes in view: level 3
        set.HourChangeCount = 1;
    }
    view.WMUpdateChart();
    ChartWidget* chart = view.Chart();
    auto label = [&](int k) {
        // Filled with a placeholder so that an empty result shows the view cleared the text.
        QString text = "point label";
        chart->OnGetAxisLabel(chart->BottomAxis(), BidLine(), k, text);
        return text.toStdString();
    };
    EXPECT_EQ(label(0), "14:05");
    EXPECT_EQ(label(1), "");
    EXPECT_EQ(label(2), "");
    EXPECT_EQ(label(3), "14:06");
    EXPECT_EQ(label(4), "15:00");
    // The left axis keeps its own labels.
    QString text = "1.5";
    chart->OnGetAxisLabel(chart->LeftAxis(), BidLine(), 0, text);
    EXPECT_EQ(text.toStdString(), "1.5");
}

TEST_F(ChartViewTest, ModesSetZoomAndCursors) {
    ChartWidget* chart = view.Chart();
    EXPECT_TRUE(view.ModeCursorAction()->isChecked());
    EXPECT_FALSE(chart->ZoomAllowed());
    view.ModeZoomAction()->trigger();
    EXPECT_TRUE(view.ModeZoomAction()->isChecked());
    EXPECT_FALSE(view.ModeCursorAction()->isChecked());
    EXPECT_TRUE(chart->ZoomAllowed());
    // In zoom mode both the cursor shown and the one restored after a drag are the cross.
    EXPECT_EQ(chart->ChartCursor(), Qt::CrossCursor);
    EXPECT_EQ(chart->RestoreCursor(), Qt::CrossCursor);

    // Dragging with the right button shows the move cursor until released.
    const QPoint at(200, 150);
    QTest::mousePress(chart, Qt::RightButton, {}, at);
    EXPECT_EQ(chart->ChartCursor(), Qt::SizeAllCursor);
    QTest::mouseRelease(chart, Qt::RightButton, {}, at);
    EXPECT_EQ(chart->ChartCursor(), Qt::CrossCursor);
    view.ModeCursorAction()->trigger();
    EXPECT_EQ(chart->ChartCursor(), Qt::ArrowCursor);
}

TEST_F(ChartViewTest, PostedUpdatesAreServedOnceOnTheMainThread) {
    AppendWave(10);
    // Two posts before any event is processed still fill the line only once the event loop runs.
    // The count stays 0 until then.
    view.PostUpdateChart();
    view.PostUpdateChart();
    EXPECT_EQ(BidLine()->Count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(BidLine()->Count(), 10);
    // The timer posts the same request.
    AppendWave(3);
    // A 1 ms timer posts the same request. The loop waits up to 30 seconds for the three new
    // points.
    view.SetTimerInterval(1);
    view.SetTimerEnabled(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (BidLine()->Count() < 13 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(BidLine()->Count(), 13);
    view.SetTimerEnabled(false);
}

// Stands in for the indicator parameter dialog: on OK it gives a new indicator its output group,
// series, chart lines and menu items, as the dialog does.
int ConfirmIndicator(TSerieFunction& f, TTimeSeriesSet& set, MainWindowServices& services,
                     int period) {
    // The output group and the menu items are made only on the first confirmation. An edit reuses
    // them. Item names carry the group's index, for example EditFunction2MI for the group at index
    // 2.
    if (!f.OutputGroup) {
        auto* group = new TMultiTimeSerie(&set);
        group->Name = f.Name;
        set.Groups.Append(group);
        f.OutputGroup = group;
        const std::string g = std::to_string(set.IndexOfGroup(group));
        services.EditChartMenu()->AddItem("EditFunction" + g + "MI", f.Name);
        services.EditChartMenu()->SetEnabled(true);
        services.RemoveChartMenu()->AddItem("RemoveFunction" + g + "MI", f.Name);
        services.RemoveChartMenu()->SetEnabled(true);
    }
    for (TOutputParam* out : f.Outputs) {
        // Outputs that already have a series are skipped, so an edit adds no second chart line.
        if (out->Serie)
            continue;
        out->Serie = new TTimeSerie(out->Id);
        f.OutputGroup->Series.Append(out->Serie);
        out->Serie->ChartSeries = services.Chart()->AddLineSeries();
    }
    // Input 0 reads from the bid series and input 1 takes the period. Returning 1 confirms; the
    // callback below returns 0 to cancel.
    f.Inputs.Items[0]->SourceRef = set.BidSerie();
    f.Inputs.Items[1]->Value = period;
    return 1;
}

TEST_F(ChartViewTest, IndicatorsAreAddedEditedAndRemovedThroughTheMenus) {
    AppendWave(300);
    view.WMUpdateChart();
    view.RebuildAddChartMenu();
    const QList<QAction*> prototypes = view.AddChartMenu()->actions();
    ASSERT_EQ(prototypes.size(), engine.Prototypes().Count);
    EXPECT_EQ(prototypes[1]->objectName().toStdString(), "Function1MI");
    EXPECT_EQ(prototypes[1]->text().toStdString(), "Moving Average");
    // No dialog yet: nothing to add with.
    EXPECT_FALSE(prototypes[1]->isEnabled());
    EXPECT_FALSE(view.EditChartMenu()->isEnabled());

    int period = 5;
    int answer = 1;
    view.SetParamsDialog([&](TSerieFunction& f) {
        return answer == 1 ? ConfirmIndicator(f, engine.Series(), services, period) : 0;
    });
    EXPECT_TRUE(prototypes[1]->isEnabled());

    answer = 0; // cancelled: nothing added
    prototypes[1]->trigger();
    EXPECT_EQ(engine.ChartFunctions().Count, 0);

    answer = 1;
    prototypes[1]->trigger();
    ASSERT_EQ(engine.ChartFunctions().Count, 1);
    // The indicator's one output becomes the third chart series, after the bid and offer lines.
    ASSERT_EQ(view.Chart()->SeriesCount(), 3);
    TTimeSerie* ma = engine.ChartFunctions().Items[0]->Outputs.Items[0]->Serie;
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(ma->Count(), 300);
    ChartSeries* maLine = view.Chart()->Series(2);
    EXPECT_GT(maLine->Count(), 290);
    EXPECT_TRUE(view.EditChartMenu()->isEnabled());
    ASSERT_EQ(view.EditChartMenu()->actions().size(), 1);

    // Edited with a new period: recomputed.
    const double before = ma->Data.Items[299];
    period = 50;
    view.EditChartMenu()->actions()[0]->trigger();
    // The edit reuses the same series and recomputes it with period 50, so the last value changes.
    EXPECT_NE(ma->Data.Items[299], before);

    // A right click on the indicator's line opens its pop-up; on a spread line nothing.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ChartWidget* chart = view.Chart();
    chart->repaint();
    engine.Texts().UseBuiltIn(); // as after a language is applied
    const int k = 250;
    // Screen position of the indicator's point at index 249, taken from both axes, so that the
    // right click lands on that line.
    const QPoint onMa(static_cast<int>(chart->BottomAxis().CalcPosValue(maLine->X(k - 1))),
                      static_cast<int>(chart->LeftAxis().CalcPosValue(maLine->Y(k - 1))));
    ASSERT_EQ(chart->SeriesAt(onMa), maLine);
    QTest::mouseMove(chart, onMa);
    EXPECT_EQ(chart->ChartCursor(), Qt::PointingHandCursor);
    QTest::mouseClick(chart, Qt::RightButton, {}, onMa);
    // Index 0 is the first indicator. The pop-up items carry its name in the built-in Russian
    // texts.
    EXPECT_EQ(view.SeriePopupIndex(), 0);
    EXPECT_EQ(view.ParamSeriePopAction()->text().toStdString(), "Параметры Moving Average");
    EXPECT_EQ(view.DeleteSeriePopAction()->text().toStdString(), "Удалить Moving Average");
    view.SeriePopupMenu()->hide();

    view.DeleteSeriePopAction()->trigger();
    // Deleting clears the pop-up index and removes the indicator with its menu items. Both menus
    // are disabled again once empty.
    EXPECT_EQ(view.SeriePopupIndex(), -1);
    EXPECT_EQ(engine.ChartFunctions().Count, 0);
    EXPECT_EQ(view.EditChartMenu()->actions().size(), 0);
    EXPECT_FALSE(view.EditChartMenu()->isEnabled());
    EXPECT_FALSE(view.RemoveChartMenu()->isEnabled());

    const QPoint onBid(static_cast<int>(chart->BottomAxis().CalcPosValue(100)),
                       static_cast<int>(chart->LeftAxis().CalcPosValue(BidLine()->Y(100))));
    // A right click on a spread line leaves the pop-up index at -1.
    QTest::mouseClick(chart, Qt::RightButton, {}, onBid);
    EXPECT_EQ(view.SeriePopupIndex(), -1);
}

TEST_F(ChartViewTest, MenuTextsComeFromTheLanguageFile) {
    EXPECT_EQ(view.Menu()->title().toStdString(), "График");
    EXPECT_EQ(view.ZoomInAction()->toolTip().toStdString(), "Увеличить масштаб");
    // The language file sets only the menu title and the zoom-in caption and hint.
    TempFolder languages;
    languages.Write("English.lng",
                    "[ChartView]\nChartMI_Caption=Chart\n"
                    "AChartZoomIn_Caption=Zoom in\nAChartZoomIn_Hint=Zoom in more\n");
    TLocalizator localizator(languages.Path());
    ASSERT_TRUE(localizator.SetLanguage("English"));
    view.LoadTexts(localizator);
    EXPECT_EQ(view.Menu()->title().toStdString(), "Chart");
    EXPECT_EQ(view.ZoomInAction()->text().toStdString(), "Zoom in");
    EXPECT_EQ(view.ZoomInAction()->toolTip().toStdString(), "Zoom in more");
    // Missing keys keep the built-in text and are written back for the translator.
    EXPECT_EQ(view.UndoZoomAction()->text().toStdString(), "Весь график");
    EXPECT_NE(TempFolder::Read(languages.File("English.lng")).find("AUndoZoom_Caption"),
              std::string::npos);
}

} // namespace
