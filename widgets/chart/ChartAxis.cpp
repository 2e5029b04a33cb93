/*
 * Holds one axis's window, either fixed in minimum_ and maximum_ or, while automatic, recomputed
 * by the owning chart through Window on each read, and forwards pixel conversions to the chart.
 * Each setter stores its value and then calls AxisChanged so the chart can lay out and redraw.
 */
#include "widgets/chart/ChartAxis.h"

#include "widgets/chart/ChartWidget.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalvoris {

double ChartAxis::Minimum() const {
    // An automatic window is not cached: the chart computes it again on every call.
    if (!automatic_)
        return minimum_;
    double minimum = 0, maximum = 0;
    chart_->Window(*this, minimum, maximum);
    return minimum;
}

double ChartAxis::Maximum() const {
    if (!automatic_)
        return maximum_;
    double minimum = 0, maximum = 0;
    chart_->Window(*this, minimum, maximum);
    return maximum;
}

void ChartAxis::SetAutomatic(bool automatic) {
    if (automatic_ == automatic)
        return;
    // Going fixed keeps the window currently shown, so the view does not jump when the flag flips.
    if (!automatic)
        chart_->Window(*this, minimum_, maximum_);
    automatic_ = automatic;
    chart_->AxisChanged();
}

void ChartAxis::SetMinMax(double minimum, double maximum) {
    // Non-finite bounds are ignored and nothing changes, not even the automatic flag.
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    if (maximum < minimum)
        std::swap(minimum, maximum);
    minimum_ = minimum;
    maximum_ = maximum;
    automatic_ = false;
    chart_->AxisChanged();
}

void ChartAxis::Scroll(double offset, bool checkLimits) {
    const double minimum = Minimum();
    const double maximum = Maximum();
    if (checkLimits) {
        const double low = horizontal_ ? chart_->MinXValue() : chart_->MinYValue();
        const double high = horizontal_ ? chart_->MaxXValue() : chart_->MaxYValue();
        // The move is refused, not clamped: with a window of 10..20 and a series maximum of 25, an
        // offset of 6 does nothing while 5 gives 15..25. A zero offset is never refused.
        if ((offset > 0 && maximum + offset > high) || (offset < 0 && minimum + offset < low))
            return;
    }
    SetMinMax(minimum + offset, maximum + offset);
}

double ChartAxis::CalcPosValue(double value) const {
    return chart_->PixelOf(*this, value);
}

double ChartAxis::CalcPosPoint(double pixel) const {
    return chart_->ValueOf(*this, pixel);
}

void ChartAxis::SetVisible(bool visible) {
    visible_ = visible;
    chart_->AxisChanged();
}

void ChartAxis::SetLabels(LabelStyle style) {
    labels_ = style;
    chart_->AxisChanged();
}

void ChartAxis::SetValueFormat(const QString& format) {
    format_ = format;
    chart_->AxisChanged();
}

QString ChartAxis::FormatValue(double value) const {
    return FormatValue(value, format_);
}

QString ChartAxis::FormatValue(double value, const QString& format) {
    if (!std::isfinite(value))
        return {};
    const int point = format.indexOf('.');
    const QString whole = point < 0 ? format : format.left(point);
    const QString fraction = point < 0 ? QString() : format.mid(point + 1);
    int minDecimals = 0;
    int maxDecimals = 0;
    // Each '0' raises both counts and each '#' only the maximum: "0##" gives at least one and at
    // most three decimals.
    for (QChar c : fraction) {
        if (c == '0')
            minDecimals = ++maxDecimals;
        else if (c == '#')
            ++maxDecimals;
    }
    QChar group;
    for (QChar c : whole) {
        if (c == ',' || c == ' ')
            group = c;
    }

    QString text = QString::number(std::fabs(value), 'f', maxDecimals);
    if (maxDecimals > minDecimals) {
        // Hash places drop their trailing zeros.
        int keep = static_cast<int>(text.size());
        const int dot = static_cast<int>(text.indexOf('.'));
        while (keep > dot + 1 + minDecimals && text[keep - 1] == '0')
            --keep;
        // When every decimal went, the point goes too: 2.500 with "0.###" ends as "2".
        if (keep == dot + 1)
            --keep;
        text.truncate(keep);
    }
    if (!group.isNull()) {
        int digitsEnd = static_cast<int>(text.indexOf('.'));
        if (digitsEnd < 0)
            digitsEnd = static_cast<int>(text.size());
        // Separators go in from the right so the positions still to come stay valid: 1234567.5
        // becomes 1,234,567.5.
        for (int i = digitsEnd - 3; i > 0; i -= 3)
            text.insert(i, group);
    }
    // A negative value that rounds to all zeros loses its sign: -0.0004 with three decimals shows
    // as 0.
    const bool zero =
        std::none_of(text.begin(), text.end(), [](QChar c) { return c >= '1' && c <= '9'; });
    if (value < 0 && !zero)
        text.prepend('-');
    return text;
}

} // namespace kalvoris
