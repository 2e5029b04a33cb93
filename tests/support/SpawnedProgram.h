#pragma once

#include "support/ProgramRun.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvoris {

namespace test {

// Whether this test program was built with the GUI (it links Qt Widgets then), so that the Qt
// programs (ambrel, pellwick, torvane) must be there: their tests skip only in builds without it,
// and fail in a GUI build where a program is missing.
#ifdef QT_WIDGETS_LIB
constexpr bool GuiProgramsBuilt = true;
#else
constexpr bool GuiProgramsBuilt = false;
#endif

// One of the built programs (build/bin) started as a child (ProgramRun) whose standard output is
// a pipe read line by line. Stopped and reaped when the object goes away, killed when the test
// process dies.
class SpawnedProgram {
public:
    SpawnedProgram() = default;
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // Whether KALVORIS_BIN_DIR/name was built (the Qt programs are not built without the GUI).
    static bool Built(const std::string& name);

    // Starts KALVORIS_BIN_DIR/name; false when it cannot be started.
    bool Start(const std::string& name, const std::vector<std::string>& args);
    // Starts the program at path (a shell, a copy of a program).
    bool StartPath(const std::string& path, const std::vector<std::string>& args);

    pid_t Pid() const { return child_.Pid(); }
    bool Running() const { return child_.Running(); }
    // The next line of output without its newline; "" after timeoutMs or at the end.
    std::string ReadLine(int timeoutMs = 20000);
    void Signal(int signal) { child_.Signal(signal); }
    // Waits at most timeoutMs for the program to end: its exit code, 128 + signal, or -1 when it
    // still runs.
    int Wait(int timeoutMs) { return child_.Wait(timeoutMs); }
    // SIGTERM, then SIGKILL when it has not ended within timeoutMs; returns the exit status.
    int Stop(int timeoutMs = 5000) { return child_.Stop(timeoutMs); }

private:
    ProgramRun child_;
    int out_ = -1;
    std::string buffered_;
};

} // namespace test

} // namespace kalvoris
