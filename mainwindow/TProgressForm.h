#pragma once

#include <QDialog>

class QProgressBar;

namespace kalvoris {

// The small progress window of long computations: on top, centred on its owner, takes no
// input. Its user steps ProgressBar and closes it; it frees itself.
class TProgressForm : public QDialog {
    Q_OBJECT

public:
    explicit TProgressForm(QWidget* owner);

    QProgressBar* ProgressBar = nullptr;
};

} // namespace kalvoris
