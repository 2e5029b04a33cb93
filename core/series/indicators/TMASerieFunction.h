#pragma once

#include "core/series/indicators/TSerieFunction.h"

namespace kalvoris {

// Simple moving average of the latest "Период" values of the source that are not missing. The
// window slides with the bars, so a new bar costs the same whatever the period.
class TMASerieFunction : public TSerieFunction {
public:
    int LastIndex = -1;
    // Oldest source index inside the window; -1 while there is no window.
    int WindowStart = -1;

    TMASerieFunction();

    TSerieFunction* Clone() const override;
    void Calculate(int index) override;

private:
    void StartWindow(int a, int n);
    void SlideWindow(int a, int n);

    // The window as it was before LastIndex was first computed: an overwritten last bar is
    // computed again from there, so it drops the same value as the first time.
    int StartBefore = -1;
    int TakenBefore = -1;
    // Values found by a walk back to index 0 that fell short of a full window, or -1; spares
    // walking the whole source again on every bar while it holds too few values.
    int Taken = -1;
};

} // namespace kalvoris
