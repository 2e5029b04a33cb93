/*
 * Backs the ChartMenu interface with a QMenu. Items are QActions named and captioned by the
 * caller, and they are removed by position. Each choice reports the item's current index to the
 * stored handler.
 */
#include "mainwindow/chart/ChartMenuFacet.h"

#include <QAction>
#include <QMenu>

namespace kalvoris {

int ChartMenuFacet::ItemCount() const {
    return static_cast<int>(menu_->actions().size());
}

void ChartMenuFacet::AddItem(const std::string& name, const std::string& caption) {
    QAction* action = menu_->addAction(QString::fromStdString(caption));
    action->setObjectName(QString::fromStdString(name));
    // Copies of the menu pointer and the handler are captured, so the connection never reaches
    // back into this facet, and it ends when the menu, its context object, is destroyed.
    QMenu* menu = menu_;
    auto chosen = chosen_;
    // The index is taken when chosen: items before it may have gone since.
    QObject::connect(action, &QAction::triggered, menu, [menu, action, chosen] {
        const int index = static_cast<int>(menu->actions().indexOf(action));
        if (index >= 0 && chosen)
            chosen(index);
    });
}

void ChartMenuFacet::DeleteItem(int index) {
    const QList<QAction*> actions = menu_->actions();
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= actions.size())
        return;
    QAction* action = actions[index];
    menu_->removeAction(action);
    // Deleting the action also drops its triggered connection.
    delete action;
}

void ChartMenuFacet::SetEnabled(bool enabled) {
    menu_->setEnabled(enabled);
}

} // namespace kalvoris
