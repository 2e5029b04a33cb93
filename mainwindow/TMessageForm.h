#pragma once

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace kalvoris {

// The alert window of the scripts: on top, centred, one at a time. Each alert adds a
// time-stamped line; closing the window frees it and the next alert opens an empty one.
class TMessageForm : public QDialog {
    Q_OBJECT

public:
    // The open alert window, else null.
    static TMessageForm* Current();
    // Shows the alert in the open window, or a new one, with a beep.
    static TMessageForm* ShowAlert(const std::string& caption, const std::string& text,
                                   QWidget* parent = nullptr);
    // 1 while the window exists, else 0.
    static int MessageFormCount();

    QLabel* Image = nullptr;
    QGroupBox* MessageBox = nullptr;
    QPlainTextEdit* MessageMemo = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit TMessageForm(QWidget* parent);
    ~TMessageForm() override;
};

} // namespace kalvoris
