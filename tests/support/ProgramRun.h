#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kalvoris::test {

// A program a test runs as a child (fork and exec of its path). It ends with the test, however
// the test ends: a run still going when the object goes away is stopped (SIGTERM, then SIGKILL)
// and reaped, so a failed assertion or a program that hangs leaves nothing running; and the child
// is killed when the test process dies (a crash, a time-out's kill), which no destructor sees.
// Start and end it on one thread: the kernel ties that last guard to the starting thread.
class ProgramRun {
public:
    struct Options {
        // Set in the child's environment, or removed from it with a null value.
        std::vector<std::pair<std::string, const char*>> Environment;
        // SIGTERM, SIGINT and SIGHUP blocked from the start, so that a signal sent at once waits
        // until the program unblocks them.
        bool BlockTerminationSignals = false;
        std::string WorkingDirectory; // empty: the test's
        int StandardOutput = -1;      // a descriptor for the child's standard output; -1: ours
    };

    ProgramRun() = default;
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // False when a run is still going or the child cannot be made.
    bool Start(const std::string& path, const std::vector<std::string>& args,
               const Options& options);
    bool Start(const std::string& path, const std::vector<std::string>& args = {}) {
        return Start(path, args, Options{});
    }

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }
    void Signal(int signal);
    // Waits at most timeoutMs for the program to end: its exit code, 128 + signal, or -1 when it
    // still runs (or none was started).
    int Wait(int timeoutMs);
    // SIGTERM, then SIGKILL when it has not ended within timeoutMs; returns Wait's status.
    int Stop(int timeoutMs = 5000);

private:
    pid_t pid_ = -1;
};

} // namespace kalvoris::test
