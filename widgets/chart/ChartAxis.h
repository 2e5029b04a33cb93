#pragma once

#include <QString>

namespace kalvoris {

class ChartWidget;

// The bottom or the left axis of a ChartWidget: the window of values it shows, automatic (the
// extremes of the series) or fixed, and how its labels are made.
class ChartAxis {
public:
    enum class LabelStyle {
        Value, // evenly stepped values in the value format
        Text,  // one label per point, from the point's label or the chart's label hook
    };

    ChartAxis(ChartWidget* chart, bool horizontal) : chart_(chart), horizontal_(horizontal) {}
    ChartAxis(const ChartAxis&) = delete;
    ChartAxis& operator=(const ChartAxis&) = delete;

    bool Horizontal() const { return horizontal_; }

    // The window shown. While automatic these follow the series' extremes.
    double Minimum() const;
    double Maximum() const;
    bool Automatic() const { return automatic_; }
    void SetAutomatic(bool automatic);
    // Fixes the window (no longer automatic). A reversed pair is put in order.
    void SetMinMax(double minimum, double maximum);
    // Moves the window by offset. With checkLimits the move is made only when the window stays
    // inside the series' extremes on the side it moves to.
    void Scroll(double offset, bool checkLimits);

    // Pixel of a value on the widget (x for the bottom axis, y for the left one), and back.
    double CalcPosValue(double value) const;
    double CalcPosPoint(double pixel) const;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    LabelStyle Labels() const { return labels_; }
    void SetLabels(LabelStyle style);
    // "#,##0.#####" style: '#' and '0' digits, ',' or ' ' groups thousands with itself, '.' the
    // decimal point; zeros after the point are always shown, hashes only when not 0.
    QString ValueFormat() const { return format_; }
    void SetValueFormat(const QString& format);
    QString FormatValue(double value) const;
    static QString FormatValue(double value, const QString& format);

private:
    friend class ChartWidget;

    ChartWidget* chart_;
    bool horizontal_;
    bool automatic_ = true;
    double minimum_ = 0;
    double maximum_ = 0;
    bool visible_ = true;
    LabelStyle labels_ = LabelStyle::Value;
    QString format_ = QStringLiteral("#,##0.###");
};

} // namespace kalvoris
