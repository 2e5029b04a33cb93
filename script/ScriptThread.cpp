/*
 * Runs the strategy script on its own worker thread and carries out, on the main thread, the
 * window and file work the script asks for. Execute loops on ScriptEvent: each time it is set, it
 * takes ScriptLock and runs either a whole tester run (RunTest) or one live pass (RunLive), then
 * waits again. The Sync routines read their arguments from the thread's fields (Message, FileName,
 * Line, LineIndex, Command, Units) and leave results in Ok, ReadLineText and LineCount; Call runs
 * them on the main thread and waits. StopPass lets any thread end the running pass and keep
 * further passes out while it holds ScriptLock.
 */
#include "script/ScriptThread.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "platform/thread/Clock.h"
#include "script/ScriptMarket.h"
#include "script/ScriptTester.h"
#include "script/TCInterp.h"
#include "script/TextPieceReader.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace kalvoris {

namespace {

// unique_ptr deleter: the FILE handle is closed when the pointer goes out of scope, on every
// return path.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// An empty name gives null without calling fopen, so every file routine fails with Ok 0 when
// FileName is empty.
FilePtr OpenFile(const std::string& name, const char* mode) {
    if (name.empty())
        return nullptr;
    return FilePtr(std::fopen(name.c_str(), mode));
}

} // namespace

ScriptThread::ScriptThread(const Parts& parts)
    : WorkerThread(parts.Dispatcher), Locks(*parts.Locks), Interp(*parts.Interp),
      Tester(*parts.Tester), Services(*parts.Services), Series(*parts.Series),
      Globals(*parts.Globals), Market(parts.Market), FileFolder(parts.FileFolder) {}

// For example FileFolder "/data" and FileName "log.txt" give "/data/log.txt"; an absolute
// FileName, or an empty FileFolder, returns FileName unchanged.
std::string ScriptThread::FilePath() const {
    if (FileName.empty() || FileFolder.empty())
        return FileName;
    const std::filesystem::path name(FileName);
    return name.is_absolute() ? FileName : (std::filesystem::path(FileFolder) / name).string();
}

// The stop request is raised before locking so the running pass ends and releases ScriptLock; it
// is taken back only once the lock is held, so it cannot end a pass that has not yet started.
std::unique_lock<kalvoris::CriticalSection> ScriptThread::StopPass() {
    Interp.RequestStop();
    std::unique_lock<kalvoris::CriticalSection> script(Locks.ScriptLock);
    Interp.EndStopRequest();
    return script;
}

// The member pointer is bound to this thread object, so the routine reads and writes this thread's
// argument and result fields.
void ScriptThread::Call(void (ScriptThread::*routine)()) {
    Synchronize([this, routine] { (this->*routine)(); });
}

void ScriptThread::SyncLogMessage() {
    Services.AddLogLine(Message);
}

void ScriptThread::SyncAlert() {
    Services.ShowAlert(Message);
}

void ScriptThread::SyncUpdateTradePanel() {
    Services.UpdateTradePanel();
}

void ScriptThread::SyncClearFile() {
    // Only an existing file is emptied: clearing never creates one.
    Ok = 0;
    // The "rb" probe handle is a temporary, so it is closed at the end of this statement, before
    // "wb" truncates the file to zero length.
    if (!OpenFile(FilePath(), "rb"))
        return;
    if (OpenFile(FilePath(), "wb"))
        Ok = 1;
}

void ScriptThread::SyncAppendLine() {
    Ok = 0;
    FilePtr file = OpenFile(FilePath(), "ab");
    if (!file)
        return;
    const bool written = std::fwrite(Line.data(), 1, Line.size(), file.get()) == Line.size() &&
                         std::fputs("\r\n", file.get()) >= 0;
    // release hands the handle to fclose so its result can be checked; without release the deleter
    // would close it a second time.
    const bool closed = std::fclose(file.release()) == 0;
    Ok = written && closed ? 1 : 0;
}

void ScriptThread::SyncReadLine() {
    Ok = 0;
    if (LineIndex < 0)
        return;
    FilePtr file = OpenFile(FilePath(), "rb");
    if (!file)
        return;
    TextPieceReader reader(file.get(), LinePiece);
    std::string piece;
    // A line longer than LinePiece characters comes back as several pieces, each counted as one
    // line index.
    for (int i = 0; reader.Next(piece); ++i) {
        if (i < LineIndex)
            continue;
        if (!piece.empty() && piece.back() == '\n')
            piece.pop_back();
        ReadLineText = piece;
        Ok = 1;
        return;
    }
}

void ScriptThread::SyncLineCount() {
    Ok = 0;
    FilePtr file = OpenFile(FilePath(), "rb");
    if (!file)
        return;
    // LineCount is left unchanged when the file cannot be opened; it is set to 0 only once a count
    // is taken.
    LineCount = 0;
    TextPieceReader reader(file.get(), LinePiece);
    std::string piece;
    while (reader.Next(piece))
        ++LineCount;
    Ok = 1;
}

