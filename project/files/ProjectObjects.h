#pragma once

#include "core/series/SeriesSetCommands.h"

namespace kalvoris {

class MainFormTexts;
class ProjectHost;
class TSerieFunctionSet;
class TTimeSeriesSet;
class TVariantList;
class TradingStructure;

class MainWindowServices;
struct ProjectSettings;

// The program-wide objects that opening, reading and saving a project work on. The engine owns
// them; the project's files reach them only through this.
struct ProjectObjects {
    TradingStructure& Structure;
    ProjectSettings& Settings;
    TTimeSeriesSet& Series;
    TSerieFunctionSet& Functions;        // the indicators on the chart
    const TSerieFunctionSet& Prototypes; // one of each indicator, cloned when a project names it
    TVariantList& GlobalVariables;
    const MainFormTexts& Texts;
    MainWindowServices& Services;

    SeriesContext Chart() const { return {Series, Functions, Settings, Services}; }
    // The main window's project host; throws std::logic_error when the services have none.
    ProjectHost& Host() const;
};

} // namespace kalvoris
