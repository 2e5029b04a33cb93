/*
 * Restores the chart's indicators from a profile file and writes them back. Reading walks the
 * sections Function_0, Function_1 and so on until one is missing. Each section names a prototype
 * to clone; the clone's inputs are filled from the section, and its outputs get a new series
 * group, menu entries and chart lines. The clone is then appended to the function set and
 * calculated up to the last bid point. Series inputs are stored as indices into the visible
 * series. The reader appends each new output series to that list, so a later section's index can
 * point at an earlier function's output.
 */
#include "platform/text/Trim.h"
#include "project/files/ProfileFile.h"
#include "project/files/ProjectFile.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/ChartLineSeries.h"
#include "core/services/ChartMenu.h"
#include "core/services/MainWindowServices.h"
#include "core/services/SeriesChart.h"
#include "project/files/ColorText.h"
#include "project/files/ProjectObjects.h"

#include <cmath>
#include <memory>
#include <vector>

namespace kalvoris {

namespace {

// Sections are numbered from 0, and reading stops at the first number that has no section.
std::string Section(int n) {
    return "Function_" + std::to_string(n);
}

std::string InputKey(int k) {
    return "InputParam" + std::to_string(k);
}

// For example, OutputKey(2, "_Color") gives "OutputParam2_Color".
std::string OutputKey(int k, const char* what) {
    return "OutputParam" + std::to_string(k) + what;
}

// An integer input's value truncated toward zero; 0 for what no int can hold.
int Truncated(double value) {
    // The bounds keep truncation inside int range: -2147483648.9 truncates to -2147483648 and
    // 2147483647.9 to 2147483647, while NaN and infinities give 0.
    if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0)
        return 0;
    return static_cast<int>(value);
}

void ReadInputs(const ProfileFile& file, const std::string& section, TSerieFunction& function,
                const std::vector<TTimeSerie*>& known) {
    // Inputs with no key in the section keep the values the prototype gave them.
    for (int k = 0; k < function.Inputs.Count; ++k) {
        TInputParam* input = function.Inputs.Items[k];
        if (!input || !file.ValueExists(section, InputKey(k)))
            continue;
        // Input kinds not listed here are left as they are.
        switch (input->Kind) {
        case TInputParam::KindSerie: {
            // The default -1, and any index past the list, leave SourceRef unchanged.
            int index = ReadProfileInteger(file, section, InputKey(k), -1);
            if (index >= 0 && index < static_cast<int>(known.size()))
                input->SourceRef = known[index];
            break;
        }
        case TInputParam::KindReal:
            input->Value = ReadProfileReal(file, section, InputKey(k), input->Value);
            break;
        case TInputParam::KindInteger:
            // The current value, truncated, is the fallback handed to ReadProfileInteger.
            input->Value = ReadProfileInteger(file, section, InputKey(k), Truncated(input->Value));
            break;
        }
    }
}

// Item names carry the group's index: group 3 gives "EditFunction3MI" and "RemoveFunction3MI".
// Either menu may be absent and is then skipped.
void AddMenuItems(kalvoris::MainWindowServices& services, int group, const std::string& caption) {
    const std::string number = std::to_string(group);
    if (ChartMenu* edit = services.EditChartMenu()) {
        edit->AddItem("EditFunction" + number + "MI", caption);
        edit->SetEnabled(true);
    }
    if (ChartMenu* remove = services.RemoveChartMenu()) {
        remove->AddItem("RemoveFunction" + number + "MI", caption);
        remove->SetEnabled(true);
    }
}

void AddOutputs(const ProfileFile& file, const std::string& section, TSerieFunction& function,
                TMultiTimeSerie& group, std::vector<TTimeSerie*>& known, SeriesChart* chart) {
    for (int k = 0; k < function.Outputs.Count; ++k) {
        TOutputParam* output = function.Outputs.Items[k];
        if (!output)
            continue;
        // The series is pushed while the unique_ptr still holds it, so a throwing Push cannot leak
        // it; it is released only after the group has the pointer.
        auto serie = std::make_unique<TTimeSerie>();
        group.Series.Push(serie.get());
        TTimeSerie* added = serie.release();
        output->Serie = added;
        known.push_back(added);
        // The stored name falls back to the output's Id and is trimmed.
        added->Name =
            kalvoris::TrimmedText(file.ReadString(section, OutputKey(k, "_IdName"), output->Id));
        // Without a chart the series still exists and still joins the known list; only its line is
        // skipped.
        if (!chart)
            continue;
        ChartLineSeries* line = chart->AddLineSeries();
        if (!line)
            continue;
        added->ChartSeries = line;
        // An empty or unparsable colour leaves the line's own colour.
        std::uint32_t color = 0;
        std::string colorText = file.ReadString(section, OutputKey(k, "_Color"), "");
        if (!colorText.empty() && StringToColor(colorText, color))
            line->SetColor(color);
        // For example, function "MA" with output "Fast" gives the title "MA [Fast]".
        line->SetTitle(function.Name + " [" + added->Name + "]");
    }
}

} // namespace

