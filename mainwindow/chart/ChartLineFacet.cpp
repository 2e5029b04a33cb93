/*
 * Adapts a chart-widget series to the ChartLineSeries interface that the series model uses,
 * forwarding each call to the wrapped line. Colours cross that boundary packed in one 32-bit value
 * with red in the low byte, then green, then blue. Clear also calls the optional cleared callback
 * with its context.
 */
#include "mainwindow/chart/ChartLineFacet.h"

#include "widgets/chart/ChartSeries.h"

#include <QString>

namespace kalvoris {

void ChartLineFacet::Clear() {
    line_->Clear();
    if (cleared_)
        cleared_(context_);
}

void ChartLineFacet::AddPoint(double x, double y) {
    line_->AddXY(x, y);
}

void ChartLineFacet::AddNullPoint(double x, double y) {
    line_->AddNullXY(x, y);
}

void ChartLineFacet::DeleteFirst(int count) {
    line_->DeleteFirst(count);
}

int ChartLineFacet::PointCount() const {
    return line_->Count();
}

std::uint32_t ChartLineFacet::Color() const {
    const QColor c = line_->Color();
    // For example, red 255, green 128 and blue 0 pack to 0x0080FF; the top byte is always 0.
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

void ChartLineFacet::SetColor(std::uint32_t color) {
    // Unpacks the same layout; bits above the blue byte are ignored.
    line_->SetColor(QColor(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff));
}

void ChartLineFacet::SetTitle(const std::string& title) {
    line_->SetTitle(QString::fromStdString(title));
}

} // namespace kalvoris
