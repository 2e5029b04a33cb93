/*
 * Computes an exponential moving average bar by bar from the source value and the output already
 * stored for the previous bar, keeping no state of its own. Overwriting the last bar therefore
 * needs nothing restored. A missing previous value restarts the average at the source value, and a
 * missing source value carries the previous one.
 */
#include "core/series/indicators/TEMASerieFunction.h"

namespace kalvoris {

TEMASerieFunction::TEMASerieFunction() {
    Name = "Exponential Moving Average";
    AddInput("Источник", TInputParam::KindSerie, MissingValue);
    AddInput("Период", TInputParam::KindInteger, 7);
    AddOutput("Линия средней", "EMA");
}

TSerieFunction* TEMASerieFunction::Clone() const {
    auto* copy = new TEMASerieFunction();
    copy->CopyFrom(*this);
    return copy;
}

void TEMASerieFunction::Calculate(int a) {
    if (Outputs.Count == 0 || !Outputs.Items[0])
        return;
    TOutputParam& out = *Outputs.Items[0];
    const double n = PeriodOf(1);
    const double x = SourceValue(0, a);
    if (a == 0) {
        out.PrevValue = MissingValue;
        out.Value = x;
    } else {
        const double p = OutputAt(0, a - 1);
        if (p == MissingValue)
            out.Value = x;
        else if (x == MissingValue)
            out.Value = p;
        else
            out.Value = p * (n - 1) / (n + 1) + x * 2 / (n + 1);
    }
    if (out.Value != MissingValue)
        out.PrevValue = out.Value;
}

} // namespace kalvoris
