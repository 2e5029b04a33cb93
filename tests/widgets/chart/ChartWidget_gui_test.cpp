/*
 * Renders a ChartWidget offscreen into images and drives it with QTest mouse events to check how
 * its series are drawn, scaled, zoomed, scrolled and clicked, and how axis values are formatted.
 * The fixture makes the shared application first, then a 420×300 chart with one red line one pixel
 * wide, so red pixels mark that line. Px and Py turn values into pixels through the same axis
 * mapping the widget draws with. The pixel checks leave a pixel or two of slack around line ends
 * and frame edges.
 */
#include "widgets/chart/ChartWidget.h"

#include "support/TestApplication.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvoris;

namespace {

bool IsRed(QRgb pixel) {
    // Uses thresholds instead of one exact colour, so the line's antialiased pixels still count as
    // red.
    return qRed(pixel) > 150 && qGreen(pixel) < 140 && qBlue(pixel) < 140;
}

class ChartWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestApplication();
        // The size is fixed, so pixel positions come out the same on every run.
        chart.resize(420, 300);
        line = chart.AddSeries();
        line->SetColor(Qt::red);
        line->SetLineWidth(1);
    }

    QImage Render() {
        // The white fill comes first, so pixels the widget leaves untouched read as not red.
        QImage image(chart.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        chart.render(&image);
        return image;
    }

    // Red pixels in a pixel column of the plot.
    static int RedInColumn(const QImage& image, int x, const QRect& plot) {
        int count = 0;
        // Starts one row below the top and stops before the bottom, so the plot's frame rows are
        // not counted.
        for (int y = plot.top() + 1; y < plot.bottom(); ++y)
            count += IsRed(image.pixel(x, y)) ? 1 : 0;
        return count;
    }

    // Whether a red pixel lies within reach of (x, y).
    static bool RedNear(const QImage& image, double x, double y, int reach = 1) {
        // Checks the (2·reach+1)² square around the floored point, 3×3 for reach 1, and skips
        // pixels outside the image.
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy) {
                const int px = static_cast<int>(std::floor(x)) + dx;
                const int py = static_cast<int>(std::floor(y)) + dy;
                if (image.rect().contains(px, py) && IsRed(image.pixel(px, py)))
                    return true;
            }
        return false;
    }

    // Floors the axis position, the same rounding RedNear applies.
    int Px(double x) { return static_cast<int>(std::floor(chart.BottomAxis().CalcPosValue(x))); }
    int Py(double y) { return static_cast<int>(std::floor(chart.LeftAxis().CalcPosValue(y))); }

    // Made before any widget.
    QApplication& app = test::TestApplication();
    ChartWidget chart;
    ChartSeries* line = nullptr;
};

TEST_F(ChartWidgetTest, NullPointsLeaveTheirColumnsEmpty) {
    for (int i = 0; i < 100; ++i) {
        // Points 40 to 59 are null, so the line ends at x 39 and starts again at x 60.
        if (i >= 40 && i < 60)
            line->AddNullXY(i, 1);
        else
            line->AddXY(i, 1 + 0.2 * std::sin(i * 0.3));
    }
    chart.BottomAxis().SetMinMax(0, 99);
    chart.LeftAxis().SetMinMax(0, 2);
    const QImage image = Render();
    const QRect plot = chart.PlotRect();

    // Only columns well inside the gap are checked, leaving room where the line ends at 39 and
    // starts again at 60.
    for (int x = Px(41) + 2; x < Px(58) - 1; ++x)
        EXPECT_EQ(RedInColumn(image, x, plot), 0) << "column " << x << " inside the gap";
    // Every third column is enough to show that the line is drawn on both sides of the gap.
    for (int x = Px(5); x < Px(38); x += 3)
        EXPECT_GT(RedInColumn(image, x, plot), 0) << "column " << x << " before the gap";
    for (int x = Px(61); x < Px(95); x += 3)
        EXPECT_GT(RedInColumn(image, x, plot), 0) << "column " << x << " after the gap";
}

