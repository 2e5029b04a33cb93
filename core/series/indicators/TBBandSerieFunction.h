#pragma once

#include "core/series/indicators/TSerieFunction.h"

namespace kalvoris {

// Bollinger bands: the mean of the latest "Период" source values that are not missing, and the
// mean plus and minus "Отклонение" standard deviations. Running sums keep a new bar's cost flat;
// they sum the values' distances from Shift, the newest value when the window was last built, and
// the window is built afresh each time it has turned over, so a quiet window far from zero loses
// no precision, rounding never piles up and a constant window has no width.
class TBBandSerieFunction : public TSerieFunction {
public:
    int LastIndex = -1;
    int WindowStart = -1;
    double Shift = 0;
    double Sum = MissingValue;   // of value - Shift
    double SumSq = MissingValue; // of (value - Shift)^2
    // Shift, Sum and SumSq as they were before LastIndex was first computed: an overwritten last
    // bar is computed again from them, dropping the same value as the first time.
    double PrevShift = 0;
    double PrevSum = MissingValue;
    double PrevSumSq = MissingValue;

    TBBandSerieFunction();

    TSerieFunction* Clone() const override;
    void Calculate(int index) override;

private:
    void ResetWindow();
    void SetMissing();
    void SetBands(double sum, double sumSq, int n);
    void StartWindow(int a, int n);
    void SlideWindow(int a, int n);

    int StartBefore = -1;
    int TakenBefore = -1;
    // Slides since the window was last built.
    int Slides = 0;
    int SlidesBefore = 0;
    // Values found by a walk back to index 0 that fell short of a full window, or -1.
    int Taken = -1;
};

} // namespace kalvoris
