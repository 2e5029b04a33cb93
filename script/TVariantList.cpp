#include "script/TVariantList.h"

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
    variable.release();
    return Count - 1;
}

} // namespace kalvoris
