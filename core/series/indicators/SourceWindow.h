#pragma once

#include "core/series/TTimeSerie.h"

namespace kalvoris {

// The window of a moving indicator over its source's values that are not missing (the moving
// average and the Bollinger bands); value(k) is the source's value at index k.
struct SourceWindow {
    // Walks back from a to the n newest values that are there, calling take(v) for each, newest
    // first, and returns the oldest one's index; -1 when the source holds fewer. taken spares
    // the walk while it does: it counts what the last short walk found (-1: nothing known), and
    // a bar that cannot complete the window only adds its own value.
    template <class Value, class Take>
    static int Gather(Value value, int a, int n, int& taken, Take take) {
        if (taken >= 0) {
            const int now = taken + (value(a) != MissingValue ? 1 : 0);
            if (now < n) {
                taken = now;
                return -1;
            }
        }
        int found = 0;
        int oldest = -1;
        for (int k = a; k >= 0 && found < n; --k) {
            const double v = value(k);
            if (v == MissingValue)
                continue;
            take(v);
            ++found;
            oldest = k;
        }
        if (found < n) {
            taken = found;
            return -1;
        }
        taken = -1;
        return oldest;
    }

    // Where the window starts once the value at start has dropped out: the next index there is
    // a value at, or a.
    template <class Value> static int NextStart(Value value, int start, int a) {
        int k = start + 1;
        while (k < a && value(k) == MissingValue)
            ++k;
        return k;
    }
};

} // namespace kalvoris
