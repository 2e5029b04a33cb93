#pragma once

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "project/files/ProjectObjects.h"
#include "project/localization/MainFormTexts.h"
#include "script/TVariantList.h"

namespace kalvoris {

namespace test {

// The program-wide objects a project works on, each test its own, with recording services.
struct ProjectObjectsKit {
    TradingStructure Structure;
    ProjectSettings Settings;
    TTimeSeriesSet Series;
    TSerieFunctionSet Prototypes;
    TSerieFunctionSet Functions; // after Series: its indicators write into Series' groups
    TVariantList GlobalVariables;
    MainFormTexts Texts;
    PlainMainWindowServices Services;
    ProjectObjects Objects{Structure,  Settings,        Series, Functions,
                           Prototypes, GlobalVariables, Texts,  Services};

    ProjectObjectsKit() { Texts.UseBuiltIn(); }
    ~ProjectObjectsKit() {
        if (Functions.Count > 0)
            Functions.DeleteRange(0, Functions.Count - 1);
    }
};

} // namespace test

} // namespace kalvoris