// A name that matches no prototype skips its section, but the walk goes on to the next number.
void ReadProjectFunctions(const ProfileFile& file, const kalvoris::ProjectObjects& objects) {
    TTimeSeriesSet& set = objects.Series;
    // The file gives series inputs as indices into the visible series.
    std::vector<TTimeSerie*> known = set.VisibleSeries();
    const TTimeSerie* bid = set.BidSerie();
    // This is -1 when there is no bid series or it is empty, and that value goes to CalculateRange
    // as is.
    const int last = (bid ? bid->Count() : 0) - 1;
    for (int n = 0; file.SectionExists(Section(n)); ++n) {
        const std::string section = Section(n);
        std::string name = kalvoris::TrimmedText(file.ReadString(section, "Name", ""));
        // The clone is owned here until it is appended. It is null when no prototype has this
        // name.
        std::unique_ptr<TSerieFunction> function(FindSerieFunction(name, objects.Prototypes));
        if (!function)
            continue;
        // DataSet is set before the inputs are read and before the outputs are built.
        function->DataSet = &set;
        ReadInputs(file, section, *function, known);

        // This uses the same push-then-release order as the output series, so a throwing Push
        // frees the group.
        auto group = std::make_unique<TMultiTimeSerie>(&set);
        group->Name = function->Name;
        group->Visible = true;
        TMultiTimeSerie* outputs = group.get();
        set.Groups.Push(group.get());
        group.release();
        function->OutputGroup = outputs;
        // The menu items take the group's index in the set, which exists only after the push
        // above.
        AddMenuItems(objects.Services, set.IndexOfGroup(outputs), outputs->Name);
        AddOutputs(file, section, *function, *outputs, known, objects.Services.Chart());

        // The function is released only after Append succeeds, and it is calculated only once it
        // is in the set.
        TSerieFunction* added = function.get();
        objects.Functions.Append(added);
        function.release();
        added->CalculateRange(last, true);
    }
}

// Each non-null function is written to the section numbered by its position in the set.
void WriteProjectFunctions(ProfileFile& file, const kalvoris::ProjectObjects& objects) {
    const TSerieFunctionSet& functions = objects.Functions;
    for (int i = 0; i < functions.Count; ++i) {
        const TSerieFunction* function = functions.Items[i];
        if (!function)
            continue;
        const std::string section = Section(i);
        file.WriteString(section, "Name", function->Name);
        for (int k = 0; k < function->Inputs.Count; ++k) {
            const TInputParam* input = function->Inputs.Items[k];
            if (!input)
                continue;
            switch (input->Kind) {
            case TInputParam::KindSerie:
                // A series input is written as its index among the visible series, which is what
                // the reader looks up.
                WriteProfileInteger(file, section, InputKey(k),
                                    objects.Series.VisibleSerieIndex(input->SourceRef));
                break;
            case TInputParam::KindReal:
                WriteProfileReal(file, section, InputKey(k), input->Value);
                break;
            // Integer inputs, and any other kind, are written as truncated integers.
            default:
                WriteProfileInteger(file, section, InputKey(k), Truncated(input->Value));
                break;
            }
        }
        for (int k = 0; k < function->Outputs.Count; ++k) {
            const TOutputParam* output = function->Outputs.Items[k];
            // Outputs without a series are skipped. A colour is written only when the series has a
            // chart line.
            if (!output || !output->Serie)
                continue;
            file.WriteString(section, OutputKey(k, "_IdName"), output->Serie->Name);
            if (output->Serie->ChartSeries)
                file.WriteString(section, OutputKey(k, "_Color"),
                                 ColorToString(output->Serie->ChartSeries->Color()));
        }
    }
}

} // namespace kalvoris
