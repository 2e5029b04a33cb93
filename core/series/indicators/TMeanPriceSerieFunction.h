#pragma once

#include "core/series/indicators/TSerieFunction.h"

namespace kalvoris {

// The middle of the spread bid and offer.
class TMeanPriceSerieFunction : public TSerieFunction {
public:
    TMeanPriceSerieFunction();

    TSerieFunction* Clone() const override;
    void Calculate(int index) override;
};

} // namespace kalvoris
