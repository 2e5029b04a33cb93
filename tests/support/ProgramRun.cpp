/*
 * Runs a child program with fork and execve and tracks it by pid_, which is positive only while a
 * child started here is not yet reaped. Start builds argv and the environment before forking. Wait
 * polls waitpid until the child ends or the time runs out. Stop escalates from SIGTERM to SIGKILL
 * through Wait, and the destructor calls Stop. StatusOf folds every ending into one int.
 */
#include "support/ProgramRun.h"

#include "platform/ipc/ChildProgram.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvoris::test {

namespace {

// For example, exit(3) gives 3 and death by SIGKILL (9) gives 137; any other status gives -1.
int StatusOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ProgramRun::~ProgramRun() {
    if (pid_ > 0)
        Stop(2000);
}

bool ProgramRun::Start(const std::string& path, const std::vector<std::string>& args,
                       const Options& options) {
    if (pid_ > 0)
        return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The child's environment is made here: between fork and exec only calls that take no lock
    // are safe in a process with threads.
    std::vector<std::string> variables;
    // The parent's environment is copied except for variables named in options.Environment. Those
    // are then appended with their new values, or left out when the value is null, so {"HOME",
    // nullptr} removes HOME.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool changed = false;
        for (const auto& change : options.Environment)
            changed = changed || change.first == name;
        if (!changed)
            variables.push_back(variable);
    }
    for (const auto& [name, value] : options.Environment) {
        if (value != nullptr)
            variables.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    sigset_t blocked, old;
    sigemptyset(&blocked);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&blocked, signal);
    // The mask is set before fork so the child inherits it across execve; the parent restores its
    // own mask right after fork.
    if (options.BlockTerminationSignals)
        pthread_sigmask(SIG_BLOCK, &blocked, &old);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Dies with the test; a test that died before this line leaves the child to init.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(126);
        if (!options.WorkingDirectory.empty() && chdir(options.WorkingDirectory.c_str()) != 0)
            _exit(126);
        if (options.StandardOutput >= 0 && dup2(options.StandardOutput, STDOUT_FILENO) < 0)
            _exit(126);
        execve(path.c_str(), argv.data(), envp.data());
        // A setup failure exits with 126 and a failed execve with 127; Wait reports both as
        // ordinary exit codes.
        _exit(127);
    }
    if (options.BlockTerminationSignals)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0)
        return false;
    pid_ = pid;
    return true;
}

void ProgramRun::Signal(int signal) {
    if (pid_ > 0)
        kill(pid_, signal);
}

int ProgramRun::Wait(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG keeps the check from blocking. A negative result means the pid is no longer a
        // child to wait for, so pid_ is cleared and -1 returned.
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            return StatusOf(status);
        }
        if (ended < 0) {
            pid_ = -1;
            return -1;
        }
        // Rounding up turns 0.4 ms left into 1 rather than 0, so Wait does not give up before the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return -1;
        ipc::ChildProgram::SleepUntilEnded(pid_, static_cast<int>(left.count()));
    }
}

int ProgramRun::Stop(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    const int status = Wait(timeoutMs);
    // pid_ <= 0 here means Wait already cleared it after a waitpid error, so there is nothing left
    // to kill.
    if (status != -1 || pid_ <= 0)
        return status;
    kill(pid_, SIGKILL);
    int killed = 0;
    // A blocking wait, since SIGKILL cannot be caught and the child must end.
    const pid_t ended = waitpid(pid_, &killed, 0);
    pid_ = -1;
    return ended > 0 ? StatusOf(killed) : -1;
}

} // namespace kalvoris::test
