/*
 * Draws a set of ChartSeries as a line chart on a widget and turns mouse input into zooming,
 * scrolling, series clicks and tooltips. Painting starts in paintEvent, which discards the cached
 * Layout. CurrentLayout then rebuilds it through LayOut from the axis windows, the fonts, the
 * title and the widget size, and PixelOf and ValueOf convert between values and pixels through it.
 * PaintSeries reduces each line to a few vertices per pixel column with LineBuilder, which also
 * records the rows each column covers in hitColumns_. SeriesAt tests the mouse against those rows,
 * so hits always reflect the last paint. The number of bottom label lines found while painting
 * feeds back into the next layout's bottom margin.
 */
#include "widgets/chart/ChartWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvoris {

namespace {

// The plot area keeps these colours whatever the palette: line colours are chosen for them.
const QColor PlotBackground(0xff, 0xff, 0xff);
const QColor GridColor(0xe4, 0xe6, 0xea);

constexpr int LabelGap = 10;       // free pixels between two bottom labels
constexpr double PixelLimit = 1e6; // coordinates handed to the painter stay within this

// Applied by LineBuilder to every vertex, so a point far outside the window after a deep zoom
// still reaches the painter as a bounded coordinate.
double Clamp(double pixel) {
    return std::clamp(pixel, -PixelLimit, PixelLimit);
}

// Decimal places a value format shows at most.
int FormatDecimals(const QString& format) {
    // Counts the '#' and '0' characters after the first '.', skipping any other character. For
    // example "0.00#" gives 3, and a format with no point gives 0.
    const int point = static_cast<int>(format.indexOf('.'));
    if (point < 0)
        return 0;
    int decimals = 0;
    for (int i = point + 1; i < format.size(); ++i)
        decimals += (format[i] == '#' || format[i] == '0') ? 1 : 0;
    return decimals;
}

// Evenly stepped values over [minimum, maximum], at most about maxCount of them, on 1-2-2.5-5
// steps that the format can show exactly (a step of 0.0025 under three decimals would label
// 0.0125 as 0.013).
std::vector<double> NiceTicks(double minimum, double maximum, int maxCount, int decimals) {
    std::vector<double> ticks;
    const double range = maximum - minimum;
    // Returns no ticks for a zero, negative, NaN or infinite range, or for a count below one. The
    // negated comparison also lets NaN through to the early return.
    if (!(range > 0) || maxCount < 1 || !std::isfinite(range))
        return ticks;
    // The raw step is range/maxCount but never finer than the smallest step the format can show.
    // Example: range 7 and maxCount 5 give raw 1.4 and magnitude 1.
    const double raw = std::max(range / maxCount, std::pow(10.0, -decimals));
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Ten times the magnitude is always at least raw, so this fallback is always coarse enough.
    double step = magnitude * 10;
    const double unit = std::pow(10.0, decimals);
    // Takes the smallest factor not below raw whose step is a whole multiple of 10^-decimals. With
    // raw 1.4 this is 2, so the ticks over [0, 7] become 0, 2, 4, 6. With three decimals, 0.0025
    // scales to 2.5 and is skipped.
    for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double candidate = magnitude * factor;
        const double scaled = candidate * unit;
        if (candidate >= raw * (1 - 1e-9) &&
            std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) {
            step = candidate;
            break;
        }
    }
    // The first multiple of the step at or above the minimum, e.g. ceil(0.3 / 2) * 2 = 2.
    const double first = std::ceil(minimum / step) * step;
    // The bound of three times maxCount caps the loop if rounding ever keeps values under the
    // maximum.
    for (int k = 0; k <= maxCount * 3; ++k) {
        double value = first + k * step;
        if (value > maximum + step * 1e-9)
            break;
        // A tick meant as zero becomes exactly zero rather than a rounding remainder such as
        // 1e-17.
        if (std::fabs(value) < step * 1e-9)
            value = 0;
        ticks.push_back(value);
    }
    return ticks;
}

// The width is the widest line and the height is the line count times the line height. An empty
// string counts as one line.
QSize TextSize(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    const QStringList lines = text.split('\n');
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return {width, static_cast<int>(lines.size()) * metrics.height()};
}

} // namespace

