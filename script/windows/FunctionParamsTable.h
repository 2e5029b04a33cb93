#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kalvoris {

class CriticalSection;
class MainWindowServices;
class TSerieFunction;
class TTimeSerie;
class TTimeSeriesSet;

// The indicator parameter dialog without the window: what each input and output frame shows
// when the dialog opens, how a real input's text is checked, and what OK writes into the
// indicator, the series set, the chart and the chart menus.
class FunctionParamsTable {
public:
    enum Text { InputParams, OutputParams, OutputParamId, OutputParamColor, TextCount };
    struct TextEntry {
        const char* Key;
        const char* BuiltIn;
    };
    static const std::array<TextEntry, TextCount> Texts;
    std::array<std::string, TextCount> Current;

    // The colour box's own default (black, 00BBGGRR) for an output that has no line yet.
    static constexpr std::uint32_t DefaultColor = 0x000000u;
    static constexpr std::uint32_t NoColor = 0xFFFFFFFFu;

    struct Input {
        int Kind = 0;         // TInputParam kinds: 0 series, 1 real, 2 integer
        std::string LabelKey; // "RS_" + indicator name + "_input_" + k
        std::string Label;    // the input's name until the language file gives another
        // Series input: the known series' names, the selected one and whether it may change.
        std::vector<std::string> Items;
        int Selected = 0;
        bool Enabled = true;
        std::string Text; // real input
        int Integer = 0;  // integer input
    };
    struct Output {
        std::string LabelKey;
        std::string Label;
        std::string IdName;
        std::uint32_t Color = NoColor;
    };

    std::string Caption;
    std::vector<Input> Inputs;
    std::vector<Output> Outputs;

    FunctionParamsTable();

    // Fills the frames from the indicator; set is its data set. Read under SeriesLock.
    void Build(const TSerieFunction& indicator, const TTimeSeriesSet& set);

    static bool RealTextAccepted(const std::string& text);
    static std::string RealTextOnExit(const std::string& text);
    // Truncated toward zero, within the int range.
    static int IntegerOf(double value);

    // Writes the frames' values into the indicator under seriesLock; the first time, creates its
    // output group in set with the two menu items, its series and their chart lines.
    void Apply(TSerieFunction& indicator, TTimeSeriesSet& set, CriticalSection& seriesLock,
               MainWindowServices& services) const;

private:
    std::vector<TTimeSerie*> known_;
};

} // namespace kalvoris
