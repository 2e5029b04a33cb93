#pragma once

#include "core/services/ChartMenu.h"

#include <functional>

class QMenu;

namespace kalvoris {

// A submenu with one item per indicator in use, bound to a QMenu. Choosing an item calls the
// handler with the item's index in the submenu.
class ChartMenuFacet : public ChartMenu {
public:
    ChartMenuFacet(QMenu* menu, std::function<void(int index)> chosen)
        : menu_(menu), chosen_(std::move(chosen)) {}

    int ItemCount() const override;
    void AddItem(const std::string& name, const std::string& caption) override;
    void DeleteItem(int index) override;
    void SetEnabled(bool enabled) override;

private:
    QMenu* menu_;
    std::function<void(int index)> chosen_;
};

} // namespace kalvoris