// The result of LayOut. It holds the plot rectangle inside the margins, both axis windows with
// non-empty ranges, the title height, the left ticks with their labels (matched by index), and the
// width reserved right of the plot for last-value tags.
struct ChartWidget::Layout {
    QRect plot;
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    int titleHeight = 0;
    std::vector<double> leftTicks;
    QStringList leftLabels;
    int lastValueWidth = 0;
};

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent), layout_(std::make_unique<Layout>()) {
    // Mouse tracking delivers moves without a pressed button, which the cursor change over
    // clickable lines relies on.
    setMouseTracking(true);
    // Paint fills the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

ChartWidget::~ChartWidget() = default;

ChartSeries* ChartWidget::AddSeries() {
    series_.push_back(std::make_unique<ChartSeries>(this));
    // Emptying hitColumns_ makes its size differ from series_, so the next Paint rebuilds one
    // entry per series. Until then SeriesAt finds nothing.
    hitColumns_.clear();
    SeriesChanged();
    return series_.back().get();
}

// A pointer not on this chart is ignored. Erasing the owning unique_ptr deletes the series, and
// clearing hitColumns_ keeps the old indices from pointing at another line.
void ChartWidget::RemoveSeries(ChartSeries* series) {
    const int index = IndexOfSeries(series);
    if (index < 0)
        return;
    series_.erase(series_.begin() + index);
    hitColumns_.clear();
    SeriesChanged();
}

// A linear search that returns -1 for a pointer not held, null included.
int ChartWidget::IndexOfSeries(const ChartSeries* series) const {
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (series_[i].get() == series)
            return static_cast<int>(i);
    }
    return -1;
}

double ChartWidget::MinXValue() const {
    // Starts at the largest double, so any real low from a visible series with a range replaces
    // it. Without one the result is 0.
    double result = std::numeric_limits<double>::max();
    bool any = false;
    for (const auto& s : series_) {
        double lo, hi;
        if (s->Visible() && s->XRange(lo, hi)) {
            result = std::min(result, lo);
            any = true;
        }
    }
    return any ? result : 0;
}

double ChartWidget::MaxXValue() const {
    double result = -std::numeric_limits<double>::max();
    bool any = false;
    for (const auto& s : series_) {
        double lo, hi;
        if (s->Visible() && s->XRange(lo, hi)) {
            result = std::max(result, hi);
            any = true;
        }
    }
    return any ? result : 0;
}

// The same scheme as the X extremes, over each visible series' YRange.
double ChartWidget::MinYValue() const {
    double result = std::numeric_limits<double>::max();
    bool any = false;
    for (const auto& s : series_) {
        double lo, hi;
        if (s->Visible() && s->YRange(lo, hi)) {
            result = std::min(result, lo);
            any = true;
        }
    }
    return any ? result : 0;
}

double ChartWidget::MaxYValue() const {
    double result = -std::numeric_limits<double>::max();
    bool any = false;
    for (const auto& s : series_) {
        double lo, hi;
        if (s->Visible() && s->YRange(lo, hi)) {
            result = std::max(result, hi);
            any = true;
        }
    }
    return any ? result : 0;
}

void ChartWidget::Window(const ChartAxis& axis, double& minimum, double& maximum) const {
    // A manual axis gives its stored window as it is. LayOut repairs an empty or inverted window
    // later.
    if (!axis.automatic_) {
        minimum = axis.minimum_;
        maximum = axis.maximum_;
        return;
    }
    if (axis.Horizontal()) {
        minimum = MinXValue();
        maximum = MaxXValue();
        // A flat X range is widened by one unit each side. All x at 5 gives [4, 6], and no points
        // at all give [-1, 1].
        if (maximum <= minimum) {
            minimum -= 1;
            maximum += 1;
        }
        return;
    }
    minimum = MinYValue();
    maximum = MaxYValue();
    if (maximum <= minimum) {
        // A flat Y range is padded by 1% of its magnitude, but at least 1. A value of 500 gives
        // [495, 505], and 0.2 gives [-0.8, 1.2].
        const double pad = std::max(std::fabs(minimum) * 0.01, 1.0);
        minimum -= pad;
        maximum += pad;
        return;
    }
    // A little air above and below the whole chart, so the extremes do not run on the frame.
    const double pad = (maximum - minimum) * 0.04;
    minimum -= pad;
    maximum += pad;
}

// LayOut and Paint both measure with this font, so the reserved title height matches what is
// drawn.
QFont ChartWidget::TitleFont() const {
    QFont title = font();
    title.setBold(true);
    title.setItalic(true);
    return title;
}

