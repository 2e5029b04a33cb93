/*
 * Pure arithmetic for the chart's axis windows, kept free of widgets and state: each function
 * takes Window values (Minimum, Maximum, Automatic) and returns a shift, a new window, scroll-bar
 * settings or label text for the caller to apply. The bottom (time) axis keeps a margin of 10% of
 * its width past the newest point, and the scroll-bar functions map between the bar's integer
 * positions and the window's right edge. Zooming and scroll limits keep the windows inside the
 * data, and axis labels pick their precision from how often dates, hours and minutes change.
 */
#include "mainwindow/chart/ChartWindowLogic.h"

#include "core/base/DateCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvoris {

// True only with points whose last one sits at least 5% of the window's width inside its right
// edge; for example, window 0..100 with lastX 95 gives 100 <= 100, so true.
bool ChartWindowLogic::Following(const Window& bottom, bool hasPoints, double lastX) {
    return hasPoints && lastX + 0.05 * bottom.Width() <= bottom.Maximum;
}

double ChartWindowLogic::FollowOffset(const Window& bottom, bool following, bool hasPoints,
                                      double lastX, double maxXValue) {
    const double w = bottom.Width();
    // No shift for an automatic axis, when not following, without points, or while the last point
    // is still 5% inside; otherwise the right edge moves to 10% of the width past maxXValue, e.g.
    // window 0..100 with maxXValue 105 gives 15.
    if (bottom.Automatic || !following || !hasPoints || lastX + 0.05 * w <= bottom.Maximum)
        return 0;
    return maxXValue - bottom.Maximum + 0.1 * w;
}

double ChartWindowLogic::FitOffset(const Window& left, double high, double low) {
    // High is tested first, so when the data overflows both edges the top edge wins.
    if (high > left.Maximum)
        return high - left.Maximum;
    if (low < left.Minimum)
        return low - left.Minimum;
    return 0;
}

ChartWindowLogic::ScrollBar ChartWindowLogic::UpdateScrollBar(const Window& bottom,
                                                              double minXValue, double maxXValue) {
    ScrollBar bar;
    // An automatic axis gets the bar's default settings.
    if (bottom.Automatic)
        return bar;
    bar.ZoomOutEnabled = true;
    const double w = bottom.Width();
    // The right edge can range from lo (one window past the first point) to hi (10% past the
    // last).
    const double hi = maxXValue + 0.1 * w;
    const double lo = minXValue + w;
    // The negated test also rejects NaN.
    if (!(hi - lo >= 2)) {
        bar.What = ScrollBar::Action::Leave;
        return bar;
    }
    bar.What = ScrollBar::Action::Set;
    // Capping at 2e9 keeps n within int. Example: w 100, data 0..500 gives hi 510, lo 100, n 410
    // and Maximum 409; a right edge at 300 gives position floor(200 / (410/409)) = 199.
    const double span = std::min(hi - lo, 2e9);
    const int n = static_cast<int>(std::floor(span));
    const double step = (hi - lo) / (n - 1);
    // Positions 0 .. n - 1 stand for the right edge at lo .. hi; the thumb is one window wide.
    bar.Maximum = n - 1;
    bar.PageSize = static_cast<int>(std::clamp(std::floor(w + 0.5), 1.0, 2e9));
    // An edge exactly at hi maps to the last position, where floor could land one short.
    double position = bottom.Maximum == hi ? n - 1 : std::floor((bottom.Maximum - lo) / step);
    bar.Position = static_cast<int>(std::clamp(position, 0.0, static_cast<double>(n - 1)));
    // Summed in long long so PageSize plus n near 2e9 cannot overflow int; in the example total is
    // 509, giving LargeChange 50 and SmallChange 5.
    const long long total = static_cast<long long>(bar.PageSize) + n - 1;
    bar.LargeChange =
        static_cast<int>(std::max<long long>(1, std::min<long long>(total / 10, 1 << 30)));
    bar.SmallChange =
        static_cast<int>(std::max<long long>(1, std::min<long long>(total / 100, 1 << 30)));
    return bar;
}

// Inverse of UpdateScrollBar: position 199 in its example gives 100 + 199 * 410/409, about 299.5.
std::optional<double> ChartWindowLogic::MaximumForPosition(const Window& bottom, double minXValue,
                                                           double maxXValue, int position) {
    if (bottom.Automatic)
        return std::nullopt;
    const double w = bottom.Width();
    const double hi = maxXValue + 0.1 * w;
    const double lo = minXValue + w;
    // Under two points beyond one window there are no steps: leave the axis alone.
    if (!(hi - lo >= 2))
        return std::nullopt;
    const int n = static_cast<int>(std::floor(std::min(hi - lo, 2e9)));
    const int p = std::clamp(position, 0, n - 1);
    return lo + p * (hi - lo) / (n - 1);
}

double ChartWindowLogic::FitShift(const Window& left, double hi, double lo, double m) {
    const double d = left.Width();
    const double centre = (left.Maximum + left.Minimum) / 2;
    // A span that fits is centred; otherwise the window aligns its top with hi or its bottom with
    // lo when m lies within one window of that end, else centres on m.
    if (hi - lo <= d)
        return (hi + lo) / 2 - centre;
    if (hi - m < d)
        return hi - left.Maximum;
    if (m - lo < d)
        return lo - left.Minimum;
    return m - centre;
}

