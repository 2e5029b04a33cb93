/*
 * Draws a spread line chart: a centred title of several lines, a grey frame, five value labels on
 * the left and the values as a red path. Non-finite values and values above 1e300 count as
 * missing; they are left out of the range and break the line. The title is either set directly or
 * made by a title maker for the width less 60, rerun on each resize. The labels are kept for
 * Labels() and not drawn.
 */
#include "project/forms/PairTradingSpreadChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kalvoris {

PairTradingSpreadChart::PairTradingSpreadChart(QWidget* parent) : QWidget(parent) {
    setObjectName("SpreadChart");
    setMinimumHeight(160);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void PairTradingSpreadChart::Clear() {
    values_.clear();
    labels_.clear();
    update();
}

void PairTradingSpreadChart::SetTitle(const std::vector<std::string>& lines) {
    title_ = lines;
    update();
}

void PairTradingSpreadChart::SetTitleMaker(
    std::function<std::vector<std::string>(int maxWidth)> maker) {
    titleMaker_ = std::move(maker);
    // An empty maker is stored, but the current title is left as it is.
    if (titleMaker_)
        SetTitle(titleMaker_(width() - 60));
}

void PairTradingSpreadChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (titleMaker_)
        title_ = titleMaker_(width() - 60);
}

void PairTradingSpreadChart::SetValues(std::vector<double> values,
                                       std::vector<std::string> labels) {
    values_ = std::move(values);
    labels_ = std::move(labels);
    update();
}

QFont PairTradingSpreadChart::TitleFont() const {
    QFont font = this->font();
    font.setBold(true);
    font.setItalic(true);
    return font;
}

int PairTradingSpreadChart::TitleTextWidth(const std::string& line) const {
    return QFontMetrics(TitleFont()).horizontalAdvance(QString::fromStdString(line));
}

void PairTradingSpreadChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics titleMetrics(TitleFont());
    painter.setFont(TitleFont());
    painter.setPen(Qt::black);
    int y = 4;
    for (const std::string& line : title_) {
        painter.drawText(QRect(0, y, width(), titleMetrics.height()), Qt::AlignHCenter,
                         QString::fromStdString(line));
        y += titleMetrics.height();
    }
    painter.setFont(font());
    const QFontMetrics metrics(font());
    double low = 0, high = 0;
    bool any = false;
    for (double v : values_) {
        if (!std::isfinite(v) || v > 1e300)
            continue;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    // The label column is sized to the text "-000000.00000" plus 8 pixels, whatever the values
    // are.
    const int axisWidth = metrics.horizontalAdvance("-000000.00000") + 8;
    const QRect plot(axisWidth, y + 6, width() - axisWidth - 10, height() - y - 16);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(plot);
    // The frame is drawn even when there is nothing to plot or the area is under 10 pixels.
    if (!any || plot.width() < 10 || plot.height() < 10)
        return;
    // A flat series gets a range of 2 around its value, so the divisions below never divide by
    // zero.
    if (high == low) {
        high += 1;
        low -= 1;
    }
    painter.setPen(Qt::black);
    // Enough decimals to tell the grid lines apart, and no more.
    const int decimals =
        std::clamp(static_cast<int>(std::ceil(-std::log10((high - low) / 4))) + 1, 0, 10);
    // For the decimals above: a range of 2 has a step of 0.5, and ceil(0.30) + 1 gives 2 decimals;
    // a range of 400 has a step of 100, which gives -1, clamped to 0.
    for (int i = 0; i <= 4; ++i) {
        const double value = low + (high - low) * i / 4;
        const int py = plot.bottom() - plot.height() * i / 4;
        painter.drawText(QRect(0, py - metrics.height() / 2, axisWidth - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(value, 'f', decimals));
    }
    painter.setPen(QPen(Qt::red, 1));
    QPainterPath path;
    bool drawing = false;
    const int n = static_cast<int>(values_.size());
    for (int i = 0; i < n; ++i) {
        const double v = values_[i];
        if (!std::isfinite(v) || v > 1e300) {
            drawing = false;
            continue;
        }
        // Points are spread evenly over the width by index; a single point sits at the left edge.
        const double px = plot.left() + (n > 1 ? plot.width() * double(i) / (n - 1) : 0.0);
        const double py = plot.bottom() - plot.height() * (v - low) / (high - low);
        // After a missing point moveTo starts a new piece, so gaps are never bridged.
        if (drawing)
            path.lineTo(px, py);
        else
            path.moveTo(px, py);
        drawing = true;
    }
    painter.drawPath(path);
}

} // namespace kalvoris
