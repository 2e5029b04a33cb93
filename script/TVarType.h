#pragma once

#include "script/Variant.h"

#include <string>

namespace kalvoris {

// One global variable of the script: a name and its value.
class TVarType {
public:
    std::string Name;
    Variant Value;
};

} // namespace kalvoris
