#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace kalvoris {

// The wizard's spread chart: one red line without its missing points, a bold italic title of
// several lines, the bottom axis labels hidden.
class PairTradingSpreadChart : public QWidget {
    Q_OBJECT
public:
    explicit PairTradingSpreadChart(QWidget* parent = nullptr);

    void Clear();
    void SetTitle(const std::vector<std::string>& lines);
    // Makes the title lines for a width; rerun whenever the chart's width changes.
    void SetTitleMaker(std::function<std::vector<std::string>(int maxWidth)> maker);
    void SetValues(std::vector<double> values, std::vector<std::string> labels);
    // The width a title line takes on the chart's canvas.
    int TitleTextWidth(const std::string& line) const;

    const std::vector<std::string>& Title() const { return title_; }
    const std::vector<double>& Values() const { return values_; }
    const std::vector<std::string>& Labels() const { return labels_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont TitleFont() const;

    std::function<std::vector<std::string>(int)> titleMaker_;
    std::vector<std::string> title_;
    std::vector<double> values_;
    std::vector<std::string> labels_;
};

} // namespace kalvoris
