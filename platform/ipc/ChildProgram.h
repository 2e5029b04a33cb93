#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvoris::ipc {

// A program started as a child by its exact path with an argument list (posix_spawn, never a
// shell line). The environment, IPC namespace included, is inherited. A child still running when
// the object goes away is stopped and reaped, unless it was released to run on by itself.
class ChildProgram {
public:
    struct Options {
        std::string workingDirectory; // empty: the caller's
        int standardOutput = -1;      // a descriptor for the child's standard output; -1: ours
    };

    ChildProgram() = default;
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Whether path names an executable file.
    static bool Exists(const std::string& path);
    // The folder of the running program, without a trailing '/'.
    static std::string ProgramFolder();

    // False when the child started before still runs or the program cannot be started.
    bool Start(const std::string& path, const std::vector<std::string>& args,
               const Options& options);
    bool Start(const std::string& path, const std::vector<std::string>& args) {
        return Start(path, args, Options{});
    }

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }
    void Signal(int signal);
    // Waits at most timeoutMs for the child to end: its exit code, 128 + signal, or -1 when it
    // still runs (or none was started).
    int Wait(int timeoutMs);
    // SIGTERM, then SIGKILL when it has not ended within timeoutMs; returns the exit status.
    int Stop(int timeoutMs = 5000);
    // Sleeps until the unreaped child `pid` of this process ends, at most timeoutMs: it does not
    // reap it. Where the kernel gives no process descriptor, a short nap.
    static void SleepUntilEnded(pid_t pid, int timeoutMs);
    // Lets a running child go on by itself: it is neither stopped nor waited for any more (one
    // that has ended is reaped first).
    void Release();

private:
    pid_t pid_ = -1;
};

} // namespace kalvoris::ipc
