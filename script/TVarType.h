#pragma once

#include "script/Variant.h"

#include <string>

// One global variable of the script: a name and its value.
class TVarType {
public:
    std::string Name;
    Variant Value;
};