// The steps depend on each other in this order. The windows come first, because the tag widths
// format their ends. Next come the vertical margins, then the tag width, then the left ticks,
// which need the plot height. The left edge, which needs the widest tick label, and the right
// edge, which needs the tag width, come last.
void ChartWidget::LayOut(Layout& layout) const {
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();
    Window(bottom_, layout.xmin, layout.xmax);
    Window(left_, layout.ymin, layout.ymax);
    // Guards against a manual window that is empty, inverted or NaN, since PixelOf and ValueOf
    // divide by the range.
    if (!(layout.xmax > layout.xmin))
        layout.xmax = layout.xmin + 1;
    if (!(layout.ymax > layout.ymin))
        layout.ymax = layout.ymin + 1;

    layout.titleHeight = 0;
    // One title-font line per title entry, plus 4 px.
    if (titleVisible_ && !title_.isEmpty())
        layout.titleHeight =
            static_cast<int>(title_.size()) * QFontMetrics(TitleFont()).height() + 4;
    // There are 8 px of margin, then the title, then half a text line when the left axis shows.
    // The topmost left label is centred on its tick and would otherwise stick out above the plot.
    const int top = 8 + layout.titleHeight + (left_.Visible() ? lineHeight / 2 : 0);
    const int bottomMargin =
        bottom_.Visible() ? 6 + std::max(1, bottomLabelLines_) * lineHeight + 4 : 8;
    const int plotBottom = height() - bottomMargin; // exclusive

    // Last-value tags sit right of the plot.
    layout.lastValueWidth = 0;
    // Only needed when some visible series with points shows its last value. The +10 covers the
    // tag's 8 px of padding and its 2 px gap from the frame.
    for (const auto& s : series_) {
        if (s->Visible() && s->ShowLastValue() && s->Count() > 0) {
            layout.lastValueWidth =
                std::max(layout.lastValueWidth,
                         metrics.horizontalAdvance(left_.FormatValue(layout.ymax)) + 10);
            layout.lastValueWidth =
                std::max(layout.lastValueWidth,
                         metrics.horizontalAdvance(left_.FormatValue(layout.ymin)) + 10);
        }
    }

    layout.leftTicks.clear();
    layout.leftLabels.clear();
    int leftWidth = 8;
    if (left_.Visible()) {
        const int plotHeight = std::max(1, plotBottom - top);
        // About one tick per 2.4 text lines of plot height. A 240 px plot with 16 px lines gives
        // 240 / 38.4 = 6.
        const int count = std::max(1, static_cast<int>(plotHeight / (lineHeight * 2.4)));
        layout.leftTicks =
            NiceTicks(layout.ymin, layout.ymax, count, FormatDecimals(left_.ValueFormat()));
        int widest = 0;
        for (double tick : layout.leftTicks) {
            layout.leftLabels << left_.FormatValue(tick);
            widest = std::max(widest, metrics.horizontalAdvance(layout.leftLabels.back()));
        }
        // The labels end 7 px left of the plot, where the 4 px tick marks sit, and 7 px remain at
        // the left edge.
        leftWidth = widest + 14;
    }
    // At least 12 px of right margin, or the tag width plus 4.
    const int right = width() - std::max(12, layout.lastValueWidth + 4);
    // A QRect built from two corners includes both, so subtracting 1 makes the width right -
    // leftWidth and the height plotBottom - top.
    layout.plot = QRect(QPoint(leftWidth, top), QPoint(right - 1, plotBottom - 1));
    // In a tiny widget the plot keeps at least one pixel each way, so the divisions by width and
    // height stay defined.
    if (layout.plot.width() < 1)
        layout.plot.setWidth(1);
    if (layout.plot.height() < 1)
        layout.plot.setHeight(1);
}

const ChartWidget::Layout& ChartWidget::CurrentLayout() const {
    // layout_ and layoutValid_ are mutable, so const callers such as PixelOf and SeriesAt can
    // rebuild the layout on demand.
    if (!layoutValid_) {
        LayOut(*layout_);
        layoutValid_ = true;
    }
    return *layout_;
}

double ChartWidget::PixelOf(const ChartAxis& axis, double value) const {
    const Layout& l = CurrentLayout();
    // Example: a window of 0 to 10 on a plot with left 50 and width 200 maps 5 to 150. The
    // vertical map is flipped, so ymax lands on plot.top().
    if (axis.Horizontal())
        return l.plot.left() + (value - l.xmin) * l.plot.width() / (l.xmax - l.xmin);
    return l.plot.top() + (l.ymax - value) * l.plot.height() / (l.ymax - l.ymin);
}

double ChartWidget::ValueOf(const ChartAxis& axis, double pixel) const {
    const Layout& l = CurrentLayout();
    // The exact inverse of PixelOf, with the same flip on the vertical axis.
    if (axis.Horizontal())
        return l.xmin + (pixel - l.plot.left()) * (l.xmax - l.xmin) / l.plot.width();
    return l.ymax - (pixel - l.plot.top()) * (l.ymax - l.ymin) / l.plot.height();
}

QRect ChartWidget::PlotRect() const {
    return CurrentLayout().plot;
}

void ChartWidget::ZoomRect(const QRectF& edges) {
    // Converted through the current layout before either axis changes. The top edge gives ymax
    // because pixel rows grow downward.
    const double xmin = ValueOf(bottom_, edges.left());
    const double xmax = ValueOf(bottom_, edges.right());
    const double ymax = ValueOf(left_, edges.top());
    const double ymin = ValueOf(left_, edges.bottom());
    bottom_.SetMinMax(xmin, xmax);
    left_.SetMinMax(ymin, ymax);
    emit zoomed();
}

void ChartWidget::UndoZoom() {
    // Both flags are set directly, through friend access, before one AxisChanged, so a single
    // relayout and repaint follows.
    bottom_.automatic_ = true;
    left_.automatic_ = true;
    AxisChanged();
    emit undoZoomed();
}

void ChartWidget::Refresh() {
    layoutValid_ = false;
    // repaint() paints synchronously, while update() only queues a paint.
    repaint();
}

