#pragma once

// A submenu of the chart menu that holds one item per indicator in use.
class ChartMenu {
public:
    virtual ~ChartMenu() = default;

    virtual int ItemCount() const = 0;
    // Removes the item at index and deletes it.
    virtual void DeleteItem(int index) = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

// The indicator parameter and remove submenus; bound by the main window, null without one.
extern ChartMenu* EditChartMI;
extern ChartMenu* RemoveChartMI;
