/*
 * Computes Bollinger bands one bar at a time from running sums of the window's shifted values.
 * When no window exists it builds one by walking back through the source; otherwise it slides the
 * window by one value. Calculate saves its state before each bar, so calling it again with the
 * same index recomputes that bar from the same starting point. A jump to any index other than the
 * next one drops the window. A missing source value leaves the window alone and repeats the
 * previous bar's bands.
 */
#include "core/series/indicators/TBBandSerieFunction.h"

#include "core/series/indicators/SourceWindow.h"

#include <algorithm>
#include <cmath>

namespace kalvoris {

TBBandSerieFunction::TBBandSerieFunction() {
    Name = "Bollinger Bands";
    // Input 0 is the source, 1 the period and 2 the width in standard deviations; the outputs are
    // the center, top and bottom lines, in the order SetBands writes them.
    AddInput("Источник", TInputParam::KindSerie, MissingValue);
    AddInput("Период", TInputParam::KindInteger, 7);
    AddInput("Отклонение", TInputParam::KindReal, 2.0);
    AddOutput("Центральная линия", "BBandCenter");
    AddOutput("Верхняя линия канала", "BBandTop");
    AddOutput("Нижняя линия канала", "BBandBottom");
}

TSerieFunction* TBBandSerieFunction::Clone() const {
    auto* copy = new TBBandSerieFunction();
    copy->CopyFrom(*this);
    return copy;
}

void TBBandSerieFunction::ResetWindow() {
    WindowStart = -1;
    Sum = MissingValue;
    SumSq = MissingValue;
}

void TBBandSerieFunction::SetMissing() {
    for (int k = 0; k < Outputs.Count; ++k) {
        if (Outputs.Items[k])
            Outputs.Items[k]->Value = MissingValue;
    }
}

void TBBandSerieFunction::SetBands(double sum, double sumSq, int n) {
    // The shift cancels out of the variance, so only the mean needs it added back. Example: 10,
    // 12, 14 with shift 14 give distances 0, -2, -4, so sum is -6 and sumSq is 20. The mean is 14
    // - 2 = 12 and the variance 20/3 - 4 ≈ 2.67, so the deviation is ≈ 1.63. With width 2 the
    // bands are about 8.73 and 15.27.
    const double shiftedMean = sum / n;
    const double mean = Shift + shiftedMean;
    // Rounding can make the difference slightly negative for a near-constant window; the clamp
    // keeps sqrt real.
    const double deviation = std::sqrt(std::max(0.0, sumSq / n - shiftedMean * shiftedMean));
    const double width = InputValue(2) * deviation;
    const double values[3] = {mean, mean + width, mean - width};
    for (int k = 0; k < Outputs.Count && k < 3; ++k) {
        if (Outputs.Items[k])
            Outputs.Items[k]->Value = values[k];
    }
}

void TBBandSerieFunction::Calculate(int a) {
    if (Outputs.Count < 3)
        return;
    const int n = PeriodOf(1);

    // Example: after bar 9, another call for 9 restores the saved state, 10 continues, and 11 or 5
    // resets. Index 0 never restores: with LastIndex 0 it is not LastIndex + 1, so it falls
    // through to the reset.
    if (a > 0 && a == LastIndex) {
        WindowStart = StartBefore;
        Shift = PrevShift;
        Sum = PrevSum;
        SumSq = PrevSumSq;
        Taken = TakenBefore;
        Slides = SlidesBefore;
    } else if (a != LastIndex + 1) {
        ResetWindow();
        Taken = -1;
    }
    // The snapshot is taken after any restore, so repeated calls for one bar all start from the
    // same state.
    StartBefore = WindowStart;
    PrevShift = Shift;
    PrevSum = Sum;
    PrevSumSq = SumSq;
    TakenBefore = Taken;
    SlidesBefore = Slides;

    if (a == 0) {
        for (int k = 0; k < Outputs.Count; ++k) {
            if (Outputs.Items[k])
                Outputs.Items[k]->PrevValue = MissingValue;
        }
        ResetWindow();
    }
    // Before index n - 1 there cannot be n values, so no window exists yet.
    if (a < n - 1) {
        ResetWindow();
        Taken = -1;
        SetMissing();
    } else if (WindowStart < 0) {
        StartWindow(a, n);
    } else {
        SlideWindow(a, n);
    }
    // PrevValue keeps each output's last value that was not missing.
    for (int k = 0; k < Outputs.Count; ++k) {
        TOutputParam* out = Outputs.Items[k];
        if (out && out->Value != MissingValue)
            out->PrevValue = out->Value;
    }
    LastIndex = a;
}

void TBBandSerieFunction::StartWindow(int a, int n) {
    double shift = 0; // the newest value of the window
    double sum = 0;
    double sumSq = 0;
    bool first = true;
    // Values arrive newest first, so shift is the value at the newest index that has one.
    const int oldest =
        SourceWindow::Gather([this](int k) { return SourceValue(0, k); }, a, n, Taken,
                             [&](double v) {
                                 if (first)
                                     shift = v;
                                 first = false;
                                 const double d = v - shift;
                                 sum += d;
                                 sumSq += d * d;
                             });
    if (oldest < 0) {
        SetMissing();
        return;
    }
    // A freshly built window starts its slide count over, and WindowStart is the oldest index it
    // holds.
    Slides = 0;
    WindowStart = oldest;
    Shift = shift;
    Sum = sum;
    SumSq = sumSq;
    SetBands(Sum, SumSq, n);
}

void TBBandSerieFunction::SlideWindow(int a, int n) {
    if (Sum == MissingValue) {
        ResetWindow();
        SetMissing();
        return;
    }
    const double x = SourceValue(0, a);
    // When the value at a is missing, the window stays as it is and each output repeats its value
    // at a - 1.
    if (x == MissingValue) {
        for (int k = 0; k < Outputs.Count; ++k) {
            if (Outputs.Items[k])
                Outputs.Items[k]->Value = OutputAt(k, a - 1);
        }
        return;
    }
    // With n = 3 the window is slid twice and rebuilt on the third slide.
    if (++Slides >= n) {
        // Built afresh from the n newest values: the same window the slide would give.
        WindowStart = -1;
        StartWindow(a, n);
        return;
    }
    const double added = x - Shift;
    // The dropped value is the one at WindowStart, the window's oldest index; the bands are set
    // before WindowStart moves on to the next index that holds a value.
    const double dropped = SourceValue(0, WindowStart) - Shift;
    Sum = Sum + added - dropped;
    SumSq = SumSq + added * added - dropped * dropped;
    SetBands(Sum, SumSq, n);
    WindowStart =
        SourceWindow::NextStart([this](int k) { return SourceValue(0, k); }, WindowStart, a);
}

} // namespace kalvoris
