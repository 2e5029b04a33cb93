#include "mainwindow/chart/ChartWindowLogic.h"
#include "widgets/chart/ChartWidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace kalvoris;

namespace {

bool Quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}

int Width() {
    return Quick() ? 300 : 1500;
}

constexpr int Height = 600;

// A spread's bid as a random walk with a gap now and then, and the offer above it.
struct Spread {
    std::vector<double> bid;
    std::vector<double> offer;
    std::vector<bool> missing;

    explicit Spread(int points) {
        std::mt19937 random(7);
        // The same look at every size: the walk spans a like range of prices.
        std::normal_distribution<double> step(0.0, 0.05 * std::sqrt(100000.0 / points));
        std::uniform_int_distribution<int> gap(0, 20000);
        double price = 100;
        int missingLeft = 0;
        for (int i = 0; i < points; ++i) {
            price += step(random);
            if (missingLeft == 0 && gap(random) == 0)
                missingLeft = 200;
            missing.push_back(missingLeft > 0);
            missingLeft = missingLeft > 0 ? missingLeft - 1 : 0;
            bid.push_back(price);
            offer.push_back(price + 0.2);
        }
    }
};

void Fill(ChartWidget& chart, const Spread& spread) {
    ChartSeries* bid = chart.AddSeries();
    bid->SetColor(QColor(0, 128, 0));
    ChartSeries* offer = chart.AddSeries();
    offer->SetColor(Qt::red);
    for (std::size_t i = 0; i < spread.bid.size(); ++i) {
        const double x = static_cast<double>(i);
        if (spread.missing[i]) {
            bid->AddNullXY(x, spread.bid[i]);
            offer->AddNullXY(x, spread.bid[i]);
        } else {
            bid->AddXY(x, spread.bid[i]);
            offer->AddXY(x, spread.offer[i]);
        }
    }
}

int Points(const benchmark::State& state) {
    return Quick() ? 10000 : static_cast<int>(state.range(0));
}

// A full repaint of the chart with the spread's two lines, axes, grid and labels.
void BM_ChartRepaint(benchmark::State& state) {
    const Spread spread(Points(state));
    ChartWidget chart;
    chart.resize(Width(), Height);
    Fill(chart, spread);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = static_cast<double>(spread.bid.size());
}
BENCHMARK(BM_ChartRepaint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The reference: both lines drawn point by point with QPainter::drawPolyline, antialiased with
// the chart's own one-pixel cosmetic pen, without axes or labels.
void BM_DrawPolylineEveryPoint(benchmark::State& state) {
    const Spread spread(Points(state));
    QImage image(Width(), Height, QImage::Format_ARGB32_Premultiplied);
    const double xscale = Width() / static_cast<double>(spread.bid.size());
    auto lines = [&](const std::vector<double>& values) {
        std::vector<QPolygonF> runs(1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (spread.missing[i]) {
                if (!runs.back().isEmpty())
                    runs.emplace_back();
                continue;
            }
            runs.back().append(QPointF(i * xscale, (110 - values[i]) * Height / 20));
        }
        return runs;
    };
    const std::vector<QPolygonF> bid = lines(spread.bid);
    const std::vector<QPolygonF> offer = lines(spread.offer);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor(0, 128, 0), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        for (const QPolygonF& run : bid)
            painter.drawPolyline(run);
        pen.setColor(Qt::red);
        painter.setPen(pen);
        for (const QPolygonF& run : offer)
            painter.drawPolyline(run);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = static_cast<double>(spread.bid.size());
}
BENCHMARK(BM_DrawPolylineEveryPoint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 10,000 points per second reaching a chart that follows the newest point in a fixed window of
// 5,000 points over 100,000 kept: per refresh, the new points are appended, the oldest dropped,
// the window scrolled and the chart repainted. Argument: refreshes per second (1000 is a refresh
// per quote burst of 10 points, 10 the periodic timer at 100 ms).
void BM_AppendWithFollow(benchmark::State& state) {
    const int perSecond = 10000;
    const int refreshes = static_cast<int>(state.range(0));
    const int batch = perSecond / refreshes;
    const int kept = Quick() ? 10000 : 100000;
    const Spread spread(kept + perSecond * 4);
    ChartWidget chart;
    chart.resize(Width(), Height);
    ChartSeries* bid = chart.AddSeries();
    ChartSeries* offer = chart.AddSeries();
    offer->SetColor(Qt::red);
    std::size_t next = 0;
    auto append = [&](int count) {
        for (int k = 0; k < count; ++k, ++next) {
            const std::size_t i = next % spread.bid.size();
            bid->AddXY(static_cast<double>(next), spread.bid[i]);
            offer->AddXY(static_cast<double>(next), spread.offer[i]);
        }
    };
    append(kept);
    chart.BottomAxis().SetMinMax(kept - 5000, kept + 500);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const ChartWindowLogic::Window window{chart.BottomAxis().Minimum(),
                                              chart.BottomAxis().Maximum(), false};
        const bool following = ChartWindowLogic::Following(window, true, bid->LastX());
        append(batch);
        bid->DeleteFirst(batch);
        offer->DeleteFirst(batch);
        const double offset = ChartWindowLogic::FollowOffset(window, following, true, bid->LastX(),
                                                             chart.MaxXValue());
        chart.BottomAxis().Scroll(offset, false);
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["refreshes/s"] = refreshes;
}
BENCHMARK(BM_AppendWithFollow)->Arg(1000)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