TEST_F(ChartWidgetTest, LineCrossesThePixelsOfItsValues) {
    line->AddXY(0, 0);
    line->AddXY(10, 10);
    line->AddXY(20, 0);
    chart.BottomAxis().SetMinMax(0, 20);
    chart.LeftAxis().SetMinMax(-1, 11);
    const QImage image = Render();

    for (double x : {1.0, 2.5, 5.0, 7.5, 9.0, 12.5, 15.0, 17.5}) {
        // The value on the triangle through (0,0), (10,10) and (20,0): x 12.5 gives 7.5.
        const double y = x <= 10 ? x : 20 - x;
        EXPECT_TRUE(
            RedNear(image, chart.BottomAxis().CalcPosValue(x), chart.LeftAxis().CalcPosValue(y)))
            << "x " << x;
    }
    // Nothing far from the line: the point (5, 9) lies well above it.
    EXPECT_FALSE(
        RedNear(image, chart.BottomAxis().CalcPosValue(5), chart.LeftAxis().CalcPosValue(9), 2));
}

// Many points per pixel column: every column shows the extremes of its points, so a lone
// spike among 200,000 points is still drawn.
TEST_F(ChartWidgetTest, DensePointsKeepTheExtremesOfEveryColumn) {
    // Spread over a plot under 420 pixels wide, the 200,000 points put roughly 500 or more in each
    // column, yet the one spike must still show.
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        line->AddXY(i, i == 123457 ? 9.0 : 1.0 + 0.001 * (i % 7));
    line->AddNullXY(n, 1);
    // Only the value axis is fixed; the bottom axis stays automatic over all the points.
    chart.LeftAxis().SetMinMax(0, 10);
    const QImage image = Render();
    const QRect plot = chart.PlotRect();

    const int spikeColumn = Px(123457);
    // Looks for red at 8.5, below the spike's top at 9, where the spike's vertical run crosses its
    // column.
    EXPECT_TRUE(RedNear(image, spikeColumn, chart.LeftAxis().CalcPosValue(8.5), 1));
    // The flat part stays near 1 and never reaches 5.
    const int fiveRow = Py(5);
    int high = 0;
    for (int x = plot.left() + 2; x < plot.right() - 1; ++x)
        high += (std::abs(x - spikeColumn) > 2 && IsRed(image.pixel(x, fiveRow))) ? 1 : 0;
    EXPECT_EQ(high, 0);
}

TEST_F(ChartWidgetTest, AutomaticAxesCoverEveryNonNullPoint) {
    line->AddXY(3, 10);
    // The null point's 0 must not widen the ranges, so the Y minimum stays 10, not 0.
    line->AddNullXY(4, 0);
    line->AddXY(8, 20);
    EXPECT_TRUE(chart.BottomAxis().Automatic());
    EXPECT_DOUBLE_EQ(chart.MinXValue(), 3);
    EXPECT_DOUBLE_EQ(chart.MaxXValue(), 8);
    EXPECT_DOUBLE_EQ(chart.MinYValue(), 10);
    EXPECT_DOUBLE_EQ(chart.MaxYValue(), 20);
    EXPECT_DOUBLE_EQ(chart.BottomAxis().Minimum(), 3);
    EXPECT_DOUBLE_EQ(chart.BottomAxis().Maximum(), 8);
    // The value axis may pad its range, so the test only checks that both values are covered.
    EXPECT_LE(chart.LeftAxis().Minimum(), 10);
    EXPECT_GE(chart.LeftAxis().Maximum(), 20);
}

