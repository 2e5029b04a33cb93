/*
 * Implements the main window's services by forwarding each one to TMainForm through OnWindow. On
 * the window's thread the call runs at once; from any other thread it is posted to the dispatcher
 * and runs later on the window's thread. The posted lambdas capture this and copies of their
 * arguments, so the services object and the form must outlive every call still queued. The Answer
 * and Message hooks can take over questions and message boxes. Once a close signal has arrived,
 * messages go to standard error and questions read as No; otherwise Qt message boxes are shown.
 */
#include "mainwindow/QtMainWindowServices.h"

#include "engine/TerminalConnections.h"
#include "mainwindow/CloseOnSignal.h"
#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/TMainForm.h"
#include "mainwindow/commands/MainCommands.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace kalvoris {

QtMainWindowServices::QtMainWindowServices(TMainForm& form, MainThreadDispatcher& dispatcher)
    : form_(form), dispatcher_(dispatcher) {}

bool QtMainWindowServices::OnWindowThread() const {
    // Compares against the thread the form object lives on, not the thread that created the
    // services.
    return QThread::currentThread() == form_.thread();
}

// On the window's thread the effect is done by the time the service returns; from any other thread
// the service returns before the call has run.
void QtMainWindowServices::OnWindow(std::function<void()> call) {
    if (OnWindowThread()) {
        call();
        return;
    }
    dispatcher_.Post(std::move(call));
}

void QtMainWindowServices::AddLogLine(const std::string& message) {
    OnWindow([this, message] { form_.AddLogLine(message); });
}

void QtMainWindowServices::ShowAlert(const std::string& message) {
    OnWindow([this, message] { form_.ShowAlert("Alert!", message); });
}

void QtMainWindowServices::UpdateTradePanel() {
    OnWindow([this] { form_.UpdateTradePanel(); });
}

void QtMainWindowServices::ShowQueueLength(int tableIndex, int queueLength) {
    OnWindow([this, tableIndex, queueLength] { form_.ShowQueueLength(tableIndex, queueLength); });
}

void QtMainWindowServices::ShowLastQuoteTime(int timeCode) {
    OnWindow([this, timeCode] { form_.ShowLastQuoteTime(timeCode); });
}

void QtMainWindowServices::StopScript() {
    // OnStopScript is checked when the queued call runs, not when StopScript is called.
    OnWindow([this] {
        if (OnStopScript)
            OnStopScript();
        else
            form_.Commands().Program().StopScript();
    });
}

void QtMainWindowServices::RefreshChart() {
    OnWindow([this] { form_.WMUpdateChart(); });
}

void QtMainWindowServices::UpdateTitle() {
    OnWindow([this] { form_.UpdateTitle(); });
}

void QtMainWindowServices::DisconnectAllTerminals() {
    OnWindow([this] {
        // Terminals are disconnected one at a time, in DisconnectOrder's sequence.
        for (TerminalCode kind : DisconnectOrder)
            form_.DisconnectExecute(kind);
    });
}

void QtMainWindowServices::ShowProgress(int minimum, int maximum) {
    OnWindow([this, minimum, maximum] { form_.ShowProgress(minimum, maximum); });
}

void QtMainWindowServices::StepProgress() {
    OnWindow([this] { form_.StepProgress(); });
}

void QtMainWindowServices::SetProgressText(const std::string& text) {
    OnWindow([this, text] { form_.SetProgressText(text); });
}

void QtMainWindowServices::CloseProgress() {
    OnWindow([this] { form_.CloseProgress(); });
}

void QtMainWindowServices::ShowScriptErrorBox(const std::string& message) {
    OnWindow([this, message] {
        // The Message hook comes first, even before the close-signal path.
        if (Message)
            Message(MessageKind::Error, message);
        else if (CloseOnSignal::Asked())
            std::fprintf(stderr, "%s\n", message.c_str());
        else
            QMessageBox::critical(&form_, "Script error!", QString::fromStdString(message));
    });
}

void QtMainWindowServices::TestFinished() {
    OnWindow([this] {
        if (OnTestFinished)
            OnTestFinished();
    });
}

// Does nothing off the window's thread. On it, Qt's pending events are processed first and then
// the dispatcher's queued calls.
void QtMainWindowServices::ProcessMessages() {
    if (!OnWindowThread())
        return;
    QCoreApplication::processEvents();
    dispatcher_.ServePending();
}

// Unlike most services, this one is not routed through OnWindow: it asks on the calling thread.
bool QtMainWindowServices::AskYesNo(const std::string& text) {
    if (Answer)
        return Answer(text);
    // Closing on a signal: nobody is asked any more.
    if (CloseOnSignal::Asked())
        return false;
    // Only an explicit Yes gives true; No or closing the box gives false.
    return QMessageBox::question(&form_, KalvorisApplication::MainTitle(),
                                 QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtMainWindowServices::ShowMessage(MessageKind kind, const std::string& text) {
    if (Message) {
        Message(kind, text);
        return;
    }
    if (CloseOnSignal::Asked()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    // A box waits in an event loop of its own; the market data and the pollers must not wait
    // for it, so a box asked for while the main thread holds their locks comes once the command
    // is over.
    if (CriticalSection::HeldRankedCount() > 0) {
        // The message is re-queued on the form's event loop and re-enters ShowMessage there. That
        // later call checks the Message hook, the close signal and the held locks again.
        QMetaObject::invokeMethod(
            &form_, [this, kind, text] { ShowMessage(kind, text); }, Qt::QueuedConnection);
        return;
    }
    const QString title = KalvorisApplication::MainTitle();
    const QString body = QString::fromStdString(text);
    // A kind other than the three listed shows nothing.
    switch (kind) {
    case MessageKind::Information:
        QMessageBox::information(&form_, title, body);
        break;
    case MessageKind::Warning:
        QMessageBox::warning(&form_, title, body);
        break;
    case MessageKind::Error:
        QMessageBox::critical(&form_, title, body);
        break;
    }
}

bool QtMainWindowServices::RunOnMainThread(std::function<void()> call, bool wait) {
    // wait chooses Send over Post, and the dispatcher's result is passed back to the caller.
    return wait ? dispatcher_.Send(std::move(call)) : dispatcher_.Post(std::move(call));
}

} // namespace kalvoris
