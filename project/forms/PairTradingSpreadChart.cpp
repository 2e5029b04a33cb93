#include "project/forms/PairTradingSpreadChart.h"

#include "core/base/NumberText.h"
#include "widgets/chart/ChartAxis.h"
#include "widgets/chart/ChartSeries.h"

#include <QFontMetrics>
#include <QStringList>

namespace kalvoris {

PairTradingSpreadChart::PairTradingSpreadChart(QWidget* parent) : ChartWidget(parent) {
    setObjectName("SpreadChart");
    setMinimumHeight(160);
    series_ = AddSeries();
    series_->SetColor(Qt::red);
    series_->SetNullsAsGaps(true);
    BottomAxis().SetVisible(false);
}

void PairTradingSpreadChart::Clear() {
    series_->Clear();
    values_.clear();
    labels_.clear();
}

void PairTradingSpreadChart::SetTitle(const std::vector<std::string>& lines) {
    title_ = lines;
    QStringList title;
    for (const std::string& line : lines)
        title << QString::fromStdString(line);
    ChartWidget::SetTitle(title);
}

void PairTradingSpreadChart::SetTitleMaker(
    std::function<std::vector<std::string>(int maxWidth)> maker) {
    titleMaker_ = std::move(maker);
    if (titleMaker_)
        SetTitle(titleMaker_(width() - 60));
}

void PairTradingSpreadChart::resizeEvent(QResizeEvent* event) {
    ChartWidget::resizeEvent(event);
    if (titleMaker_)
        SetTitle(titleMaker_(width() - 60));
}

void PairTradingSpreadChart::SetValues(std::vector<double> values,
                                       std::vector<std::string> labels) {
    values_ = std::move(values);
    labels_ = std::move(labels);
    SetAutoRepaint(false);
    series_->Clear();
    for (size_t i = 0; i < values_.size(); ++i) {
        const QString label = i < labels_.size() ? QString::fromStdString(labels_[i]) : QString();
        if (values_[i] == MissingValue)
            series_->AddNullXY(static_cast<double>(i), 0, label);
        else
            series_->AddXY(static_cast<double>(i), values_[i], label);
    }
    SetAutoRepaint(true);
}

int PairTradingSpreadChart::TitleTextWidth(const std::string& line) const {
    return QFontMetrics(TitleFont()).horizontalAdvance(QString::fromStdString(line));
}

} // namespace kalvoris
