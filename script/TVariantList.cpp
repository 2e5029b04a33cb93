/*
 * Keeps named script values in the list, found by linear search. GetVariable and SetVariable both
 * go through FindVariable, so with a repeated name only the first entry is read or replaced, and
 * SetVariable falls back to AddVariable. GlobalValueOfText turns a saved text into a value.
 */
#include "script/TVariantList.h"

#include "core/base/NumberText.h"

#include <memory>

namespace kalvoris {

int TVariantList::FindVariable(const std::string& name) const {
    for (int i = 0; i < Count; ++i)
        if (Items[i] && Items[i]->Name == name)
            return i;
    return -1;
}

Variant TVariantList::GetVariable(const std::string& name) const {
    int index = FindVariable(name);
    return index < 0 ? Variant::null() : Items[index]->Value;
}

void TVariantList::SetVariable(const std::string& name, const Variant& value) {
    int index = FindVariable(name);
    if (index < 0) {
        AddVariable(name, value);
        return;
    }
    Items[index]->Value = value;
}

int TVariantList::AddVariable(const std::string& name, const Variant& value) {
    auto variable = std::make_unique<TVarType>();
    variable->Name = name;
    variable->Value = value;
    Push(variable.get());
    // Released only after Push returns, so an exception from Push still frees the new entry.
    variable.release();
    return Count - 1;
}

Variant GlobalValueOfText(const std::string& text) {
    double real = 0;
    if (TryStrToFloatAnySep(text, real))
        return Variant::fromReal(real);
    if (text == "null")
        return Variant::null();
    return Variant::fromText(text);
}

} // namespace kalvoris