void ChartWidget::SetAutoRepaint(bool on) {
    autoRepaint_ = on;
    // Changes made while auto repaint was off have already invalidated the layout, so this one
    // paint shows them all.
    if (on)
        ScheduleRepaint();
}

void ChartWidget::SetTitle(const QStringList& lines) {
    title_ = lines;
    AxisChanged();
}

void ChartWidget::SetTitleVisible(bool visible) {
    titleVisible_ = visible;
    AxisChanged();
}

void ChartWidget::SeriesChanged() {
    // The layout is invalidated even without auto repaint, so a paint for any other reason shows
    // the current data.
    layoutValid_ = false;
    if (autoRepaint_)
        ScheduleRepaint();
}

void ChartWidget::AxisChanged() {
    layoutValid_ = false;
    // Axis and title changes repaint whatever autoRepaint_ says.
    ScheduleRepaint();
}

void ChartWidget::ScheduleRepaint() {
    // update() merges several requests into one paint event.
    update();
}

void ChartWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        layoutValid_ = false;
    QWidget::changeEvent(event);
}

void ChartWidget::paintEvent(QPaintEvent*) {
    // Invalidating on every paint makes each paint lay out again against the current widget size,
    // which no resize handler here tracks.
    layoutValid_ = false;
    QPainter painter(this);
    Paint(painter);
}

