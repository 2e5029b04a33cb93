#pragma once

#include "core/base/DynArrayRef.h"
#include "script/TVarType.h"

#include <string>

namespace kalvoris {

// The project's global variables in order of addition. Filled and edited on the main thread
// while the script is stopped; names are compared exactly.
class TVariantList : public DynArrayRef<TVarType> {
public:
    // Index of the first variable of that name, or -1.
    int FindVariable(const std::string& name) const;
    // Its value, or Null when there is none.
    Variant GetVariable(const std::string& name) const;
    // Replaces the value of the first variable of that name, or appends one.
    void SetVariable(const std::string& name, const Variant& value);
    // Appends a variable without looking for the name; returns its index.
    int AddVariable(const std::string& name, const Variant& value);
    void Clear() { SetCount(0); }
};

// A global variable's value as its text reads, in the project file and in the variables window:
// a number with '.' or ',' as a real, exactly "null" as Null, anything else as text.
Variant GlobalValueOfText(const std::string& text);

} // namespace kalvoris
