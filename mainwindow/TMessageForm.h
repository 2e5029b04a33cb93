#pragma once

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace kalvoris {

// The alert window of the scripts: on top, centred, one at a time (its owner keeps it). Each
// alert adds a time-stamped line; closing the window frees it and the next alert opens an empty
// one.
class TMessageForm : public QDialog {
    Q_OBJECT

public:
    explicit TMessageForm(QWidget* parent);

    // Adds the alert's line under the caption and shows the window, with a beep.
    void Alert(const std::string& caption, const std::string& text);
    // True once the window was closed, while it waits to be freed.
    bool Closed() const { return closed_; }

    QLabel* Image = nullptr;
    QGroupBox* MessageBox = nullptr;
    QPlainTextEdit* MessageMemo = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closed_ = false;
};

} // namespace kalvoris
