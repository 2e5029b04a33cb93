#pragma once

#include <optional>
#include <string>

namespace kalvoris {

// The arithmetic of the main chart's visible window: following the newest point, the scroll bar
// under the chart, scroll limits, zoom in and out, and the bottom axis's date and time labels.
// Plain numbers in and out, so tests drive it without a chart.
class ChartWindowLogic {
public:
    // One axis's window as the chart has it.
    struct Window {
        double Minimum = 0;
        double Maximum = 0;
        bool Automatic = true;
        double Width() const { return Maximum - Minimum; }
    };

    // The scroll bar as a QScrollBar takes it: positions 0 .. Maximum; the position is the
    // window's right edge in steps from the window starting at the first point.
    struct ScrollBar {
        enum class Action {
            Disable, // automatic axis: the whole chart, nothing to scroll
            Leave,   // less than two points beyond one window: the bar stays as it is
            Set,
        };
        Action What = Action::Disable;
        bool ZoomOutEnabled = false;
        int Position = 0;
        int Maximum = 0;
        int PageSize = 1;
        int LargeChange = 1;
        int SmallChange = 1;
    };

    // Whether the newest point (lastX) stands inside the window with 5 % of its width to spare.
    static bool Following(const Window& bottom, bool hasPoints, double lastX);
    // How far to scroll the bottom axis after appending so the newest point stands 10 % of the
    // width before the right edge; 0 when the window stays.
    static double FollowOffset(const Window& bottom, bool following, bool hasPoints, double lastX,
                               double maxXValue);
    // How far to scroll the left axis so that high and low are in view: high above the window
    // moves it up, else low below it moves it down; 0 when both are in view.
    static double FitOffset(const Window& left, double high, double low);

    static ScrollBar UpdateScrollBar(const Window& bottom, double minXValue, double maxXValue);
    // The bottom axis maximum for a scroll-bar position; none when the data span less than two
    // points beyond one window (nothing to scroll, and no step to divide by).
    static std::optional<double> MaximumForPosition(const Window& bottom, double minXValue,
                                                    double maxXValue, int position);
    // The left axis shift that fits the prices hi .. lo of the visible points (m: the mean of
    // the last visible bid and offer) into a window of the same height.
    static double FitShift(const Window& left, double hi, double lo, double m);

    // The chart asks before an axis scrolls to [minimum, maximum]: kept inside the data, with a
    // margin of 10 % of the width after the last point on the bottom axis.
    static void AllowScroll(bool horizontal, const Window& current, double minValue,
                            double maxValue, double& minimum, double& maximum, bool& allow);

    struct Zoom {
        bool UndoZoom = false; // show the whole chart instead
        Window Bottom;
        Window Left;
    };
    static Zoom ZoomIn(const Window& bottom, const Window& left);
    static Zoom ZoomOut(const Window& bottom, const Window& left, double minX, double maxX,
                        double minY, double maxY);

    // The bar-change counters of the series set.
    struct Changes {
        int Date = 0;
        int Hour = 0;
        int Minute = 0;
        int Second = 0;
    };
    // 1 date, 2 hour, 3 minute, 4 second: the finest level with few enough changes in view.
    static int LabelLevel(const Changes& changes, const Window& bottom, double maxXValue);
    // The label of point idx (date and time codes of it and of the point before it): a label
    // only where the shown part changes, always at the first point.
    static std::string AxisLabel(int level, int idx, int date, int time, int previousDate,
                                 int previousTime);
};

} // namespace kalvoris