TEST_F(ChartWidgetTest, SeriesKeepsOrderAndBlocksAcrossFrontDeletes) {
    // y is i % 50, except for a spike of 500 at i 10.
    for (int i = 0; i < 1000; ++i)
        line->AddXY(i, i == 10 ? 500 : i % 50);
    // Removes points 0 to 10, which leaves 989 points starting at x 11; with the spike gone, the Y
    // maximum drops to 49.
    line->DeleteFirst(11); // the spike goes
    EXPECT_EQ(line->Count(), 989);
    EXPECT_DOUBLE_EQ(line->X(0), 11);
    double lo = 0, hi = 0;
    ASSERT_TRUE(line->YRange(lo, hi));
    EXPECT_DOUBLE_EQ(hi, 49);
    // Locate finds x 500 exactly, at index 500 − 11 = 489; no point has x 500.5, so that gives -1.
    EXPECT_EQ(line->Locate(500), 489);
    EXPECT_EQ(line->Locate(500.5), -1);
    // 289 points remain, starting at x 711.
    line->DeleteFirst(700); // compacts the storage
    EXPECT_DOUBLE_EQ(line->X(0), 711);
    // The Y range must follow a changed value after compaction, so the new first value -3 becomes
    // the minimum.
    line->SetY(0, -3);
    ASSERT_TRUE(line->YRange(lo, hi));
    EXPECT_DOUBLE_EQ(lo, -3);
    // The null point's huge y is left out of the range. It is also the last point, so the last
    // valid index is Count() − 2 = 288.
    line->AddNullXY(1000, 1e9);
    ASSERT_TRUE(line->YRange(lo, hi));
    EXPECT_DOUBLE_EQ(hi, 49);
    EXPECT_EQ(line->LastValid(0, line->Count()), line->Count() - 2);
}

TEST_F(ChartWidgetTest, ZoomRectTakesTheValuesAtItsEdges) {
    for (int i = 0; i <= 100; ++i)
        line->AddXY(i, i);
    chart.BottomAxis().SetMinMax(0, 100);
    chart.LeftAxis().SetMinMax(0, 100);
    QSignalSpy zoomed(&chart, &ChartWidget::zoomed);
    // The rectangle's top-left is the pixel of (20, 70) because screen y grows downward, and its
    // size reaches the pixel of (60, 30). Truncating to whole pixels is why the checks below allow
    // 0.5.
    chart.ZoomRect(QRect(QPoint(static_cast<int>(chart.BottomAxis().CalcPosValue(20)),
                                static_cast<int>(chart.LeftAxis().CalcPosValue(70))),
                         QSize(static_cast<int>(chart.BottomAxis().CalcPosValue(60) -
                                                chart.BottomAxis().CalcPosValue(20)),
                               static_cast<int>(chart.LeftAxis().CalcPosValue(30) -
                                                chart.LeftAxis().CalcPosValue(70)))));
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_NEAR(chart.BottomAxis().Minimum(), 20, 0.5);
    EXPECT_NEAR(chart.BottomAxis().Maximum(), 60, 0.5);
    EXPECT_NEAR(chart.LeftAxis().Minimum(), 30, 0.5);
    EXPECT_NEAR(chart.LeftAxis().Maximum(), 70, 0.5);

    QSignalSpy undone(&chart, &ChartWidget::undoZoomed);
    // UndoZoom puts both axes back on automatic scaling.
    chart.UndoZoom();
    EXPECT_EQ(undone.count(), 1);
    EXPECT_TRUE(chart.BottomAxis().Automatic());
    EXPECT_TRUE(chart.LeftAxis().Automatic());
}

