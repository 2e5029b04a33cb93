/*
 * Keeps the message log, the alert window and the progress window. The MessageLog holds the lines
 * and the LogMemo shows them, and every change is made to both so they stay in step. When a new
 * line pushes the oldest lines out of the log, the same number of lines is cut from the top of the
 * memo. The alert and progress windows are made on first use and kept through QPointer, which goes
 * null once Qt deletes them.
 */
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"
#include "mainwindow/TMainForm.h"
#include "mainwindow/TMessageForm.h"
#include "mainwindow/TProgressForm.h"
#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace kalvoris {

namespace {

// Returning false lets the show event go on to the memo as usual.
class ScrollToEndWhenShown : public QObject {
public:
    // Parented to the memo, so it is deleted together with it.
    explicit ScrollToEndWhenShown(QPlainTextEdit* memo) : QObject(memo), memo_(memo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == memo_ && event->type() == QEvent::Show) {
            ScrollToEnd(memo_);
            // Once more after the layout has given the memo its size and its scroll range.
            QMetaObject::invokeMethod(
                memo_, [memo = memo_] { ScrollToEnd(memo); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void ScrollToEnd(QPlainTextEdit* memo) {
        // The newest line from its start: its date stays in sight however long the line is.
        QTextCursor cursor(memo->document()->lastBlock());
        memo->setTextCursor(cursor);
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        memo->horizontalScrollBar()->setValue(0);
    }

    QPlainTextEdit* memo_;
};

} // namespace

void TMainForm::KeepLogAtEndWhenShown() {
    LogMemo->installEventFilter(new ScrollToEndWhenShown(LogMemo));
}

// Add returns how many of the oldest lines the log dropped to stay within its limit.
void TMainForm::AddLogLine(const std::string& text) {
    const std::string line = MessageLog::Stamped(text);
    const int dropped = log_.Add(line);
    LogMemo->appendPlainText(QString::fromStdString(line));
    if (dropped > 0) {
        QTextCursor cursor(LogMemo->document());
        cursor.movePosition(QTextCursor::Start);
        // With dropped = 2, the cursor moves from the start across two block boundaries, so the
        // first two lines and their line breaks are selected and removed.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, dropped);
        cursor.removeSelectedText();
    }
    ScrollLogToEnd();
    // With an empty logProject_, no project's log file is named.
    log_.SaveBeside(logProject_);
}

void TMainForm::ScrollLogToEnd() {
    // Only the vertical bar moves here; the cursor and the horizontal bar are left as they are.
    LogMemo->verticalScrollBar()->setValue(LogMemo->verticalScrollBar()->maximum());
}

std::vector<std::string> TMainForm::LogLines() const {
    return {log_.Lines().begin(), log_.Lines().end()};
}

void TMainForm::SetLogLines(const std::vector<std::string>& lines) {
    log_.Assign(lines);
    QStringList shown;
    // The text comes from log_ after Assign, not from the lines passed in, because Assign may trim
    // them.
    for (const std::string& line : log_.Lines())
        shown << QString::fromStdString(line);
    LogMemo->setPlainText(shown.join('\n'));
    ScrollLogToEnd();
}

void TMainForm::ShowAlert(const std::string& caption, const std::string& text) {
    // An open alert window is reused; a closed or deleted one is replaced by a new window.
    if (MessageForm() == nullptr)
        messageForm_ = new TMessageForm(this);
    messageForm_->Alert(caption, text);
}

TMessageForm* TMainForm::MessageForm() const {
    // A closed window is on its way out: the next alert opens a new one.
    return messageForm_ && !messageForm_->Closed() ? messageForm_.data() : nullptr;
}

void TMainForm::ShowProgress(int minimum, int maximum) {
    // The language is applied only when the window is created; later calls just reset the range.
    if (!progress_) {
        progress_ = new TProgressForm(this);
        TLocalizator& localizator = engine_->Localizator();
        localizator.OpenLanguageFile();
        QtLocalizable form(progress_);
        localizator.LocalizeForm(form, true);
        localizator.CloseLanguageFile();
    }
    progress_->ProgressBar->setRange(minimum, maximum);
    // Each show starts again at the minimum, and StepProgress adds one from there.
    progress_->ProgressBar->setValue(minimum);
    progress_->show();
}

void TMainForm::StepProgress() {
    if (progress_)
        progress_->ProgressBar->setValue(progress_->ProgressBar->value() + 1);
}

void TMainForm::CloseProgress() {
    if (progress_)
        progress_->close();
}

void TMainForm::SetProgressText(const std::string& text) {
    if (progress_)
        progress_->setWindowTitle(QString::fromStdString(text));
}

TProgressForm* TMainForm::ProgressForm() const {
    return progress_;
}

} // namespace kalvoris
