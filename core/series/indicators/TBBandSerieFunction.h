#pragma once

#include "core/series/indicators/TSerieFunction.h"

namespace kalvoris {

// Bollinger bands: the mean of the latest "Период" source values that are not missing, and the
// mean plus and minus "Отклонение" standard deviations. Running sums keep a new bar's cost flat.
class TBBandSerieFunction : public TSerieFunction {
public:
    int LastIndex = -1;
    int WindowStart = -1;
    double Sum = MissingValue;
    // Sum and SumSq as they were before LastIndex was first computed: an overwritten last bar
    // is computed again from them, dropping the same value as the first time.
    double PrevSum = MissingValue;
    double SumSq = MissingValue;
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
    // Values found by a walk back to index 0 that fell short of a full window, or -1.
    int Taken = -1;
};

} // namespace kalvoris