void ChartWidget::Paint(QPainter& painter) {
    const Layout& layout = CurrentLayout();
    const QRect plot = layout.plot;
    const QPalette& pal = palette();

    // The window colour covers the margins, then the fixed light colour covers the plot.
    painter.fillRect(rect(), pal.window());
    painter.fillRect(plot, PlotBackground);
    painter.setFont(font());
    const QFontMetrics metrics(font());

    // Title.
    if (layout.titleHeight > 0) {
        painter.save();
        painter.setFont(TitleFont());
        painter.setPen(pal.color(QPalette::WindowText));
        const int lineHeight = QFontMetrics(TitleFont()).height();
        // The lines start at y = 6, inside the 8 px top margin that LayOut reserved.
        for (int i = 0; i < title_.size(); ++i)
            painter.drawText(QRect(0, 6 + i * lineHeight, width(), lineHeight), Qt::AlignCenter,
                             title_[i]);
        painter.restore();
    }

    // Horizontal grid and left labels.
    painter.setPen(GridColor);
    for (double tick : layout.leftTicks) {
        const int y = static_cast<int>(std::lround(PixelOf(left_, tick)));
        // Grid lines on the plot's top and bottom rows are skipped, because the frame goes there.
        if (y > plot.top() && y < plot.bottom())
            painter.drawLine(plot.left() + 1, y, plot.right() - 1, y);
    }
    if (left_.Visible())
        PaintValueLabels(painter, layout, left_);

    // Bottom labels with their vertical grid lines.
    int labelLines = 1;
    if (bottom_.Visible()) {
        if (bottom_.Labels() == ChartAxis::LabelStyle::Text)
            labelLines = PaintTextLabels(painter, layout);
        else
            PaintValueLabels(painter, layout, bottom_);
    }

    // Lines.
    if (hitColumns_.size() != series_.size())
        hitColumns_.assign(series_.size(), {});
    painter.save();
    // Inset by one pixel so the ends of the lines, which run past the window, never cover the
    // frame.
    painter.setClipRect(plot.adjusted(1, 1, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (series_[i]->Visible())
            PaintSeries(painter, *series_[i], layout, i);
        else
            hitColumns_[i].clear();
    }
    painter.restore();

    // Frame over the lines' ends.
    painter.setPen(pal.color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // A stroked QRect with a one-pixel pen covers one pixel more than its size, so shrinking it
    // puts the frame exactly on the plot's outer pixels.
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    PaintLastValues(painter, layout);

    // The zoom rectangle being dragged.
    if (drag_ == Drag::Zoom) {
        painter.setPen(zoomPen_);
        painter.setBrush(zoomBrush_);
        painter.drawRect(QRect(dragStart_, dragNow_).normalized());
    }

    if (labelLines != bottomLabelLines_) {
        // The bottom margin follows the labels' lines: lay out again.
        bottomLabelLines_ = labelLines;
        layoutValid_ = false;
        update();
    }
}

void ChartWidget::PaintValueLabels(QPainter& painter, const Layout& layout,
                                   const ChartAxis& axis) const {
    const QFontMetrics metrics(font());
    painter.save();
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect plot = layout.plot;
    // The left axis reuses the ticks and labels LayOut made for the plot height. The bottom axis
    // makes its ticks here from the plot width.
    if (!axis.Horizontal()) {
        for (int i = 0; i < static_cast<int>(layout.leftTicks.size()); ++i) {
            const int y = static_cast<int>(std::lround(PixelOf(left_, layout.leftTicks[i])));
            // One pixel of slack, because rounding can put an edge tick on the frame.
            if (y < plot.top() - 1 || y > plot.bottom() + 1)
                continue;
            painter.drawLine(plot.left() - 4, y, plot.left() - 1, y);
            // The label box spans from the widget's left edge to 7 px before the plot,
            // right-aligned and centred on the tick.
            painter.drawText(QRect(0, y - metrics.height() / 2, plot.left() - 7, metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, layout.leftLabels[i]);
        }
        painter.restore();
        return;
    }
    // Enough room for the widest label of the range.
    const int widest = std::max(metrics.horizontalAdvance(axis.FormatValue(layout.xmin)),
                                metrics.horizontalAdvance(axis.FormatValue(layout.xmax)));
    // Example: a 400 px plot with 50 px labels gets 400 / (50 + 30) = 5 ticks at most.
    const int count = std::max(1, plot.width() / (widest + 3 * LabelGap));
    for (double tick :
         NiceTicks(layout.xmin, layout.xmax, count, FormatDecimals(axis.ValueFormat()))) {
        const int x = static_cast<int>(std::lround(PixelOf(bottom_, tick)));
        const QString text = axis.FormatValue(tick);
        const int w = metrics.horizontalAdvance(text);
        painter.setPen(GridColor);
        if (x > plot.left() && x < plot.right())
            painter.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 4);
        // The box is 2 px wider than the text and centred on the tick, 6 px below the frame.
        painter.drawText(QRect(x - w / 2 - 1, plot.bottom() + 6, w + 2, metrics.height()),
                         Qt::AlignCenter, text);
    }
    painter.restore();
}

ChartSeries* ChartWidget::TextLabelSeries() const {
    // Labels come from the first visible series with points, in list order.
    for (const auto& s : series_) {
        if (s->Visible() && s->Count() > 0)
            return s.get();
    }
    return nullptr;
}

int ChartWidget::PaintTextLabels(QPainter& painter, const Layout& layout) {
    ChartSeries* series = TextLabelSeries();
    if (!series)
        return 1;
    const QFontMetrics metrics(font());
    const QRect plot = layout.plot;
    painter.save();
    const QColor text = palette().color(QPalette::WindowText);

    int first = 0;
    int last = series->Count();
    // For an ordered series only the points inside the window are visited. nextafter moves the
    // upper bound just past xmax, so a point exactly at xmax still counts.
    if (series->XOrdered()) {
        first = series->LowerBound(layout.xmin);
        last = series->LowerBound(std::nextafter(layout.xmax, std::numeric_limits<double>::max()));
    }
    // The leftmost pixel at which the next label may start. It starts far left, so the first label
    // always fits.
    int nextFree = -std::numeric_limits<int>::max();
    int lines = 1;
    for (int k = first; k < last; ++k) {
        const double x = PixelOf(bottom_, series->X(k));
        // Half a pixel of slack, so points that round onto the frame columns still get labels.
        if (x < plot.left() - 0.5 || x > plot.right() + 0.5)
            continue;
        const int px = static_cast<int>(std::lround(x));
        // A label centred here could not clear the one before it.
        if (px < nextFree)
            continue;
        QString label = series->Label(k);
        // The hook may replace the point's label. An empty result skips the point.
        if (OnGetAxisLabel)
            OnGetAxisLabel(bottom_, series, k, label);
        if (label.isEmpty())
            continue;
        const QSize size = TextSize(metrics, label);
        int leftEdge = px - size.width() / 2;
        // Kept inside the widget at both ends.
        leftEdge = std::min(leftEdge, width() - 2 - size.width());
        leftEdge = std::max(leftEdge, 2);
        // Moving a label away from an edge can push it back onto the one before, so it is checked
        // again.
        if (leftEdge < nextFree)
            continue;
        // Example: a label at 100 with width 40 makes the next one start at 150 or later.
        nextFree = leftEdge + size.width() + LabelGap;
        lines = std::max(lines, static_cast<int>(label.count('\n')) + 1);
        painter.setPen(GridColor);
        if (px > plot.left() && px < plot.right())
            painter.drawLine(px, plot.top() + 1, px, plot.bottom() - 1);
        painter.setPen(text);
        painter.drawLine(px, plot.bottom() + 1, px, plot.bottom() + 4);
        painter.drawText(QRect(leftEdge, plot.bottom() + 6, size.width(), size.height()),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
    painter.restore();
    return lines;
}

// A zero width means LayOut found no series that needs tags and reserved no room.
void ChartWidget::PaintLastValues(QPainter& painter, const Layout& layout) const {
    if (layout.lastValueWidth == 0)
        return;
    const QFontMetrics metrics(font());
    struct Tag {
        double y;
        QString text;
        QColor color;
    };
    std::vector<Tag> tags;
    for (const auto& s : series_) {
        if (!s->Visible() || !s->ShowLastValue())
            continue;
        // The tag shows the last non-null point.
        const int last = s->LastValid(0, s->Count());
        if (last < 0)
            continue;
        const double y = PixelOf(left_, s->Y(last));
        // Values outside the plot vertically get no tag.
        if (y < layout.plot.top() || y > layout.plot.bottom())
            continue;
        tags.push_back({y, left_.FormatValue(s->Y(last)), s->Color()});
    }
    // After sorting from top to bottom, each tag sits at least one tag height below the one
    // before. With h = 18, tags at 100 and 105 end up at 100 and 118.
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.y < b.y; });
    // Tags that would overlap are pushed apart downwards.
    const int h = metrics.height() + 2;
    for (std::size_t i = 1; i < tags.size(); ++i)
        tags[i].y = std::max(tags[i].y, tags[i - 1].y + h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Tag& tag : tags) {
        const QRect box(layout.plot.right() + 2, static_cast<int>(tag.y) - h / 2,
                        metrics.horizontalAdvance(tag.text) + 8, h);
        painter.fillRect(box, tag.color);
        // Light fills, above 0.6 lightness, get black text. Darker ones get white.
        painter.setPen(tag.color.lightnessF() > 0.6 ? Qt::black : Qt::white);
        painter.drawText(box, Qt::AlignCenter, tag.text);
    }
    painter.restore();
}

namespace {

// Collects the vertices of one line and the pixel rows each column covers.
class LineBuilder {
public:
    // columns is indexed by pixel column counted from left. Each pair holds the smallest and
    // largest row covered, and PaintSeries starts every pair empty.
    LineBuilder(QPainter& painter, std::vector<std::pair<float, float>>& columns, int left)
        : painter_(painter), columns_(columns), left_(left) {}

    // A vertex equal to the previous one is dropped, which happens when neighbouring columns round
    // to the same point. Every other vertex marks the segment from the previous one, and the first
    // vertex of a run marks only its own column.
    void Vertex(double x, double y) {
        y = Clamp(y);
        x = Clamp(x);
        if (!run_.isEmpty()) {
            const QPointF& back = run_.back();
            if (back.x() == x && back.y() == y)
                return;
            Cover(back.x(), back.y(), x, y);
        } else {
            Cover(x, y, x, y);
        }
        run_.append(QPointF(x, y));
    }

    // Ends the current run: the next vertex starts a new piece of line.
    void Break() {
        // A lone point is drawn as a disc whose radius is the pen width, filled by the brush
        // PaintSeries set.
        if (run_.size() == 1) {
            // A lone point between gaps still shows.
            const qreal r = painter_.pen().widthF();
            painter_.drawEllipse(run_.front(), r, r);
        } else if (run_.size() > 1) {
            if (painter_.pen().widthF() <= 1) {
                painter_.drawPolyline(run_);
            } else {
                // A wide line is stroked piece by piece: one long self-overlapping path fills
                // far slower than many short ones.
                constexpr qsizetype Piece = 16;
                // The pieces overlap by one vertex so they join. Forty points give pieces starting
                // at 0, 15 and 30, holding 16, 16 and 10 points.
                for (qsizetype i = 0; i + 1 < run_.size(); i += Piece - 1)
                    painter_.drawPolyline(run_.constData() + i,
                                          static_cast<int>(std::min(Piece, run_.size() - i)));
            }
        }
        run_.clear();
    }

private:
    // For each column the segment crosses, y is interpolated at the column's left and right edges,
    // clamped to the segment, and the column's row range is widened to include both. Example: with
    // left 10, the segment (10, 20) to (12, 40) gives column 0 rows 20 to 30, column 1 rows 30 to
    // 40, and column 2 row 40. Columns outside the plot are skipped.
    void Cover(double x0, double y0, double x1, double y1) {
        const int count = static_cast<int>(columns_.size());
        int c0 = static_cast<int>(std::floor(std::min(x0, x1))) - left_;
        int c1 = static_cast<int>(std::floor(std::max(x0, x1))) - left_;
        c0 = std::max(c0, 0);
        c1 = std::min(c1, count - 1);
        for (int c = c0; c <= c1; ++c) {
            double ya = y0, yb = y1;
            if (x1 != x0) {
                const double xa = std::clamp(c + left_ + 0.0, std::min(x0, x1), std::max(x0, x1));
                const double xb = std::clamp(c + left_ + 1.0, std::min(x0, x1), std::max(x0, x1));
                ya = y0 + (y1 - y0) * (xa - x0) / (x1 - x0);
                yb = y0 + (y1 - y0) * (xb - x0) / (x1 - x0);
            }
            auto& cell = columns_[static_cast<std::size_t>(c)];
            cell.first = std::min(cell.first, static_cast<float>(std::min(ya, yb)));
            cell.second = std::max(cell.second, static_cast<float>(std::max(ya, yb)));
        }
    }

    QPainter& painter_;
    std::vector<std::pair<float, float>>& columns_;
    int left_;
    QPolygonF run_;
};

} // namespace

void ChartWidget::PaintSeries(QPainter& painter, const ChartSeries& series, const Layout& layout,
                              std::size_t index) {
    auto& columns = hitColumns_[index];
    const QRect plot = layout.plot;
    // Every column is reset on each paint, even with no points, so rows from an earlier paint
    // cannot be hit.
    columns.assign(static_cast<std::size_t>(plot.width()),
                   {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()});
    const int n = series.Count();
    if (n == 0)
        return;
    // A cosmetic pen of one pixel takes the painter's fast antialiased path; wider lines are
    // stroked as paths, which costs many times more.
    QPen pen(series.Color(), series.LineWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A cosmetic pen keeps its width in device pixels whatever transform is set.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(series.Color());

    // The same scales as PixelOf, computed once so no point goes through CurrentLayout.
    const double xscale = plot.width() / (layout.xmax - layout.xmin);
    const double yscale = plot.height() / (layout.ymax - layout.ymin);
    auto px = [&](double x) { return plot.left() + (x - layout.xmin) * xscale; };
    auto py = [&](double y) { return plot.top() + (layout.ymax - y) * yscale; };
    LineBuilder line(painter, columns, plot.left());
    const bool gaps = series.NullsAsGaps();

    // An unordered series joins every non-null point in stored order, with no reduction per
    // column. Nulls break the line only when gaps are on.
    if (!series.XOrdered()) {
        for (int k = 0; k < n; ++k) {
            if (series.IsNull(k)) {
                if (gaps)
                    line.Break();
                continue;
            }
            line.Vertex(px(series.X(k)), py(series.Y(k)));
        }
        line.Break();
        return;
    }

    // The points in view, with one more on each side so the line runs out of the frame.
    int k = series.LowerBound(layout.xmin);
    int end = series.LowerBound(std::nextafter(layout.xmax, std::numeric_limits<double>::max()));
    k = std::max(0, k - 1);
    end = std::min(n, end + 1);
    int previousLast = -1;
    // Each pass takes the points of one pixel column.
    while (k < end) {
        // The points of the pixel column of point k.
        const double column = std::floor((series.X(k) - layout.xmin) * xscale);
        // next is the first point at or beyond the next column's left edge. Example: with xmin 0
        // and 10 px per unit, x = 3.27 lies in column 32, and the next column starts at 3.3. The
        // clamp makes sure each pass advances at least one point and stops at end.
        int next = series.LowerBoundFrom(k + 1, layout.xmin + (column + 1) / xscale);
        next = std::clamp(next, k + 1, end);
        const int first = series.FirstValid(k, next);
        // A column holding only nulls ends the current piece when gaps are on.
        if (first < 0) {
            if (gaps)
                line.Break();
            k = next;
            continue;
        }
        const int last = series.LastValid(k, next);
        // Null points lay between the previous column's last valid point and this one's first.
        if (gaps && previousLast >= 0 && first != previousLast + 1)
            line.Break();
        if (first == last) {
            // A single point is drawn at its own x, not at the column centre.
            line.Vertex(px(series.X(first)), py(series.Y(first)));
        } else {
            double lo = 0, hi = 0;
            series.YRangeOf(first, last + 1, lo, hi);
            // Several points become vertices at the column centre: the first value, both extremes,
            // and the last value. The line thus enters and leaves where the data does and still
            // shows the column's whole range. With first 5, last 8, low 2 and high 9, the order is
            // 5, 2, 9, 8.
            const double x = plot.left() + column + 0.5;
            line.Vertex(x, py(series.Y(first)));
            // Towards the far extreme first, so the column reads as one stroke.
            if (series.Y(first) <= series.Y(last)) {
                line.Vertex(x, py(lo));
                line.Vertex(x, py(hi));
            } else {
                line.Vertex(x, py(hi));
                line.Vertex(x, py(lo));
            }
            line.Vertex(x, py(series.Y(last)));
        }
        // Nulls after this column's last valid point also end the piece.
        if (gaps && last != next - 1)
            line.Break();
        previousLast = last;
        k = next;
    }
    line.Break();
}

ChartSeries* ChartWidget::SeriesAt(QPoint position, int* valueIndex) const {
    // Hit testing uses the covered rows from the last paint. It allows 3 px of slack both ways and
    // checks the topmost line first, since later lines are drawn above earlier ones.
    const QRect plot = CurrentLayout().plot;
    if (!plot.contains(position))
        return nullptr;
    const int column = position.x() - plot.left();
    constexpr int Reach = 3;
    for (std::size_t i = hitColumns_.size(); i-- > 0;) {
        // Skips hit entries that no longer match a visible series.
        if (i >= series_.size() || !series_[i]->Visible())
            continue;
        const auto& columns = hitColumns_[i];
        bool hit = false;
        for (int c = std::max(0, column - Reach);
             c <= std::min(static_cast<int>(columns.size()) - 1, column + Reach) && !hit; ++c) {
            const auto& cell = columns[static_cast<std::size_t>(c)];
            hit = position.y() >= cell.first - Reach && position.y() <= cell.second + Reach;
        }
        if (!hit)
            continue;
        ChartSeries* series = series_[i].get();
        if (valueIndex) {
            // The returned point is the one nearest in x to the mouse, whatever its y.
            const double x = ValueOf(bottom_, position.x());
            int best = -1;
            if (series->XOrdered()) {
                const int k = series->LowerBound(x);
                best = std::min(k, series->Count() - 1);
                // Example: with X = 1, 2, 4 and x = 2.9, k is 2, and 0.9 is less than 1.1, so
                // point 1 wins. An empty series gives -1.
                if (k > 0 && (k == series->Count() || x - series->X(k - 1) < series->X(k) - x))
                    best = k - 1;
            } else {
                double distance = std::numeric_limits<double>::max();
                // An unordered series is scanned in full, and the earliest point wins a tie.
                for (int k = 0; k < series->Count(); ++k) {
                    if (std::fabs(series->X(k) - x) < distance) {
                        distance = std::fabs(series->X(k) - x);
                        best = k;
                    }
                }
            }
            *valueIndex = best;
        }
        return series;
    }
    return nullptr;
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    // Raised for every press, before any click or drag handling.
    emit mousePressed(button, pos);
    int valueIndex = -1;
    ChartSeries* series = SeriesAt(pos, &valueIndex);
    if (series && series->Clickable()) {
        emit clickSeries(series, valueIndex, button, event->modifiers(), pos);
        // A press on a clickable line starts no drag.
        return;
    }
    dragStart_ = dragNow_ = pos;
    // Other buttons, or the left button while zoom is off, start no drag.
    if (button == Qt::LeftButton && zoomAllowed_)
        drag_ = Drag::Zoom;
    else if (button == Qt::RightButton)
        drag_ = Drag::Scroll;
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (drag_ == Drag::Zoom) {
        dragNow_ = pos;
        update();
        return;
    }
    if (drag_ == Drag::Scroll) {
        // The axes move by the step since the last move event, so the data follows the pointer.
        ScrollBy(dragNow_, pos);
        dragNow_ = pos;
        return;
    }
    // The hand over a clickable line, the restore cursor elsewhere.
    ChartSeries* series = SeriesAt(pos);
    if (series && series->Clickable()) {
        // The cursor is set only when it differs.
        if (cursor().shape() != series->Cursor())
            setCursor(series->Cursor());
    } else if (cursor().shape() != restoreCursor_) {
        setCursor(restoreCursor_);
    }
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const Drag drag = drag_;
    // drag_ is cleared first, so the repaint leaves out the zoom rectangle.
    drag_ = Drag::None;
    if (drag == Drag::Zoom) {
        update();
        const QPoint delta = pos - dragStart_;
        // Zooming needs more than 3 px right and more than 3 px down. More than 3 px left or up
        // undoes the zoom, so (+50, -10) undoes it. Anything smaller does nothing.
        if (delta.x() > 3 && delta.y() > 3)
            ZoomRect(QRectF(QPointF(dragStart_), QPointF(pos)).normalized());
        else if (delta.x() < -3 || delta.y() < -3)
            UndoZoom();
    }
    emit mouseReleased(event->button(), pos);
}

void ChartWidget::leaveEvent(QEvent* event) {
    // The cursor is left as it is during a drag.
    if (drag_ == Drag::None && cursor().shape() != restoreCursor_)
        setCursor(restoreCursor_);
    QWidget::leaveEvent(event);
}

bool ChartWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && marksTip_) {
        auto* help = static_cast<QHelpEvent*>(event);
        ChartSeries* series = SeriesAt(help->pos());
        if (series && !series->Title().isEmpty())
            QToolTip::showText(help->globalPos(), series->Title(), this);
        else
            QToolTip::hideText();
        // The tooltip event is consumed either way while marksTip_ is on. When it is off, QWidget
        // handles the event.
        return true;
    }
    return QWidget::event(event);
}

void ChartWidget::ScrollBy(QPoint from, QPoint to) {
    bool moved = false;
    for (ChartAxis* axis : {&bottom_, &left_}) {
        // The offset is the value under the old pointer minus the value under the new one.
        // Dragging 20 px right on a 200 px plot of 0 to 10 gives -1, so the window becomes -1 to 9
        // and the data moves right with the pointer.
        const double offset = axis->Horizontal()
                                  ? ValueOf(*axis, from.x()) - ValueOf(*axis, to.x())
                                  : ValueOf(*axis, from.y()) - ValueOf(*axis, to.y());
        if (offset == 0)
            continue;
        double minimum = axis->Minimum() + offset;
        double maximum = axis->Maximum() + offset;
        bool allow = true;
        // The hook may change the new window or refuse it, separately for each axis.
        if (OnAllowScroll)
            OnAllowScroll(*axis, minimum, maximum, allow);
        if (!allow)
            continue;
        axis->SetMinMax(minimum, maximum);
        moved = true;
    }
    // Emitted once, even when both axes moved.
    if (moved)
        emit scrolled();
}

} // namespace kalvoris
