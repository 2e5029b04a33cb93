#pragma once

class QFileDialog;

namespace kalvoris {

// Qt's own file dialog gives its size, type and date columns fixed widths that cut long
// dates and type names; this widens them to their contents once a folder is read, and the
// dialog with them.
void FitFileDialogColumns(QFileDialog& dialog);

} // namespace kalvoris
