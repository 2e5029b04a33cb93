#pragma once

#include "core/base/NumberText.h"

#include <string>
#include <utility>

namespace kalvoris {

class TTimeSerie;

// One input of an indicator: a source series or a number.
class TInputParam {
public:
    enum { KindSerie = 0, KindReal = 1, KindInteger = 2 };

    std::string Name;
    int Kind = KindInteger;
    // The number of a real or integer input; an integer is truncated toward zero when used.
    double Value = MissingValue;
    // The source series of a series input; not owned.
    TTimeSerie* SourceRef = nullptr;

    TInputParam() = default;
    TInputParam(std::string name, int kind, double value)
        : Name(std::move(name)), Kind(kind), Value(value) {}
};

} // namespace kalvoris
