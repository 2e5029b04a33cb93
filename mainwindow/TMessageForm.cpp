/*
 * Builds a non-modal, always-on-top alert dialog with a warning icon beside a read-only text log,
 * and feeds it lines through Alert. Each Alert retitles the window and appends one time-stamped
 * line, so repeated alerts pile up in the same log. It then scrolls to the end, beeps and shows
 * the window. Closing sets the flag read by Closed() and, through WA_DeleteOnClose, lets Qt free
 * the form.
 */
#include "mainwindow/TMessageForm.h"

#include "mainwindow/MessageLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace kalvoris {

TMessageForm::TMessageForm(QWidget* parent) : QDialog(parent) {
    setObjectName("MessageForm");
    setWindowTitle("Message");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    // Qt frees the form after it closes; Closed() reports the window in the gap between that close
    // and the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Wider than the classic design, so a time-stamped line reads on one line.
    resize(360, 186);

    Image = new QLabel(this);
    Image->setObjectName("Image");
    Image->setFixedSize(32, 32);
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));

    MessageBox = new QGroupBox(this);
    MessageBox->setObjectName("MessageBox");
    MessageMemo = new QPlainTextEdit(MessageBox);
    MessageMemo->setObjectName("MessageMemo");
    MessageMemo->setReadOnly(true);
    MessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* boxLayout = new QVBoxLayout(MessageBox);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    boxLayout->addWidget(MessageMemo);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Image, 0, Qt::AlignTop);
    layout->addWidget(MessageBox, 1);
}

void TMessageForm::Alert(const std::string& caption, const std::string& text) {
    setWindowTitle(QString::fromStdString(caption));
    MessageMemo->appendPlainText(QString::fromStdString(MessageLog::Stamped(text)));
    // Pins the view to the newest line: appendPlainText alone keeps the current position once the
    // user has scrolled up.
    MessageMemo->verticalScrollBar()->setValue(MessageMemo->verticalScrollBar()->maximum());
    QApplication::beep();
    show();
}

void TMessageForm::closeEvent(QCloseEvent* event) {
    // Closed at once: the next alert opens a new window even before this one is gone.
    closed_ = true;
    event->accept();
}

} // namespace kalvoris
