#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

namespace kalvoris {

class ChartWidget;

// One fast line of a ChartWidget: points (x, y) with null points that the line leaves as gaps.
// Points are kept with a summary per block of points (minimum, maximum, how many are not null),
// so the chart finds the extremes of any range of points without visiting each one; that keeps a
// repaint proportional to the chart's width rather than to the number of points.
class ChartSeries {
public:
    // Points per summary block.
    static constexpr int BlockSize = 64;

    explicit ChartSeries(ChartWidget* chart = nullptr) : chart_(chart) {}
    ChartSeries(const ChartSeries&) = delete;
    ChartSeries& operator=(const ChartSeries&) = delete;

    // Appends a point; returns its index.
    int AddXY(double x, double y, const QString& label = {});
    // Appends a null point: drawn as a gap, y only places it.
    int AddNullXY(double x, double y, const QString& label = {});
    // Drops the first count points (count is clamped to the points there are).
    void DeleteFirst(int count = 1);
    void Clear();

    int Count() const { return static_cast<int>(x_.size() - head_); }
    double X(int index) const { return x_[head_ + index]; }
    double Y(int index) const { return y_[head_ + index]; }
    bool IsNull(int index) const { return null_[head_ + index] != 0; }
    // The point's own text; empty unless the point was added with one.
    QString Label(int index) const;
    // Writes the Y value of a point in place; a null point stays null.
    void SetY(int index, double y);
    double LastX() const { return x_.back(); }
    double LastY() const { return y_.back(); }

    // Index of the first point whose X equals x exactly, or -1.
    int Locate(double x) const;
    // Index of the first point with X >= x (Count() when none); X values must be in order.
    int LowerBound(double x) const;
    // The same, searching forward from index from (all points before it have X < x): cheap when
    // the answer lies near from, as it does for the next pixel column.
    int LowerBoundFrom(int from, double x) const;
    // Whether every X is at least the one before it (the usual case; drawing is fastest then).
    bool XOrdered() const { return ordered_; }

    // Extremes over the points; Y extremes skip null points. False when there is nothing.
    bool XRange(double& minimum, double& maximum) const;
    bool YRange(double& minimum, double& maximum) const;
    // Y extremes of the non-null points first .. last - 1; false when all of them are null.
    bool YRangeOf(int first, int last, double& minimum, double& maximum) const;
    // The first (last) non-null point in first .. last - 1, or -1.
    int FirstValid(int first, int last) const;
    int LastValid(int first, int last) const;

    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    qreal LineWidth() const { return lineWidth_; }
    void SetLineWidth(qreal width);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // True (the default): a null point breaks the line. False: null points are passed over and
    // the line joins their neighbours.
    bool NullsAsGaps() const { return nullsAsGaps_; }
    void SetNullsAsGaps(bool gaps);
    // A series with a cursor other than the arrow is clickable: the chart shows that cursor over
    // its line and reports clicks on it.
    Qt::CursorShape Cursor() const { return cursor_; }
    void SetCursor(Qt::CursorShape cursor) { cursor_ = cursor; }
    bool Clickable() const { return cursor_ != Qt::ArrowCursor; }
    // Marks the last non-null value at the plot's right edge.
    bool ShowLastValue() const { return showLastValue_; }
    void SetShowLastValue(bool show);

    ChartWidget* Chart() const { return chart_; }

private:
    struct Block {
        double min;
        double max;
        int valid;
    };

    int Add(double x, double y, bool null, const QString& label);
    void Changed();
    void RebuildBlocks();
    void Summarise(std::size_t block);

    ChartWidget* chart_;
    // Storage from head_ on holds the points; dropped front points are compacted away in bulk.
    std::vector<double> x_;
    std::vector<double> y_;
    std::vector<std::uint8_t> null_;
    std::vector<QString> labels_; // empty until a point has a label
    std::vector<Block> blocks_;   // over storage indices
    std::size_t head_ = 0;
    bool ordered_ = true;

    QString title_;
    QColor color_ = Qt::black;
    qreal lineWidth_ = 1;
    bool visible_ = true;
    bool nullsAsGaps_ = true;
    Qt::CursorShape cursor_ = Qt::ArrowCursor;
    bool showLastValue_ = false;
};

} // namespace kalvoris