TEST_F(ChartWidgetTest, MouseRectangleZoomsOnlyWhileAllowed) {
    for (int i = 0; i <= 100; ++i)
        line->AddXY(i, i);
    chart.BottomAxis().SetMinMax(0, 100);
    chart.LeftAxis().SetMinMax(0, 100);
    QSignalSpy zoomed(&chart, &ChartWidget::zoomed);
    const QPoint from(Px(10), Py(90));
    const QPoint to(Px(50), Py(40));

    // Not allowed: nothing changes.
    QTest::mousePress(&chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(&chart, to);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
    EXPECT_EQ(zoomed.count(), 0);
    EXPECT_DOUBLE_EQ(chart.BottomAxis().Minimum(), 0);

    chart.SetZoomAllowed(true);
    QTest::mousePress(&chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(&chart, to);
    // While dragging, the rectangle's black dotted frame is drawn.
    const QImage dragging = Render();
    int black = 0;
    // Counts dark pixels along the frame's top edge; a dotted line has gaps, so a quarter of the
    // drag's width is required instead of all of it.
    for (int x = from.x() + 2; x < to.x() - 2; ++x)
        black += qGray(dragging.pixel(x, from.y())) < 60 ? 1 : 0;
    EXPECT_GT(black, (to.x() - from.x()) / 4);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
    EXPECT_EQ(zoomed.count(), 1);
    // The tolerance is 1 because the corners sit on whole pixels taken from floored positions.
    EXPECT_NEAR(chart.BottomAxis().Minimum(), 10, 1);
    EXPECT_NEAR(chart.BottomAxis().Maximum(), 50, 1);
    EXPECT_NEAR(chart.LeftAxis().Minimum(), 40, 1);
    EXPECT_NEAR(chart.LeftAxis().Maximum(), 90, 1);

    // Dragged to the upper left: the whole chart again.
    QSignalSpy undone(&chart, &ChartWidget::undoZoomed);
    // This drag runs from lower right to upper left, the opposite direction from a zoom.
    QTest::mousePress(&chart, Qt::LeftButton, {}, to);
    QTest::mouseMove(&chart, from);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, from);
    EXPECT_EQ(undone.count(), 1);
    EXPECT_TRUE(chart.BottomAxis().Automatic());
}

TEST_F(ChartWidgetTest, RightDragScrollsThroughTheAllowHook) {
    for (int i = 0; i <= 100; ++i)
        line->AddXY(i, i);
    chart.BottomAxis().SetMinMax(40, 60);
    chart.LeftAxis().SetMinMax(40, 60);
    int asked = 0;
    bool allowBottom = true;
    // The hook is called for each axis and vetoes through allow; here the vertical axis is always
    // refused.
    chart.OnAllowScroll = [&](ChartAxis& axis, double&, double&, bool& allow) {
        ++asked;
        if (axis.Horizontal())
            allow = allowBottom;
        else
            allow = false;
    };
    QSignalSpy scrolled(&chart, &ChartWidget::scrolled);
    const QPoint start(Px(50), Py(50));
    QTest::mousePress(&chart, Qt::RightButton, {}, start);
    QTest::mouseMove(&chart, start + QPoint(-40, 30));
    QTest::mouseRelease(&chart, Qt::RightButton, {}, start + QPoint(-40, 30));
    // One drag asks once per axis, once for the bottom and once for the left.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(scrolled.count(), 1);
    EXPECT_GT(chart.BottomAxis().Minimum(), 40); // dragged left: later points come in
    // The refused vertical axis keeps its range, although the drag went 30 pixels down.
    EXPECT_DOUBLE_EQ(chart.LeftAxis().Minimum(), 40);

    allowBottom = false;
    const double before = chart.BottomAxis().Minimum();
    QTest::mousePress(&chart, Qt::RightButton, {}, start);
    QTest::mouseMove(&chart, start + QPoint(-40, 0));
    QTest::mouseRelease(&chart, Qt::RightButton, {}, start + QPoint(-40, 0));
    EXPECT_DOUBLE_EQ(chart.BottomAxis().Minimum(), before);
    // When every axis is refused, the drag emits no scrolled signal.
    EXPECT_EQ(scrolled.count(), 1);
}

TEST_F(ChartWidgetTest, ClickOnAClickableLineReportsItsNearestPoint) {
    for (int i = 0; i <= 20; ++i)
        line->AddXY(i, 5);
    ChartSeries* other = chart.AddSeries();
    other->AddXY(0, 1);
    other->AddXY(20, 1);
    chart.BottomAxis().SetMinMax(0, 20);
    chart.LeftAxis().SetMinMax(0, 10);
    line->SetCursor(Qt::PointingHandCursor);
    chart.SetRestoreCursor(Qt::CrossCursor);
    chart.SetChartCursor(Qt::CrossCursor);
    chart.show(); // mouse moves reach shown windows only
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    Render();
    QSignalSpy clicks(&chart, &ChartWidget::clickSeries);

    // x 7.2 lies between points 7 and 8, nearer to 7, so the click reports index 7.
    const QPoint onLine(Px(7.2), Py(5));
    QTest::mouseMove(&chart, onLine);
    // Hovering a line that has its own cursor switches the chart cursor to that cursor.
    EXPECT_EQ(chart.ChartCursor(), Qt::PointingHandCursor);
    QTest::mouseClick(&chart, Qt::RightButton, {}, onLine);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<ChartSeries*>(), line);
    EXPECT_EQ(clicks.at(0).at(1).toInt(), 7);
    EXPECT_EQ(clicks.at(0).at(2).value<Qt::MouseButton>(), Qt::RightButton);

    // Off the line, and on a line that is not clickable: no click, the restore cursor.
    QTest::mouseMove(&chart, QPoint(Px(7), Py(8)));
    EXPECT_EQ(chart.ChartCursor(), Qt::CrossCursor);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(Px(7), Py(8)));
    // The other line, which has no cursor of its own, sends no click, though SeriesAt still finds
    // it under the point.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(Px(7), Py(1)));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(chart.SeriesAt(QPoint(Px(7), Py(1))), other);
}

