#pragma once

#include "engine/CommandWindow.h"

#include <QString>

#include <string>

class QWidget;

namespace kalvoris {

// A filter as the commands give it ("Text files (*.txt)|*.txt", pairs of a description and a
// pattern joined by '|') in Qt's form ("Text files (*.txt)", one per line).
QString QtFileFilter(const std::string& filter);

// The modal open or save dialog of the request: the chosen file's full path, the default extension
// added to a name given without one; empty when cancelled. A save dialog asks before it replaces a
// file.
std::string ShowFileDialog(QWidget* parent, bool save, const FileDialogRequest& request);

// Opens the file with the desktop's program for its kind (the user guide in the browser).
bool OpenWithDesktop(const std::string& path);

} // namespace kalvoris