void ChartWindowLogic::AllowScroll(bool horizontal, const Window& current, double minValue,
                                   double maxValue, double& minimum, double& maximum, bool& allow) {
    // Only the horizontal axis keeps the 10% margin past maxValue.
    const double margin = horizontal ? 0.1 * current.Width() : 0;
    if (maxValue + margin < maximum) {
        // Already at the limit: the scroll is refused. allow is never set true here, so the
        // caller's value stands otherwise.
        if (maxValue + margin == current.Maximum) {
            allow = false;
            return;
        }
        // The window keeps its width and its right edge lands on maxValue plus the margin; the
        // next test reads the minimum this may have changed.
        const double d = maxValue + margin - current.Maximum;
        maximum = current.Maximum + d;
        minimum = current.Minimum + d;
    }
    if (minValue > minimum) {
        if (minValue == current.Minimum) {
            allow = false;
            return;
        }
        const double d = minValue - current.Minimum;
        maximum = current.Maximum + d;
        minimum = current.Minimum + d;
    }
}

ChartWindowLogic::Zoom ChartWindowLogic::ZoomIn(const Window& bottom, const Window& left) {
    Zoom zoom;
    const double w = bottom.Width();
    const double h = left.Width();
    // Each window loses 10% of its width on both sides, leaving 80%, and stops being automatic.
    zoom.Bottom = {bottom.Minimum + 0.1 * w, bottom.Maximum - 0.1 * w, false};
    zoom.Left = {left.Minimum + 0.1 * h, left.Maximum - 0.1 * h, false};
    return zoom;
}

namespace {

// Moves window, width wide, back inside low .. high past the end it crossed.
void SlideInside(ChartWindowLogic::Window& window, double width, double low, double high) {
    if (window.Maximum > high) {
        window.Maximum = high;
        window.Minimum = high - width;
    } else if (window.Minimum < low) {
        window.Minimum = low;
        window.Maximum = low + width;
    }
}

} // namespace

ChartWindowLogic::Zoom ChartWindowLogic::ZoomOut(const Window& bottom, const Window& left,
                                                 double minX, double maxX, double minY,
                                                 double maxY) {
    Zoom zoom;
    const double w = bottom.Width() * 1.25;
    const double h = left.Width() * 1.25;
    // Each window gains 12.5% per side, 1.25 times its width; 0..100 becomes -12.5..112.5.
    Window b{bottom.Minimum - 0.125 * bottom.Width(), bottom.Maximum + 0.125 * bottom.Width(),
             false};
    Window l{left.Minimum - 0.125 * left.Width(), left.Maximum + 0.125 * left.Width(), false};
    const double bottomLow = minX;
    const double bottomHigh = maxX + 0.1 * (maxX - minX);
    const bool outside =
        b.Minimum < bottomLow || b.Maximum > bottomHigh || l.Minimum < minY || l.Maximum > maxY;
    if (outside) {
        // A grown window that crosses the data and is wider than the data's span asks for undo
        // zoom and leaves Bottom and Left unset; one that fits slides back inside.
        if (w > maxX - minX || h > maxY - minY) {
            zoom.UndoZoom = true;
            return zoom;
        }
        SlideInside(b, w, bottomLow, bottomHigh);
        SlideInside(l, h, minY, maxY);
    }
    zoom.Bottom = b;
    zoom.Left = l;
    return zoom;
}

int ChartWindowLogic::LabelLevel(const Changes& changes, const Window& bottom, double maxXValue) {
    // f is the visible fraction of the x range, so change counts become estimates within view;
    // more than 5 picks that level, and maxXValue <= 0 gives level 4.
    const double f = maxXValue > 0 ? bottom.Width() / maxXValue : 0;
    if (changes.Date * f > 5)
        return 1;
    if (changes.Hour * f > 5)
        return 2;
    if (changes.Minute * f > 5)
        return 3;
    return 4;
}

std::string ChartWindowLogic::AxisLabel(int level, int idx, int date, int time, int previousDate,
                                        int previousTime) {
    int year, month, day, hour, minute, second;
    SplitDateCode(date, year, month, day);
    SplitTimeCode(time, hour, minute, second);
    // The first point is always labelled; later ones only when the date changes or a field at the
    // level's precision does.
    if (idx > 0) {
        int pYear, pMonth, pDay, pHour, pMinute, pSecond;
        SplitDateCode(previousDate, pYear, pMonth, pDay);
        SplitTimeCode(previousTime, pHour, pMinute, pSecond);
        const bool changed = date != previousDate || (hour != pHour && level > 1) ||
                             (minute != pMinute && level > 2) || (second != pSecond && level > 3);
        if (!changed)
            return {};
    }
    // snprintf truncates to the buffer, so large field values cannot overrun it.
    char text[32];
    switch (level) {
    case 1:
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%02dh", hour);
        break;
    case 3:
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
        break;
    default:
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
        break;
    }
    return text;
}

} // namespace kalvoris
