/*
 * Holds the machinery shared by indicators. Each one's Calculate fills the Value of its outputs
 * for one bar index, and StoreIndex copies those values into the output series and, when asked,
 * onto the chart lines. CalculateRange, RecalculateAll and CalculateLast choose which indices to
 * compute. Each of them first widens the output series with GrowOutputs, so that StoreIndex can
 * write by index. The length of the first output's series counts the computed indices, and the
 * protected helpers return the missing value for out-of-range or absent entries.
 */
#include "core/series/indicators/TSerieFunction.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/services/ChartLineSeries.h"

#include <climits>
#include <cmath>

namespace kalvoris {

void TSerieFunction::CopyFrom(const TSerieFunction& other) {
    // Copying onto itself would empty the very lists it reads from.
    if (&other == this)
        return;
    Name = other.Name;
    if (Inputs.Count > 0)
        Inputs.DeleteRange(0, Inputs.Count - 1);
    for (int k = 0; k < other.Inputs.Count; ++k) {
        const TInputParam* in = other.Inputs.Items[k];
        // Null entries are kept so that input positions line up with the original.
        Inputs.Append(in ? new TInputParam(*in) : nullptr);
    }
    if (Outputs.Count > 0)
        Outputs.DeleteRange(0, Outputs.Count - 1);
    for (int k = 0; k < other.Outputs.Count; ++k) {
        const TOutputParam* out = other.Outputs.Items[k];
        TOutputParam* copy = nullptr;
        if (out) {
            copy = new TOutputParam();
            // The clone's outputs write to the same series as the original; only PrevValue starts
            // over.
            copy->CopyFrom(*out);
        }
        Outputs.Append(copy);
    }
    DataSet = other.DataSet;
    OutputGroup = other.OutputGroup;
}

bool TSerieFunction::InputsEqual(const TSerieFunction& other) const {
    if (Inputs.Count != other.Inputs.Count)
        return false;
    for (int k = 0; k < Inputs.Count; ++k) {
        const TInputParam* a = Inputs.Items[k];
        const TInputParam* b = other.Inputs.Items[k];
        // Two nulls match each other; a null matches nothing else.
        if (!a || !b) {
            if (a != b)
                return false;
            continue;
        }
        if (a->Kind != b->Kind)
            return false;
        if (a->Kind == TInputParam::KindSerie) {
            // Series inputs match only when they read the very same series object.
            if (a->SourceRef != b->SourceRef)
                return false;
        } else if (a->Value != b->Value) {
            return false;
        }
    }
    return true;
}

int TSerieFunction::ComputedCount() const {
    if (Outputs.Count == 0 || !Outputs.Items[0] || !Outputs.Items[0]->Serie)
        return 0;
    return Outputs.Items[0]->Serie->Data.Count;
}

bool TSerieFunction::FeedsOn(const TTimeSerie* serie) const {
    if (!serie)
        return false;
    for (int k = 0; k < Inputs.Count; ++k) {
        const TInputParam* in = Inputs.Items[k];
        if (in && in->Kind == TInputParam::KindSerie && in->SourceRef == serie)
            return true;
    }
    return false;
}

void TSerieFunction::GrowOutputs(int count) {
    for (int k = 0; k < Outputs.Count; ++k) {
        TOutputParam* out = Outputs.Items[k];
        if (!out || !out->Serie)
            continue;
        DynArray<double>& data = out->Serie->Data;
        const int old = data.Count;
        // A series that is already long enough keeps its length and values; series are never
        // shortened.
        if (old >= count)
            continue;
        // Going from 5 to 8 sets slots 5 to 7 to missing.
        data.SetCount(count);
        // Not yet computed: missing until Calculate reaches them.
        data.FillRange(MissingValue, old, count - 1);
    }
}

void TSerieFunction::StoreIndex(int index, bool addChartPoints) {
    Calculate(index);
    const int firstChartIndex = DataSet ? DataSet->FirstChartIndex : 0;
    for (int k = 0; k < Outputs.Count; ++k) {
        TOutputParam* out = Outputs.Items[k];
        if (!out || !out->Serie)
            continue;
        // The index must already lie within the series; every caller runs GrowOutputs first.
        out->Serie->Data.Items[index] = out->Value;
        ChartLineSeries* chart = out->Serie->ChartSeries;
        // Points before the data set's first chart index are stored but not drawn.
        if (!addChartPoints || !chart || index < firstChartIndex)
            continue;
        if (out->Value != MissingValue)
            chart->AddPoint(index, out->Value);
        else if (out->PrevValue != MissingValue)
            chart->AddNullPoint(index, out->PrevValue);
    }
}

void TSerieFunction::CalculateRange(int last, bool addChartPoints) {
    if (Outputs.Count == 0 || !Outputs.Items[0] || !Outputs.Items[0]->Serie)
        return;
    const int n = ComputedCount();
    // With 10 indices computed and last set to 12, indices 10 to 12 are computed; a last of 9 does
    // nothing.
    if (last < n)
        return;
    GrowOutputs(last + 1);
    for (int i = n; i <= last; ++i)
        StoreIndex(i, addChartPoints);
}

void TSerieFunction::RecalculateAll(bool refillChart) {
    const int last = ComputedCount() - 1;
    // Clearing first keeps the refill from duplicating points that are already on the chart.
    if (refillChart) {
        for (int k = 0; k < Outputs.Count; ++k) {
            TOutputParam* out = Outputs.Items[k];
            if (out && out->Serie && out->Serie->ChartSeries)
                out->Serie->ChartSeries->Clear();
        }
    }
    // An empty series means nothing has been computed, but the chart is still cleared.
    if (last < 0)
        return;
    GrowOutputs(last + 1);
    for (int i = 0; i <= last; ++i)
        StoreIndex(i, refillChart);
}

void TSerieFunction::CalculateLast() {
    const int last = ComputedCount() - 1;
    if (last < 0)
        return;
    GrowOutputs(last + 1);
    // Growing covers any output whose series is shorter than the first one.
    StoreIndex(last, false);
}

void TSerieFunction::AddInput(const char* name, int kind, double value) {
    Inputs.Append(new TInputParam(name, kind, value));
}

void TSerieFunction::AddOutput(const char* name, const char* id) {
    Outputs.Append(new TOutputParam(name, id));
}

TTimeSerie* TSerieFunction::Source(int input) const {
    if (input < 0 || input >= Inputs.Count || !Inputs.Items[input])
        return nullptr;
    return Inputs.Items[input]->SourceRef;
}

double TSerieFunction::SourceValue(int input, int index) const {
    const TTimeSerie* source = Source(input);
    return source ? source->ValueAt(index) : MissingValue;
}

double TSerieFunction::InputValue(int input) const {
    if (input < 0 || input >= Inputs.Count || !Inputs.Items[input])
        return MissingValue;
    return Inputs.Items[input]->Value;
}

int TSerieFunction::PeriodOf(int input) const {
    // A period read from a file may be anything; keep the cast defined.
    const double value = std::trunc(InputValue(input));
    if (std::isnan(value) || value < 1.0)
        return 1;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

double TSerieFunction::OutputAt(int output, int index) const {
    if (output < 0 || output >= Outputs.Count || !Outputs.Items[output])
        return MissingValue;
    const TTimeSerie* serie = Outputs.Items[output]->Serie;
    return serie ? serie->ValueAt(index) : MissingValue;
}

} // namespace kalvoris
