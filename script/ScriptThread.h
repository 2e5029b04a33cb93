#pragma once

#include "platform/thread/CriticalSection.h"
#include "platform/thread/WorkerThread.h"

#include <atomic>
#include <mutex>
#include <string>

namespace kalvoris {

class TCInterp;
class TTimeSeriesSet;
class TVariantList;
class ScriptMarket;
class ScriptTester;

class MainWindowServices;
struct SharedLocks;

// The one worker thread that runs the strategy script: live, one pass of `main` each time
// ScriptEvent is set by a new spread quote; in the strategy tester, one pass per tester step
// with progress and the end of the test reported to the windows. It also carries the arguments
// and results of the window and file work that the built-ins hand to the main thread.
//
//   auto thread = kalvoris::WorkerThread::Create<ScriptThread>(parts); // suspended
//   FillBuiltinFunctionTable(table, thread.get()); interp.BuiltinTable = table.data();
//   thread->Resume();   // the script start command
class ScriptThread : public kalvoris::WorkerThread {
public:
    // What the thread works with; every object outlives the thread. Market may stay null until
    // a project's structure exists (the built-ins that need it then give Null).
    struct Parts {
        kalvoris::SharedLocks* Locks = nullptr;
        TCInterp* Interp = nullptr;
        ScriptTester* Tester = nullptr;
        kalvoris::MainWindowServices* Services = nullptr;
        TTimeSeriesSet* Series = nullptr;
        TVariantList* Globals = nullptr;
        ScriptMarket* Market = nullptr;
        kalvoris::MainThreadDispatcher* Dispatcher = nullptr; // null: the main one
        // The folder that relative names of the file built-ins resolve against: the program's
        // folder, which the program keeps current. Empty: the process's current folder.
        std::string FileFolder;
    };

    explicit ScriptThread(const Parts& parts);

    kalvoris::SharedLocks& Locks;
    TCInterp& Interp;
    ScriptTester& Tester;
    kalvoris::MainWindowServices& Services;
    TTimeSeriesSet& Series;
    TVariantList& Globals;
    ScriptMarket* Market;
    const std::string FileFolder;

    // False while the project has no script: live passes then do nothing.
    std::atomic<bool> HasScriptText{false};

    // Arguments and results of the main-thread routines, written by the script thread before a
    // synchronised call and read by it afterwards.
    std::string Message;
    std::string FileName;
    std::string Line;
    int Ok = 0;
    std::string ReadLineText;
    int LineIndex = 0;
    int LineCount = 0;
    std::string ErrorText;
    int CurrentBar = -1; // points of the axis minus 1, set before each live pass

    // Main-thread routines.
    void SyncLogMessage();
    void SyncAlert();
    void SyncUpdateTradePanel();
    void SyncClearFile();
    void SyncAppendLine();
    void SyncReadLine();
    void SyncLineCount();
    void SyncLogError();
    void SyncScriptErrorBox();
    void SyncStopScript();
    void SyncProgressStep();
    void SyncTestFinished();
    // A trade command of the script: +1 buy, -1 sell, 0 close (Command, Units).
    void SyncSpreadCommand();
    int Command = 0;
    int Units = 0;

    // The stop command, a new program and shut-down: ends a running pass within milliseconds
    // (the interpreter stops at its next statement, loop turn or call) and returns holding
    // ScriptLock, so no pass runs until the caller lets it go, for example after Suspend or
    // SetProgram. The pass ends without an error report: live, the script is not stopped a
    // second time; a test ends as on an error. Any thread; on the main thread the synchronised
    // calls of the pass are served meanwhile.
    [[nodiscard]] std::unique_lock<kalvoris::CriticalSection> StopPass();

    // Runs routine on the main thread and waits for it; public for the built-ins.
    void Call(void (ScriptThread::*routine)());

    // Interpreter error callbacks, the thread as data word.
    static void LiveScriptErrorHandler(void* thread, const std::string& message);
    static void TestScriptErrorHandler(void* thread, const std::string& message);

    // FileName, a relative one taken in FileFolder.
    std::string FilePath() const;

    // Characters a text file is read in: a longer line counts as several lines.
    static constexpr int LinePiece = 999;

protected:
    void Execute() override;

private:
    void RunTest();
    bool RunLive();
};

} // namespace kalvoris
