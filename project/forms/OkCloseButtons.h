#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace kalvoris {

// The right-aligned "Ok" (default, accepts) and "Close" (rejects) buttons of a dialog; the row
// is for the caller's layout.
inline QHBoxLayout* MakeOkCloseButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& close) {
    ok = new QPushButton("Ok", dialog);
    ok->setObjectName("OkB");
    ok->setDefault(true);
    close = new QPushButton("Close", dialog);
    close->setObjectName("CloseB");
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(close);
    return row;
}

} // namespace kalvoris