TEST_F(ChartWidgetTest, TextLabelsComeFromTheHookAndNeverOverlap) {
    for (int i = 0; i < 500; ++i)
        line->AddXY(i, i % 10, QString("p%1").arg(i));
    chart.BottomAxis().SetLabels(ChartAxis::LabelStyle::Text);
    chart.BottomAxis().SetMinMax(100, 299);
    std::vector<int> asked;
    chart.OnGetAxisLabel = [&](ChartAxis& axis, ChartSeries* series, int index, QString& text) {
        EXPECT_TRUE(axis.Horizontal());
        EXPECT_EQ(series, line);
        EXPECT_EQ(text, QString("p%1").arg(index));
        asked.push_back(index);
        // Only every tenth point gets a two-line caption; every other point gets empty text.
        text = index % 10 == 0 ? QString("12:%1\n07.03.2016").arg(index) : QString();
    };
    Render();
    ASSERT_FALSE(asked.empty());
    // Only points in view are asked, in order.
    EXPECT_GE(asked.front(), 100);
    EXPECT_LE(asked.back(), 299);
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
}

struct FormatCase {
    const char* format;
    double value;
    const char* text;
};

TEST(ChartAxisFormat, FormatsLikeTheValueFormats) {
    // Each expected text shows a rule of the format: the character before the last group of digits
    // is the group separator, so "# ##0.###" groups with spaces. Tiny values round to "0" with no
    // sign, and 999.999999 rounds at five decimals and carries to "1,000".
    const FormatCase cases[] = {
        {"# ##0.###", 1234567.5, "1 234 567.5"},
        {"# ##0.###", 12, "12"},
        {"# ##0.###", 0.12345, "0.123"},
        {"#,##0.#####", 1234.0, "1,234"},
        {"#,##0.#####", -1234.56789, "-1,234.56789"},
        {"#,##0.#####", 0.0000012, "0"},
        {"#,##0.#####", -0.0000001, "0"},
        {"0.00", 3.1, "3.10"},
        {"#,##0.#####", 999.999999, "1,000"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(ChartAxis::FormatValue(c.value, c.format).toStdString(), c.text)
            << c.format << " " << c.value;
}

} // namespace
