#pragma once

#include "widgets/chart/ChartAxis.h"
#include "widgets/chart/ChartSeries.h"

#include <QBrush>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kalvoris {

// A line chart for long price series: fast line series with gaps at null points, a bottom and a
// left axis, zoom by a mouse rectangle, scrolling by dragging with the right button, axis-label
// and series-click hooks, and a bold italic title. No legend, 2D only.
//
// Each line is drawn per pixel column: the extremes of the points that fall into a column and
// the line joining one column to the next, so a repaint costs in proportion to the width, not to
// the number of points, and a gap stays a gap whatever the zoom.
//
// The plot area stays light whatever the palette, so black and dark line colours stay visible;
// the frame, axes and texts follow the palette.
class ChartWidget : public QWidget {
    Q_OBJECT

public:
    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // A new line, owned by the chart, drawn above the earlier ones.
    ChartSeries* AddSeries();
    // Takes the line off the chart and deletes it.
    void RemoveSeries(ChartSeries* series);
    int SeriesCount() const { return static_cast<int>(series_.size()); }
    ChartSeries* Series(int index) const { return series_[static_cast<std::size_t>(index)].get(); }
    int IndexOfSeries(const ChartSeries* series) const;

    ChartAxis& BottomAxis() { return bottom_; }
    ChartAxis& LeftAxis() { return left_; }
    const ChartAxis& BottomAxis() const { return bottom_; }
    const ChartAxis& LeftAxis() const { return left_; }

    // Extremes over the visible lines: X over every point, Y over the non-null points; 0 when
    // there is none.
    double MinXValue() const;
    double MaxXValue() const;
    double MinYValue() const;
    double MaxYValue() const;

    // Zooms both axes to the values at the rectangle's pixel edges: left and right give the
    // bottom axis, bottom and top the left axis. Raises zoomed.
    void ZoomRect(const QRectF& rect);
    // Both axes automatic again (the whole chart). Raises undoZoomed.
    void UndoZoom();
    // Repaints now (a pending repaint is made at once).
    void Refresh();
    // While off, changes of the lines schedule no repaint; turning it on schedules one.
    void SetAutoRepaint(bool on);
    bool AutoRepaint() const { return autoRepaint_; }

    // Dragging a rectangle with the left button zooms (to the lower right) or undoes the zoom (to
    // the upper left) while allowed. Dragging with the right button always scrolls.
    bool ZoomAllowed() const { return zoomAllowed_; }
    void SetZoomAllowed(bool allowed) { zoomAllowed_ = allowed; }
    QPen ZoomPen() const { return zoomPen_; }
    void SetZoomPen(const QPen& pen) { zoomPen_ = pen; }
    QBrush ZoomBrush() const { return zoomBrush_; }
    void SetZoomBrush(const QBrush& brush) { zoomBrush_ = brush; }

    // The cursor shown now, and the one put back when the mouse leaves a clickable line.
    Qt::CursorShape ChartCursor() const { return cursor().shape(); }
    void SetChartCursor(Qt::CursorShape shape) { setCursor(shape); }
    Qt::CursorShape RestoreCursor() const { return restoreCursor_; }
    void SetRestoreCursor(Qt::CursorShape shape) { restoreCursor_ = shape; }

    // Title lines above the plot, bold italic; hidden when empty or switched off.
    QStringList Title() const { return title_; }
    void SetTitle(const QStringList& lines);
    bool TitleVisible() const { return titleVisible_; }
    void SetTitleVisible(bool visible);
    // The title's font, for measuring lines before they are set.
    QFont TitleFont() const;

    // A tooltip with the line's title while the mouse rests on a line.
    bool MarksTip() const { return marksTip_; }
    void SetMarksTip(bool on) { marksTip_ = on; }

    // The plot area's pixel rectangle as last laid out.
    QRect PlotRect() const;

    // Asked before a drag scrolls an axis to [minimum, maximum]; may change them or refuse.
    std::function<void(ChartAxis& axis, double& minimum, double& maximum, bool& allow)>
        OnAllowScroll;
    // The text of a label of an axis in the Text style, for point valueIndex of series; text
    // comes in as the point's own label. An empty text shows no label there.
    std::function<void(ChartAxis& axis, ChartSeries* series, int valueIndex, QString& text)>
        OnGetAxisLabel;

    // The line under a widget position (within a few pixels) with its nearest point, or null.
    ChartSeries* SeriesAt(QPoint position, int* valueIndex = nullptr) const;

    // Called by the lines when they change.
    void SeriesChanged();
    void AxisChanged();

    QSize sizeHint() const override { return {540, 300}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

signals:
    // After an axis window moved by dragging.
    void scrolled();
    void zoomed();
    void undoZoomed();
    // A press on a clickable line.
    void clickSeries(kalvoris::ChartSeries* series, int valueIndex, Qt::MouseButton button,
                     Qt::KeyboardModifiers modifiers, QPoint position);
    void mousePressed(Qt::MouseButton button, QPoint position);
    void mouseReleased(Qt::MouseButton button, QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ChartAxis;
    struct Layout;

    // The axis windows in effect now (automatic ones from the extremes).
    void Window(const ChartAxis& axis, double& minimum, double& maximum) const;
    void LayOut(Layout& layout) const;
    const Layout& CurrentLayout() const;
    double PixelOf(const ChartAxis& axis, double value) const;
    double ValueOf(const ChartAxis& axis, double pixel) const;
    void Paint(QPainter& painter);
    void PaintSeries(QPainter& painter, const ChartSeries& series, const Layout& layout,
                     std::size_t index);
    void PaintValueLabels(QPainter& painter, const Layout& layout, const ChartAxis& axis) const;
    // Returns the most lines a drawn label had.
    int PaintTextLabels(QPainter& painter, const Layout& layout);
    void PaintLastValues(QPainter& painter, const Layout& layout) const;
    void ScrollBy(QPoint from, QPoint to);
    void ScheduleRepaint();
    ChartSeries* TextLabelSeries() const;

    std::vector<std::unique_ptr<ChartSeries>> series_;
    ChartAxis bottom_{this, true};
    ChartAxis left_{this, false};
    bool autoRepaint_ = true;
    bool zoomAllowed_ = false;
    QPen zoomPen_{Qt::black, 1, Qt::DotLine};
    QBrush zoomBrush_{Qt::black, Qt::DiagCrossPattern};
    Qt::CursorShape restoreCursor_ = Qt::ArrowCursor;
    QStringList title_;
    bool titleVisible_ = true;
    bool marksTip_ = true;

    // Mouse state.
    enum class Drag { None, Zoom, Scroll };
    Drag drag_ = Drag::None;
    QPoint dragStart_;
    QPoint dragNow_;

    // The layout of the current state, made when first needed after a change.
    mutable std::unique_ptr<Layout> layout_;
    mutable bool layoutValid_ = false;
    // Lines of the bottom labels found by the last paint: the bottom margin's height.
    int bottomLabelLines_ = 1;
    // Per line, the pixel rows each column of the last paint covers: hit testing.
    std::vector<std::vector<std::pair<float, float>>> hitColumns_;
};

} // namespace kalvoris
