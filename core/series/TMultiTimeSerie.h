#pragma once

#include "core/base/DynArrayRef.h"
#include "core/series/TTimeSerie.h"

#include <string>

namespace kalvoris {

class TTimeSeriesSet;

// A group of series: the spread bid or offer, a leg's pair, or an indicator's outputs.
class TMultiTimeSerie {
public:
    DynArrayRef<TTimeSerie> Series;
    std::string Name;
    TTimeSeriesSet* Owner = nullptr;
    // Leg groups are hidden: they are neither drawn nor counted by VisibleSerieIndex.
    bool Visible = true;

    explicit TMultiTimeSerie(TTimeSeriesSet* owner = nullptr) : Owner(owner) {}
    TMultiTimeSerie(const TMultiTimeSerie&) = delete;
    TMultiTimeSerie& operator=(const TMultiTimeSerie&) = delete;
};

} // namespace kalvoris
