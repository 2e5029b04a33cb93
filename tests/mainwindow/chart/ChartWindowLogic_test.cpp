/*
 * Table-driven tests of ChartWindowLogic's chart arithmetic. They cover keeping the newest point
 * in view, fitting the price axis, mapping the bottom window to a scroll bar and back, clamping
 * scrolls and zooms to the data, and choosing and formatting time-axis labels. Windows built by
 * Fixed are manual, and the automatic ones stand for the axis's own range, so they disable
 * following, the scroll bar and scroll moves. Each case carries a description that is streamed
 * into its failure message.
 */
#include "mainwindow/chart/ChartWindowLogic.h"

#include <gtest/gtest.h>

using namespace kalvoris;
using Logic = ChartWindowLogic;
using Window = ChartWindowLogic::Window;
using Action = ChartWindowLogic::ScrollBar::Action;

namespace {

Window Fixed(double minimum, double maximum) {
    return {minimum, maximum, false};
}

// Following is decided from lastBefore, and the offset is then computed for lastAfter and maxX.
struct FollowCase {
    const char* what;
    Window bottom;
    double lastBefore; // newest X before the append
    double lastAfter;  // newest X after it
    double maxX;
    double offset;
};

// Burst case: window 1000..1200 (width 200), so 1170 is in view; the new point 1500 goes 10 % of
// the width, 20, before the edge, giving 1520 - 1200 = 320.
TEST(ChartWindowLogic, FollowsTheNewestPointOnlyWithinTheMargin) {
    const FollowCase cases[] = {
        // Window 0..100, margin 5: the newest point at 95 is in view, at 96 it is not.
        {"in view, new point passes the margin", Fixed(0, 100), 95, 97, 97, 7},
        {"in view, new point still inside", Fixed(0, 100), 80, 90, 90, 0},
        {"scrolled back past the margin", Fixed(0, 100), 96, 97, 97, 0},
        {"automatic axis never scrolls", {0, 100, true}, 95, 97, 97, 0},
        {"burst of points", Fixed(1000, 1200), 1170, 1500, 1500, 320},
    };
    for (const FollowCase& c : cases) {
        const bool following = Logic::Following(c.bottom, true, c.lastBefore);
        EXPECT_DOUBLE_EQ(Logic::FollowOffset(c.bottom, following, true, c.lastAfter, c.maxX),
                         c.offset)
            << c.what;
    }
    // With the second argument false, nothing is followed, even for a point well inside the
    // window.
    EXPECT_FALSE(Logic::Following(Fixed(0, 100), false, 10));
    // After following, the newest point stands 10 % of the width before the right edge.
    const Window w = Fixed(0, 100);
    const double offset = Logic::FollowOffset(w, true, true, 97, 97);
    // Width 100 puts the edge 10 past 97, at 107, so the offset is 7.
    EXPECT_DOUBLE_EQ(w.Maximum + offset, 97 + 10);
}

// The offset moves the 10..20 window just far enough: 22 needs +2 and 8 needs -2. When both ends
// are outside, the high's shift is taken.
TEST(ChartWindowLogic, FitOffsetBringsTheLastPricesIntoView) {
    const Window left = Fixed(10, 20);
    EXPECT_DOUBLE_EQ(Logic::FitOffset(left, 22, 15), 2); // high above the top
    EXPECT_DOUBLE_EQ(Logic::FitOffset(left, 18, 8), -2); // low below the bottom
    EXPECT_DOUBLE_EQ(Logic::FitOffset(left, 25, 5), 5);  // the high wins
    EXPECT_DOUBLE_EQ(Logic::FitOffset(left, 19, 11), 0);
}

// The bar fields are checked only for Action::Set; Disable and Leave check just the action and
// ZoomOutEnabled.
struct BarCase {
    const char* what;
    Window bottom;
    double minX, maxX;
    Action action;
    int position, maximum, page, large, small;
};

// In the middle case, position = (500 - lo) / step = 400 / (910 / 909) ≈ 399.6, and 399 is
// expected, so the position is not rounded up. Page and large change are the width, and the small
// change is 10 % of it.
TEST(ChartWindowLogic, ScrollBarFollowsTheWindow) {
    const BarCase cases[] = {
        {"automatic: disabled", {0, 1000, true}, 0, 1000, Action::Disable, 0, 0, 1, 1, 1},
        // w 100: hi = 1010, lo = 100, n = 910, step = 910 / 909.
        {"at the newest point", Fixed(910, 1010), 0, 1000, Action::Set, 909, 909, 100, 100, 10},
        {"at the first point", Fixed(0, 100), 0, 1000, Action::Set, 0, 909, 100, 100, 10},
        {"in the middle", Fixed(400, 500), 0, 1000, Action::Set, 399, 909, 100, 100, 10},
        {"before the first point", Fixed(-50, 50), 0, 1000, Action::Set, 0, 909, 100, 100, 10},
        // w 100 over 91 points: hi = 100, lo = 100: under 2 points, left as it is.
        {"under two points beyond a window", Fixed(0, 100), 0, 90, Action::Leave, 0, 0, 1, 1, 1},
        {"one point beyond", Fixed(0, 100), 0, 91.5, Action::Leave, 0, 0, 1, 1, 1},
        {"exactly two", Fixed(0, 100), 0, 92, Action::Set, 0, 1, 100, 10, 1},
    };
    for (const BarCase& c : cases) {
        const auto bar = Logic::UpdateScrollBar(c.bottom, c.minX, c.maxX);
        EXPECT_EQ(bar.What, c.action) << c.what;
        // Zoom out is enabled exactly when the bottom axis is manual, whatever the action.
        EXPECT_EQ(bar.ZoomOutEnabled, !c.bottom.Automatic) << c.what;
        if (c.action != Action::Set)
            continue;
        EXPECT_EQ(bar.Position, c.position) << c.what;
        EXPECT_EQ(bar.Maximum, c.maximum) << c.what;
        EXPECT_EQ(bar.PageSize, c.page) << c.what;
        EXPECT_EQ(bar.LargeChange, c.large) << c.what;
        EXPECT_EQ(bar.SmallChange, c.small) << c.what;
    }
}

// The maximum is lo + position × step: position 909 gives 100 + 909 × 910 / 909 = 1010. Positions
// outside 0..909 are clamped to those ends.
TEST(ChartWindowLogic, ScrollPositionMovesTheWindowAndNeverDividesByZero) {
    // The bar's ends are the window at the first point and the newest point 10 % before the
    // right edge.
    const Window w = Fixed(400, 500);
    EXPECT_DOUBLE_EQ(*Logic::MaximumForPosition(w, 0, 1000, 0), 100);
    EXPECT_DOUBLE_EQ(*Logic::MaximumForPosition(w, 0, 1000, 909), 1010);
    EXPECT_DOUBLE_EQ(*Logic::MaximumForPosition(w, 0, 1000, 5000), 1010); // clamped
    EXPECT_DOUBLE_EQ(*Logic::MaximumForPosition(w, 0, 1000, -3), 100);
    // Round trip: the bar set from a window gives that window back to within a step.
    const auto bar = Logic::UpdateScrollBar(w, 0, 1000);
    // Position 399 maps back to 100 + 399 × 910 / 909 ≈ 499.4, within one step of 500.
    EXPECT_NEAR(*Logic::MaximumForPosition(w, 0, 1000, bar.Position), 500, 1.01);

    // Less than two points beyond the window (hi - lo < 2, n - 1 would be 0 or less): no move.
    for (double maxX : {90.0, 91.0, 91.9, 80.0})
        EXPECT_FALSE(Logic::MaximumForPosition(Fixed(0, 100), 0, maxX, 1).has_value()) << maxX;
    // An automatic bottom axis gives no maximum, however much data lies beyond it.
    EXPECT_FALSE(Logic::MaximumForPosition({0, 100, true}, 0, 1000, 1).has_value());
}

struct FitCase {
    const char* what;
    double hi, lo, m;
    double shift;
};

// "Fits" case: span 96 - 90 = 6 fits in height 10, so the centre 105 moves to 93, a shift of -12.
// Taller spans keep the height and move the top to hi, the bottom to lo, or the centre to m,
// depending on where m lies.
TEST(ChartWindowLogic, FitShiftKeepsTheHeightAndPlacesThePrices) {
    const Window left = Fixed(100, 110); // d = 10, centre 105
    const FitCase cases[] = {
        {"fits: centred", 96, 90, 93, -12},
        {"too tall, near the top: top to hi", 130, 100, 125, 20},
        {"too tall, near the bottom: bottom to lo", 130, 100, 105, 0},
        {"too tall, near the bottom elsewhere", 150, 80, 85, -20},
        {"too tall, middle: centred on m", 150, 80, 115, 10},
    };
    for (const FitCase& c : cases)
        EXPECT_DOUBLE_EQ(Logic::FitShift(left, c.hi, c.lo, c.m), c.shift) << c.what;
}

struct AllowCase {
    const char* what;
    bool horizontal;
    Window current;
    double minValue, maxValue;
    double newMin, newMax;
    bool allow;
    double min, max;
};

// Past the end, 95..105 is held at the margin 101 with its width 10 kept, giving 91..101. A window
// already there is refused.
TEST(ChartWindowLogic, AllowScrollKeepsTheWindowInsideTheData) {
    const AllowCase cases[] = {
        {"inside", true, Fixed(10, 20), 0, 100, 12, 22, true, 12, 22},
        // Margin 1 after the last point: 101 at most.
        {"past the end: held at the margin", true, Fixed(80, 90), 0, 100, 95, 105, true, 91, 101},
        {"at the margin already: refused", true, Fixed(91, 101), 0, 100, 93, 103, false, 93, 103},
        {"before the start: held at it", true, Fixed(5, 15), 0, 100, -3, 7, true, 0, 10},
        {"at the start already: refused", true, Fixed(0, 10), 0, 100, -3, 7, false, -3, 7},
        {"left axis has no margin", false, Fixed(90, 98), 50, 100, 95, 103, true, 92, 100},
    };
    for (const AllowCase& c : cases) {
        // minimum and maximum go in as the proposed window and come back adjusted; allow starts
        // true and is cleared on refusal.
        double minimum = c.newMin, maximum = c.newMax;
        bool allow = true;
        Logic::AllowScroll(c.horizontal, c.current, c.minValue, c.maxValue, minimum, maximum,
                           allow);
        EXPECT_EQ(allow, c.allow) << c.what;
        // A refused scroll's bounds are not meaningful, so they are skipped.
        if (!allow)
            continue;
        EXPECT_DOUBLE_EQ(minimum, c.min) << c.what;
        EXPECT_DOUBLE_EQ(maximum, c.max) << c.what;
    }
}

// Each axis loses 10 % of its size from each side: 0..100 becomes 10..90, and 10..20 becomes
// 11..19.
TEST(ChartWindowLogic, ZoomInShrinksTenPercentEachSide) {
    const auto zoom = Logic::ZoomIn(Fixed(0, 100), Fixed(10, 20));
    EXPECT_FALSE(zoom.UndoZoom);
    EXPECT_DOUBLE_EQ(zoom.Bottom.Minimum, 10);
    EXPECT_DOUBLE_EQ(zoom.Bottom.Maximum, 90);
    EXPECT_DOUBLE_EQ(zoom.Left.Minimum, 11);
    EXPECT_DOUBLE_EQ(zoom.Left.Maximum, 19);
}

struct ZoomOutCase {
    const char* what;
    Window bottom, left;
    bool undo;
    double bMin, bMax, lMin, lMax;
};

// Zooming out grows each side by an eighth of the size, reversing ZoomIn: 400..480 (80) becomes
// 390..490 (100). A grown range beyond the data is shifted back in with its size kept. When the
// size exceeds the data, for example 900 × 1.25 = 1125 > 1100, UndoZoom is set instead.
TEST(ChartWindowLogic, ZoomOutGrowsOrFallsBackToTheWholeChart) {
    // Data: X 0..1000 (bound 1100), Y 0..100.
    const ZoomOutCase cases[] = {
        {"inside", Fixed(400, 480), Fixed(40, 56), false, 390, 490, 38, 58},
        {"past the right bound: clamped", Fixed(1020, 1100), Fixed(40, 56), false, 1000, 1100, 38,
         58},
        {"before the first point: clamped", Fixed(0, 80), Fixed(40, 56), false, 0, 100, 38, 58},
        {"over the top: clamped", Fixed(400, 480), Fixed(92, 100), false, 390, 490, 90, 100},
        {"under the bottom: clamped", Fixed(400, 480), Fixed(0, 8), false, 390, 490, 0, 10},
        {"wider than the data: whole chart", Fixed(0, 900), Fixed(40, 56), true, 0, 0, 0, 0},
        {"taller than the data: whole chart", Fixed(400, 480), Fixed(5, 90), true, 0, 0, 0, 0},
    };
    for (const ZoomOutCase& c : cases) {
        const auto zoom = Logic::ZoomOut(c.bottom, c.left, 0, 1000, 0, 100);
        EXPECT_EQ(zoom.UndoZoom, c.undo) << c.what;
        if (c.undo)
            continue;
        EXPECT_DOUBLE_EQ(zoom.Bottom.Minimum, c.bMin) << c.what;
        EXPECT_DOUBLE_EQ(zoom.Bottom.Maximum, c.bMax) << c.what;
        EXPECT_DOUBLE_EQ(zoom.Left.Minimum, c.lMin) << c.what;
        EXPECT_DOUBLE_EQ(zoom.Left.Maximum, c.lMax) << c.what;
    }
}

struct LevelCase {
    const char* what;
    Logic::Changes changes;
    double width, maxX;
    int level;
};

// "Days in view but few": f = 0.5, 10 × 0.5 = 5 is not more than 5, and 600 × 0.5 = 300 is, giving
// level 2. Seconds: 6000 × 0.0005 = 3, yet the last level 4 is still chosen. maxX 0 still yields
// level 4.
TEST(ChartWindowLogic, LabelLevelFollowsTheBarChangesInView) {
    const LevelCase cases[] = {
        // f = width / maxX; a level needs more than 5 changes in view.
        {"many days", {60, 600, 6000, 60000}, 1000, 1000, 1},
        {"days in view but few", {10, 600, 6000, 60000}, 500, 1000, 2},
        {"hours", {0, 12, 600, 6000}, 1000, 1000, 2},
        {"zoomed in to minutes", {0, 12, 600, 6000}, 10, 1000, 3},
        {"zoomed in to seconds", {0, 12, 600, 6000}, 0.5, 1000, 4},
        {"single point at 0", {1, 1, 1, 1}, 2, 0, 4},
    };
    for (const LevelCase& c : cases)
        EXPECT_EQ(Logic::LabelLevel(c.changes, Fixed(0, c.width), c.maxX), c.level) << c.what;
}

// Dates are yyyymmdd and times hhmmss as integers. Levels 1 to 4 show the date, the hour, hh:mm
// and hh:mm:ss.
struct LabelCase {
    int level, idx, date, time, previousDate, previousTime;
    const char* text;
};

// A label appears only when the shown part or the date differs from the previous point, and index
// 0 is always labelled.
TEST(ChartWindowLogic, AxisLabelsOnlyAtAChangeOfTheShownPart) {
    const LabelCase cases[] = {
        {1, 0, 20160307, 140509, 0, 0, "07.03.2016"}, // first point always
        {4, 0, 20160307, 140509, 0, 0, "14:05:09"},
        {1, 5, 20160307, 140509, 20160307, 90000, ""}, // same day
        {1, 5, 20160308, 90000, 20160307, 235959, "08.03.2016"},
        {2, 5, 20160307, 90000, 20160307, 85959, "09h"},
        {2, 5, 20160307, 91500, 20160307, 91400, ""},    // minute not shown
        {2, 5, 20160308, 91500, 20160307, 91500, "09h"}, // date changed
        {3, 5, 20160307, 140500, 20160307, 140459, "14:05"},
        {3, 5, 20160307, 140509, 20160307, 140508, ""},
        {4, 5, 20160307, 140509, 20160307, 140508, "14:05:09"},
        {4, 5, 20160307, 140509, 20160307, 140509, ""}, // same second
    };
    for (const LabelCase& c : cases)
        EXPECT_EQ(Logic::AxisLabel(c.level, c.idx, c.date, c.time, c.previousDate, c.previousTime),
                  c.text)
            << c.level << " " << c.time;
}

} // namespace
