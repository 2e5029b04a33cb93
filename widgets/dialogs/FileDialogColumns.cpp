#include "widgets/dialogs/FileDialogColumns.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace kalvoris {

namespace {

void FitColumns(QFileDialog& dialog, QTreeView& view) {
    int grown = 0;
    for (int column = 1; column < view.header()->count(); ++column) {
        const int before = view.columnWidth(column);
        view.resizeColumnToContents(column);
        const int after = std::max(before, view.columnWidth(column));
        view.setColumnWidth(column, after);
        grown += after - before;
    }
    // The name column keeps its room.
    if (grown > 0)
        dialog.resize(dialog.width() + grown, dialog.height());
}

} // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>();
    if (!view)
        return;
    // Entries come first and their types and dates after, from the model's own thread.
    auto fit = [&dialog, view] { FitColumns(dialog, *view); };
    QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, view, fit);
    QObject::connect(view->model(), &QAbstractItemModel::dataChanged, view, fit);
}

} // namespace kalvoris
