#pragma once

#include <string>

namespace kalvoris {

// A submenu of the chart menu that holds one item per indicator in use.
class ChartMenu {
public:
    virtual ~ChartMenu() = default;

    virtual int ItemCount() const = 0;
    // Appends an item; choosing it edits or removes the indicator whose output group the name
    // carries ("EditFunction" or "RemoveFunction", the group's index, "MI").
    virtual void AddItem(const std::string& name, const std::string& caption) = 0;
    // Removes the item at index and deletes it.
    virtual void DeleteItem(int index) = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

} // namespace kalvoris
