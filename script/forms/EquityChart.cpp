/*
 * Draws the tester's curve as one red polyline on a white widget. SetCurve stores the points and
 * the label callback and schedules a repaint, and paintEvent works out the whole layout again on
 * every paint. The value range always takes in zero and is widened outward to round steps, and the
 * left margin is as wide as the widest tick text from LeftAxisText. Bottom labels come from
 * BottomLabel for each point and are skipped where they would crowd the one before.
 */
#include "script/forms/EquityChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kalvoris {

EquityChart::EquityChart(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void EquityChart::SetCurve(std::vector<std::pair<double, double>> points, AxisLabel label) {
    points_ = std::move(points);
    label_ = std::move(label);
    update();
}

// Formats the magnitude with five decimals, strips trailing zeros and a bare point, then groups
// the integer part; e.g. -1234.5 gives "1234.50000", "1234.5", "1,234.5", then "-1,234.5".
QString EquityChart::LeftAxisText(double value) {
    // #,##0.##### : groups of thousands, up to five decimals.
    QString text = QString::number(std::fabs(value), 'f', 5);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    const int point = text.indexOf('.');
    QString integer = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point);
    // Inserting from the right keeps the earlier positions valid: "1234567" becomes "1234,567",
    // then "1,234,567".
    for (int at = integer.size() - 3; at > 0; at -= 3)
        integer.insert(at, ',');
    // The minus is kept only if something non-zero is left, so -0.000001 prints as "0".
    const bool negative = value < 0 && (integer != "0" || !fraction.isEmpty());
    return (negative ? "-" : "") + integer + fraction;
}

void EquityChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = fontMetrics();
    double low = 0, high = 0;
    for (const auto& [x, y] : points_) {
        low = std::min(low, y);
        high = std::max(high, y);
    }
    // A flat curve, or no points at all, gives a zero span; widening it by one each way keeps
    // log10 below away from zero.
    if (high - low < 1e-12) {
        high += 1;
        low -= 1;
    }
    // Round steps of 1, 2 or 5 times a power of ten, about five of them.
    const double rough = (high - low) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    const double stepSize = (fraction <= 1   ? 1
                             : fraction <= 2 ? 2
                             : fraction <= 5 ? 5
                                             : 10) *
                            power;
    // Snapping outward puts every tick on a multiple of the step: 730 becomes 800, giving 4 steps;
    // lround absorbs a quotient that lands just off a whole number.
    low = std::floor(low / stepSize) * stepSize;
    high = std::ceil(high / stepSize) * stepSize;
    const int ticks = static_cast<int>(std::lround((high - low) / stepSize));
    int axisWidth = 0;
    for (int i = 0; i <= ticks; ++i)
        axisWidth =
            std::max(axisWidth, metrics.horizontalAdvance(LeftAxisText(low + stepSize * i)));
    const int lineHeight = metrics.height();
    // One line of space on top and three below, which holds the two-line bottom labels.
    const QRect plot(axisWidth + 14, lineHeight, width() - axisWidth - 30,
                     height() - 4 * lineHeight);
    // A window too small for the plot draws nothing at all, not even the frame.
    if (plot.width() < 10 || plot.height() < 10)
        return;
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(plot);
    auto yOf = [&](double y) { return plot.bottom() - (y - low) / (high - low) * plot.height(); };
    // x is scaled against the last point's x, so x 0 sits at the left edge and the last point at
    // the right; with fewer than two points the divisor is 1.
    const double lastX = points_.size() > 1 ? points_.back().first : 1;
    auto xOf = [&](double x) { return plot.left() + x / lastX * plot.width(); };
    for (int i = 0; i <= ticks; ++i) {
        const double value = low + stepSize * i;
        const int y = static_cast<int>(yOf(value));
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, y - lineHeight / 2, axisWidth + 8, lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, LeftAxisText(value));
    }
    // Bottom labels where they fit, two lines each.
    int lastRight = -1000000;
    painter.setPen(palette().color(QPalette::WindowText));
    for (const auto& point : points_) {
        // The point's x, truncated, is the index handed to the callback.
        const QString text = BottomLabel(static_cast<int>(point.first));
        if (text.isEmpty())
            continue;
        // The tall box lets boundingRect measure text of more than one line.
        const QRect box =
            metrics.boundingRect(QRect(0, 0, 1000, 3 * lineHeight), Qt::AlignHCenter, text);
        const int x = static_cast<int>(xOf(point.first));
        if (x - box.width() / 2 < lastRight + 6)
            continue;
        painter.drawText(QRect(x - box.width() / 2, plot.bottom() + 4, box.width(), box.height()),
                         Qt::AlignHCenter, text);
        lastRight = x + box.width() / 2;
    }
    // Labels are drawn even for a single point; the line needs two.
    if (points_.size() < 2)
        return;
    QPainterPath path;
    path.moveTo(xOf(points_.front().first), yOf(points_.front().second));
    for (std::size_t i = 1; i < points_.size(); ++i)
        path.lineTo(xOf(points_[i].first), yOf(points_[i].second));
    painter.setPen(QPen(QColor(220, 0, 0), 2));
    painter.drawPath(path);
}

} // namespace kalvoris