void ScriptThread::SyncLogError() {
    Services.AddLogLine(ErrorText);
}

void ScriptThread::SyncScriptErrorBox() {
    Services.CloseProgress();
    Services.ShowScriptErrorBox(ErrorText);
}

void ScriptThread::SyncStopScript() {
    Services.StopScript();
}

void ScriptThread::SyncProgressStep() {
    Services.StepProgress();
}

void ScriptThread::SyncTestFinished() {
    Services.TestFinished();
}

void ScriptThread::SyncSpreadCommand() {
    if (Market)
        Market->SpreadCommand(Command, Units);
}

// Registered as the interpreter's ErrorCallback with this thread as ErrorData; live, an error is
// only logged.
void ScriptThread::LiveScriptErrorHandler(void* thread, const std::string& message) {
    auto* self = static_cast<ScriptThread*>(thread);
    self->ErrorText = message;
    self->Call(&ScriptThread::SyncLogError);
}

void ScriptThread::TestScriptErrorHandler(void* thread, const std::string& message) {
    auto* self = static_cast<ScriptThread*>(thread);
    self->ErrorText = message;
    self->Call(&ScriptThread::SyncScriptErrorBox);
}

void ScriptThread::RunTest() {
    // The live error handler is saved and restored around the test, so test errors open an error
    // box instead of being logged.
    const TCInterp::ErrorCallbackProc savedCallback = Interp.ErrorCallback;
    void* const savedData = Interp.ErrorData;
    Interp.ErrorCallback = &TestScriptErrorHandler;
    Interp.ErrorData = this;

    int start = 0, end = 0, step = 1;
    {
        std::lock_guard series(Locks.SeriesLock);
        // The test's own maximum position starts from the project's; SetMaxQuantity during
        // the test changes only the tester's.
        Tester.StartTest(Market ? Market->MaxQuantity() : 1);
        // Step fixes an index range that lies outside the axis; read it as Step will use it.
        const int points = Series.Dates.Count;
        start = Tester.StartIndex();
        end = Tester.EndIndex();
        // For example with 500 points, a start of -1 becomes 0 and an end of 600 becomes 499; with
        // no points, end becomes -1 and the loop does not run.
        if (start < 0 || start >= points)
            start = 0;
        if (end < 0 || end >= points)
            end = points - 1;
        step = Tester.TestStep() < 1 ? 1 : Tester.TestStep();
    }
    // About one progress step per hundredth of the run: start 0, end 10000, step 1 gives 100
    // passes per step; under 100 steps the value is 0, so every pass reports progress.
    const int passesPerStep = ((end - start) / step) / 100;
    int passes = 0;
    for (int c = start; c < end && !Terminated(); c += step) {
        {
            std::lock_guard series(Locks.SeriesLock);
            Tester.Step();
        }
        // A failed pass (error or stop request) ends the whole test.
        if (Interp.Run() == 0)
            break;
        if (++passes >= passesPerStep) {
            Call(&ScriptThread::SyncProgressStep);
            passes = 0;
        }
    }
    {
        std::lock_guard series(Locks.SeriesLock);
        // After the loop, including an early exit on an error or stop, the tester is moved back to
        // position 0.
        Tester.ChangePosition(0);
    }
    Interp.ErrorCallback = savedCallback;
    Interp.ErrorData = savedData;
    // Resetting the event makes Execute wait for the next signal instead of starting another run.
    Locks.ScriptEvent.Reset();
    Call(&ScriptThread::SyncTestFinished);
}

bool ScriptThread::RunLive() {
    {
        std::lock_guard series(Locks.SeriesLock);
        CurrentBar = Series.Dates.Count - 1;
    }
    bool ok = true;
    // A pass ended by a stop request failed nothing: whoever asked stops the script.
    if (HasScriptText.load())
        ok = Interp.Run() != 0 || Interp.Stopped();
    Locks.ScriptEvent.Reset();
    return ok;
}

void ScriptThread::Execute() {
    bool lastPassOk = true;
    while (!Terminated()) {
        bool testing = false;
        {
            std::lock_guard script(Locks.ScriptLock);
            if (Locks.ScriptEvent.IsSet()) {
                testing = Locks.ScriptTestMode.load() == 1;
                if (testing)
                    RunTest();
                else
                    lastPassOk = RunLive();
            }
        }
        // Called after ScriptLock is released: the main thread may need that lock while this
        // thread waits for it to finish the call.
        if (!testing && !lastPassOk) {
            lastPassOk = true;
            Call(&ScriptThread::SyncStopScript);
        }
        // Any wait that ends without a signal stops the loop only once the thread is terminated;
        // otherwise it checks the event again.
        if (WaitForEvent(Locks.ScriptEvent, kalvoris::Infinite) != WaitResult::Signaled &&
            Terminated())
            break;
    }
}

} // namespace kalvoris
