/*
 * Turns an indicator's parameters into plain rows a dialog can show, then writes the rows back.
 * Build reads the indicator and the set's visible series into Inputs, Outputs and a private
 * snapshot, known_. Apply maps each row back to its parameter by position and uses known_ to turn
 * a chosen list index into a series pointer. Both calls must therefore run on the same table,
 * against the series list Build saw. On its first run Apply also creates the indicator's output
 * group, its series and their chart lines, all under the given lock.
 */
#include "script/windows/FunctionParamsTable.h"

#include "core/base/NumberText.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunction.h"
#include "core/services/ChartLineSeries.h"
#include "core/services/ChartMenu.h"
#include "core/services/MainWindowServices.h"
#include "core/services/SeriesChart.h"
#include "platform/thread/CriticalSection.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>

namespace kalvoris {

// Texts[i] holds the key and the built-in text of Current[i], in enum order.
const std::array<FunctionParamsTable::TextEntry, FunctionParamsTable::TextCount>
    FunctionParamsTable::Texts = {{
        {"RS_Input_Params", "Входные параметры"},
        {"RS_Output_Params", "Выходные параметры"},
        {"RS_Output_Param_ID", "Идентификатор:"},
        {"RS_Output_Param_Color", "Цвет линии:"},
    }};

FunctionParamsTable::FunctionParamsTable() {
    for (int i = 0; i < TextCount; ++i)
        Current[i] = Texts[i].BuiltIn;
}

// Truncates toward zero and clamps to the int range: 3.9 gives 3, -3.9 gives -3, 1e10 gives
// 2147483647, and NaN or infinity gives 0.
int FunctionParamsTable::IntegerOf(double value) {
    if (!std::isfinite(value))
        return 0;
    const double truncated = std::trunc(value);
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
    // int.
    if (truncated <= -2147483648.0)
        return -2147483647 - 1;
    if (truncated >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(truncated);
}

void FunctionParamsTable::Build(const TSerieFunction& indicator, const TTimeSeriesSet& set) {
    Caption = indicator.Name;
    // Apply later indexes this snapshot with each series input's Selected, so the order taken here
    // fixes what each list index means.
    known_ = set.VisibleSeries();
    Inputs.clear();
    Outputs.clear();
    for (int k = 0; k < indicator.Inputs.Count; ++k) {
        const TInputParam* param = indicator.Inputs.Items[k];
        Input input;
        // One key per position: for example, input 0 of an indicator named "MA" gets
        // "RS_MA_input_0".
        input.LabelKey = "RS_" + indicator.Name + "_input_" + std::to_string(k);
        if (param) {
            input.Kind = param->Kind;
            input.Label = param->Name;
        }
        switch (input.Kind) {
        case TInputParam::KindSerie:
            for (const TTimeSerie* serie : known_)
                input.Items.push_back(serie->Name);
            // An input already bound to a source is shown selected and locked, with Selected -1
            // when that source is not among the visible series. An unbound input keeps Selected 0
            // and stays editable.
            if (param && param->SourceRef) {
                const auto at = std::find(known_.begin(), known_.end(), param->SourceRef);
                input.Selected = at == known_.end() ? -1 : static_cast<int>(at - known_.begin());
                input.Enabled = false;
            }
            break;
        case TInputParam::KindReal:
            input.Text = FloatToStrDot(param ? param->Value : 0);
            break;
        default:
            input.Integer = IntegerOf(param ? param->Value : 0);
            break;
        }
        Inputs.push_back(std::move(input));
    }
    for (int k = 0; k < indicator.Outputs.Count; ++k) {
        const TOutputParam* param = indicator.Outputs.Items[k];
        Output output;
        output.LabelKey = "RS_" + indicator.Name + "_output_" + std::to_string(k);
        output.Color = DefaultColor;
        if (param) {
            output.Label = param->Name;
            // The output's Id is shown until a series exists. After that the series' name takes
            // its place, and the colour of its chart line replaces DefaultColor.
            output.IdName = param->Id;
            if (param->Serie) {
                output.IdName = param->Serie->Name;
                if (param->Serie->ChartSeries)
                    output.Color = param->Serie->ChartSeries->Color();
            }
        }
        Outputs.push_back(std::move(output));
    }
}

// Either '.' or ',' is accepted as the separator; only success matters, and the parsed number is
// discarded.
bool FunctionParamsTable::RealTextAccepted(const std::string& text) {
    double value = 0;
    return TryStrToFloatAnySep(text, value);
}

std::string FunctionParamsTable::RealTextOnExit(const std::string& text) {
    // A box left empty becomes "0".
    return text.empty() ? "0" : text;
}

void FunctionParamsTable::Apply(TSerieFunction& indicator, TTimeSeriesSet& set,
                                CriticalSection& seriesLock, MainWindowServices& services) const {
    // A single lock covers every write, so no other holder of seriesLock sees the indicator with
    // only some of its values written.
    std::lock_guard lock(seriesLock);
    // Rows and parameters are paired by position, and any surplus on either side is skipped.
    for (int k = 0; k < indicator.Inputs.Count && k < static_cast<int>(Inputs.size()); ++k) {
        TInputParam* param = indicator.Inputs.Items[k];
        const Input& input = Inputs[k];
        if (!param)
            continue;
        switch (param->Kind) {
        case TInputParam::KindSerie:
            // The source changes only for an editable input whose index falls inside the snapshot
            // Build took.
            if (input.Enabled && input.Selected >= 0 &&
                input.Selected < static_cast<int>(known_.size()))
                param->SourceRef = known_[input.Selected];
            break;
        case TInputParam::KindReal: {
            double value = 0;
            // Text that does not parse leaves the previous value in place.
            if (TryStrToFloatAnySep(input.Text, value))
                param->Value = value;
            break;
        }
        default:
            param->Value = input.Integer;
            break;
        }
    }

    if (!indicator.OutputGroup) {
        auto group = std::make_unique<TMultiTimeSerie>(&set);
        group->Name = indicator.Name;
        TMultiTimeSerie* added = group.get();
        // The unique_ptr still owns the group while Push runs, so a throwing Push frees it;
        // release then hands the group to the set's list.
        set.Groups.Push(added);
        group.release();
        indicator.OutputGroup = added;
        // Menu item names carry the group's index in the set: index 2 gives "EditFunction2MI" and
        // "RemoveFunction2MI".
        const std::string number = std::to_string(set.IndexOfGroup(added));
        if (ChartMenu* edit = services.EditChartMenu()) {
            edit->AddItem("EditFunction" + number + "MI", added->Name);
            edit->SetEnabled(true);
        }
        if (ChartMenu* remove = services.RemoveChartMenu()) {
            remove->AddItem("RemoveFunction" + number + "MI", added->Name);
            remove->SetEnabled(true);
        }
    }

    for (int k = 0; k < indicator.Outputs.Count && k < static_cast<int>(Outputs.size()); ++k) {
        TOutputParam* param = indicator.Outputs.Items[k];
        if (!param)
            continue;
        // A missing output series is created inside the indicator's group, and a chart line is
        // added only when a chart is available.
        if (!param->Serie) {
            auto serie = std::make_unique<TTimeSerie>();
            indicator.OutputGroup->Series.Push(serie.get());
            param->Serie = serie.release();
            if (SeriesChart* chart = services.Chart())
                param->Serie->ChartSeries = chart->AddLineSeries();
        }
        param->Serie->Name = Outputs[k].IdName;
        if (ChartLineSeries* line = param->Serie->ChartSeries) {
            // NoColor keeps the line's current colour. An indicator "MA" with an output named "Up"
            // is titled "MA [Up]".
            if (Outputs[k].Color != NoColor)
                line->SetColor(Outputs[k].Color);
            line->SetTitle(indicator.Name + " [" + param->Serie->Name + "]");
        }
    }
}

} // namespace kalvoris
