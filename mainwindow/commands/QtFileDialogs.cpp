/*
 * Turns the commands' pipe-separated filters into Qt's form and runs a modal QFileDialog set up
 * from a FileDialogRequest. It also hands files to the desktop to open.
 */
#include "mainwindow/commands/QtFileDialogs.h"

#include "widgets/dialogs/FileDialogColumns.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace kalvoris {

// Keeps the even-indexed parts (the descriptions) and drops the patterns; e.g. "Text
// (*.txt)|*.txt|All (*.*)|*.*" gives "Text (*.txt);;All (*.*)". A trailing odd part is dropped,
// and a string with no complete pair is used whole.
QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i];
    if (filters.isEmpty())
        filters << QString::fromStdString(filter);
    return filters.join(";;");
}

std::string ShowFileDialog(QWidget* parent, bool save, const FileDialogRequest& request) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFileFilter(request.Filter));
    dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExtension));
    // A given file name wins over InitialFolder: its folder opens with its name preselected.
    if (!request.FileName.empty()) {
        const QFileInfo file(QString::fromStdString(request.FileName));
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
    } else if (!request.InitialFolder.empty()) {
        dialog.setDirectory(QString::fromStdString(request.InitialFolder));
    }
    FitFileDialogColumns(dialog);
    // A cancelled dialog or an empty selection gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QFileInfo(dialog.selectedFiles().front()).absoluteFilePath().toStdString();
}

bool OpenWithDesktop(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace kalvoris
