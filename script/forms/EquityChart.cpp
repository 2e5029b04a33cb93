#include "script/forms/EquityChart.h"

#include "widgets/chart/ChartWidget.h"

#include <QVBoxLayout>

namespace kalvoris {

namespace {

const QString LeftFormat = QStringLiteral("#,##0.#####");

} // namespace

EquityChart::EquityChart(QWidget* parent) : QWidget(parent), chart_(new ChartWidget(this)) {
    chart_->setObjectName("EquityChartWidget");
    chart_->SetTitleVisible(false);
    chart_->SetZoomAllowed(false);
    chart_->LeftAxis().SetValueFormat(LeftFormat);
    chart_->BottomAxis().SetLabels(ChartAxis::LabelStyle::Text);
    chart_->OnGetAxisLabel = [this](ChartAxis& axis, ChartSeries*, int valueIndex, QString& text) {
        if (axis.Horizontal())
            text = BottomLabel(valueIndex);
    };
    series_ = chart_->AddSeries();
    series_->SetColor(Qt::red);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chart_);
}

void EquityChart::SetCurve(std::vector<std::pair<double, double>> points, AxisLabel label) {
    label_ = std::move(label);
    chart_->SetAutoRepaint(false);
    series_->Clear();
    for (const auto& [x, y] : points)
        series_->AddXY(x, y);
    chart_->SetAutoRepaint(true);
}

int EquityChart::PointCount() const {
    return series_->Count();
}

QString EquityChart::LeftAxisText(double value) {
    return ChartAxis::FormatValue(value, LeftFormat);
}

} // namespace kalvoris
