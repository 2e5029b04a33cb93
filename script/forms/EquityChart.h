#pragma once

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace kalvoris {

// The tester's equity curve: one line over the point index, no legend or title, the left axis
// in "#,##0.#####", the bottom axis labelled through a callback (date and time of a trade).
class EquityChart : public QWidget {
    Q_OBJECT
public:
    explicit EquityChart(QWidget* parent = nullptr);

    using AxisLabel = std::function<QString(int point)>;
    void SetCurve(std::vector<std::pair<double, double>> points, AxisLabel label);
    int PointCount() const { return static_cast<int>(points_.size()); }
    // The bottom axis text of point index, as the callback gives it.
    QString BottomLabel(int point) const { return label_ ? label_(point) : QString(); }
    // A value as the left axis writes it.
    static QString LeftAxisText(double value);

    QSize sizeHint() const override { return {600, 350}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::pair<double, double>> points_;
    AxisLabel label_;
};

} // namespace kalvoris
