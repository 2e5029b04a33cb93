#include "core/series/indicators/TMASerieFunction.h"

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
    if (Taken >= 0) {
        const int taken = Taken + (SourceValue(0, a) != MissingValue ? 1 : 0);
        if (taken < n) {
            Taken = taken;
            out.Value = MissingValue;
            return;
        }
    }
    double sum = 0;
    int found = 0;
    int oldest = -1;
    for (int k = a; k >= 0 && found < n; --k) {
        const double v = SourceValue(0, k);
        if (v == MissingValue)
            continue;
        sum += v;
        ++found;
        oldest = k;
    }
    if (found < n) {
        Taken = found;
        out.Value = MissingValue;
        return;
    }
    Taken = -1;
    WindowStart = oldest;
    out.Value = sum / n;
    out.PrevValue = out.Value;
}

void TMASerieFunction::SlideWindow(int a, int n) {
    TOutputParam& out = *Outputs.Items[0];
    const double previous = OutputAt(0, a - 1);
    if (previous == MissingValue) {
        WindowStart = -1;
        out.Value = MissingValue;
        return;
    }
    const double x = SourceValue(0, a);
    if (x == MissingValue) {
        out.Value = previous;
        return;
    }
    out.Value = previous + x / n - SourceValue(0, WindowStart) / n;
    out.PrevValue = out.Value;
    int k = WindowStart + 1;
    while (k < a && SourceValue(0, k) == MissingValue)
        ++k;
    WindowStart = k;
}

} // namespace kalvoris
