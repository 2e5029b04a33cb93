/*
 * Builds a small non-modal tool window that stays on top and holds one progress bar. The bar runs
 * from 1 to 100, starts at 1 and shows no text. The dialog is disabled, so it takes no input, and
 * Qt deletes it when it closes.
 */
#include "mainwindow/TProgressForm.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace kalvoris {

TProgressForm::TProgressForm(QWidget* owner) : QDialog(owner) {
    setObjectName("ProgressForm");
    setWindowTitle(QString::fromUtf8("Идут вычисления ..."));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(177, 47);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(1, 100);
    ProgressBar->setValue(1);
    ProgressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar);
    setEnabled(false);
}

} // namespace kalvoris
