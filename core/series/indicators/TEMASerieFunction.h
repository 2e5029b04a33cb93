#pragma once

#include "core/series/indicators/TSerieFunction.h"

namespace kalvoris {

// Exponential moving average with the smoothing factor 2 / (period + 1).
class TEMASerieFunction : public TSerieFunction {
public:
    TEMASerieFunction();

    TSerieFunction* Clone() const override;
    void Calculate(int index) override;
};

} // namespace kalvoris
