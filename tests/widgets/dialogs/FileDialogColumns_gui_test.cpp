#include "widgets/dialogs/FileDialogColumns.h"

#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QSettings>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// A folder listed in the dialog's detail view: whether every column but the name shows its
// longest entry whole.
struct Listing {
    bool loaded = false;
    bool whole = true;
    int width = 0;
};

Listing ListFolder(const std::string& folder, bool fitted) {
    // The dialog keeps its column widths in the user's Qt settings; each listing starts afresh.
    TempFolder settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.Path()));
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(folder), "All files (*)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    if (fitted)
        FitFileDialogColumns(dialog);
    dialog.show();
    Listing listing;
    auto* view = dialog.findChild<QTreeView*>();
    if (!view)
        return listing;
    listing.loaded = QTest::qWaitFor([&] {
        const QModelIndex root = view->rootIndex();
        if (!root.isValid() || view->model()->rowCount(root) != 3)
            return false;
        // Types and dates come from a thread of the model's own.
        for (int row = 0; row < 3; ++row)
            if (view->model()->index(row, 2, root).data().toString().isEmpty() ||
                view->model()->index(row, 3, root).data().toString().isEmpty())
                return false;
        return true;
    });
    // Every entry's text fits its column.
    const QModelIndex root = view->rootIndex();
    for (int column = 1; column < view->header()->count(); ++column)
        for (int row = 0; row < 3; ++row) {
            const QString text = view->model()->index(row, column, root).data().toString();
            if (view->fontMetrics().horizontalAdvance(text) > view->columnWidth(column))
                listing.whole = false;
        }
    listing.width = dialog.width();
    return listing;
}

} // namespace

TEST(FileDialogColumns, TypesAndDatesShowWholeAndTheDialogWidensForThem) {
    test::TestApplication();
    TempFolder folder;
    folder.Write("Kalvoris.ini", "[Common]\r\n");
    folder.Write("data.txt", "<DATE>\r\n");
    folder.Write("strategy.txt", "main() {\r\n}\r\n");

    const Listing plain = ListFolder(folder.Path(), false);
    const Listing fitted = ListFolder(folder.Path(), true);
    ASSERT_TRUE(plain.loaded);
    ASSERT_TRUE(fitted.loaded);
    // Qt's default widths cut them, which is what the fitting is for.
    EXPECT_FALSE(plain.whole);
    EXPECT_TRUE(fitted.whole);
    EXPECT_GT(fitted.width, plain.width);
}
