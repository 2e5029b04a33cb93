#include "core/structure/ProjectSettings.h"
#include "mainwindow/TMainForm.h"
#include "mainwindow/TMessageForm.h"
#include "mainwindow/TProgressForm.h"
#include "project/forms/QtLocalizable.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace kalvoris {

namespace {

QPointer<TProgressForm> progress;

} // namespace

void TMainForm::AddLogLine(const std::string& text) {
    const std::string line = MessageLog::Stamped(text);
    const int dropped = log_.Add(line);
    LogMemo->appendPlainText(QString::fromStdString(line));
    if (dropped > 0) {
        QTextCursor cursor(LogMemo->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, dropped);
        cursor.removeSelectedText();
    }
    ScrollLogToEnd();
    log_.SaveBeside(engine_->Settings().ProjectFileName);
}

void TMainForm::ScrollLogToEnd() {
    LogMemo->verticalScrollBar()->setValue(LogMemo->verticalScrollBar()->maximum());
}

void TMainForm::LoadLog() {
    if (log_.LoadBeside(engine_->Settings().ProjectFileName)) {
        QStringList lines;
        for (const std::string& line : log_.Lines())
            lines << QString::fromStdString(line);
        LogMemo->setPlainText(lines.join('\n'));
    }
    ScrollLogToEnd();
}

void TMainForm::SaveLog() const {
    log_.SaveBeside(engine_->Settings().ProjectFileName);
}

void TMainForm::ShowAlert(const std::string& caption, const std::string& text) {
    TMessageForm::ShowAlert(caption, text, this);
}

TMessageForm* TMainForm::MessageForm() const {
    return TMessageForm::Current();
}

void TMainForm::ShowProgress(int minimum, int maximum) {
    if (!progress) {
        progress = new TProgressForm(this);
        TLocalizator& localizator = engine_->Localizator();
        localizator.OpenLanguageFile();
        QtLocalizable form(progress);
        localizator.LocalizeForm(form, true);
        localizator.CloseLanguageFile();
    }
    progress->ProgressBar->setRange(minimum, maximum);
    progress->ProgressBar->setValue(minimum);
    progress->show();
}

void TMainForm::StepProgress() {
    if (progress)
        progress->ProgressBar->setValue(progress->ProgressBar->value() + 1);
}

void TMainForm::CloseProgress() {
    if (progress)
        progress->close();
}

void TMainForm::SetProgressText(const std::string& text) {
    if (progress)
        progress->setWindowTitle(QString::fromStdString(text));
}

TProgressForm* TMainForm::ProgressForm() const {
    return progress;
}

} // namespace kalvoris
