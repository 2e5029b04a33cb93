#pragma once

#include "core/base/NumberText.h"

#include <string>
#include <utility>

namespace kalvoris {

class TTimeSerie;

// One output of an indicator and the series that receives its values.
class TOutputParam {
public:
    std::string Name;
    std::string Id; // stored in the project file
    double Value = MissingValue;
    // The last value that was not missing; places the gap when the value goes missing.
    double PrevValue = MissingValue;
    // Not owned: it belongs to the indicator's output group.
    TTimeSerie* Serie = nullptr;

    TOutputParam() = default;
    TOutputParam(std::string name, std::string id) : Name(std::move(name)), Id(std::move(id)) {}

    // A copy for a cloned indicator: everything but the last valid value.
    void CopyFrom(const TOutputParam& other) {
        Name = other.Name;
        Id = other.Id;
        Value = other.Value;
        Serie = other.Serie;
        PrevValue = MissingValue;
    }
};

} // namespace kalvoris
