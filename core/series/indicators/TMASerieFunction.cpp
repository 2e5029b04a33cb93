/*
 * Computes a simple moving average bar by bar. A walk back through the source builds the first
 * window; each later bar then adds its value to the previous bar's stored output and drops the
 * oldest value. Calculate saves the window before each bar, so the same index can be computed
 * again from it, and drops the window whenever the index is not the next one.
 */
#include "core/series/indicators/TMASerieFunction.h"

#include "core/series/indicators/SourceWindow.h"

namespace kalvoris {

TMASerieFunction::TMASerieFunction() {
    Name = "Moving Average";
    AddInput("Источник", TInputParam::KindSerie, MissingValue);
    AddInput("Период", TInputParam::KindInteger, 7);
    AddOutput("Линия средней", "MA");
}

TSerieFunction* TMASerieFunction::Clone() const {
    auto* copy = new TMASerieFunction();
    copy->CopyFrom(*this);
    return copy;
}

void TMASerieFunction::Calculate(int a) {
    if (Outputs.Count == 0 || !Outputs.Items[0])
        return;
    TOutputParam& out = *Outputs.Items[0];
    const int n = PeriodOf(1);

    // A repeated index, say 9 after 9, restores the window saved before its first computation; 10
    // continues the slide.
    if (a > 0 && a == LastIndex) {
        WindowStart = StartBefore;
        Taken = TakenBefore;
    } else if (a != LastIndex + 1) {
        // Not the next bar: the running window says nothing about this one.
        WindowStart = -1;
        Taken = -1;
    }
    StartBefore = WindowStart;
    TakenBefore = Taken;

    if (a == 0) {
        out.PrevValue = MissingValue;
        WindowStart = -1;
    }
    if (a < n - 1) {
        WindowStart = -1;
        Taken = -1;
        out.Value = MissingValue;
    } else if (WindowStart < 0) {
        StartWindow(a, n);
    } else {
        SlideWindow(a, n);
    }
    LastIndex = a;
}

void TMASerieFunction::StartWindow(int a, int n) {
    TOutputParam& out = *Outputs.Items[0];
    double sum = 0;
    // Gather sums the n newest values that exist; when fewer exist, it records their number in
    // Taken and the output stays missing.
    const int oldest = SourceWindow::Gather([this](int k) { return SourceValue(0, k); }, a, n,
                                            Taken, [&sum](double v) { sum += v; });
    if (oldest < 0) {
        out.Value = MissingValue;
        return;
    }
    WindowStart = oldest;
    out.Value = sum / n;
    out.PrevValue = out.Value;
}

void TMASerieFunction::SlideWindow(int a, int n) {
    TOutputParam& out = *Outputs.Items[0];
    const double previous = OutputAt(0, a - 1);
    // A missing previous output leaves nothing to slide from, so the window is dropped and the
    // next bar walks back afresh.
    if (previous == MissingValue) {
        WindowStart = -1;
        out.Value = MissingValue;
        return;
    }
    const double x = SourceValue(0, a);
    // A missing source value keeps the window and repeats the previous average.
    if (x == MissingValue) {
        out.Value = previous;
        return;
    }
    // Example with period 3: values 3, 6, 9 average 6; a new value 12 gives 6 + 4 - 1 = 9,
    // dropping the 3 at WindowStart.
    out.Value = previous + x / n - SourceValue(0, WindowStart) / n;
    out.PrevValue = out.Value;
    WindowStart =
        SourceWindow::NextStart([this](int k) { return SourceValue(0, k); }, WindowStart, a);
}

} // namespace kalvoris
