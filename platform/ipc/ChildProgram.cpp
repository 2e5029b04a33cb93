/*
 * Starts a program with posix_spawn, optionally redirecting its standard output and working
 * directory, and keeps its pid until the child is reaped or released. Wait polls waitpid without
 * blocking and, between checks, sleeps in SleepUntilEnded on a pidfd that becomes readable when
 * the child ends. Stop and the destructor build on Wait, sending SIGTERM and then SIGKILL.
 */
#include "platform/ipc/ChildProgram.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kalvoris::ipc {

namespace {

constexpr auto WaitPollInterval = std::chrono::milliseconds(2);
constexpr int StopOnDestructionMs = 2000;

} // namespace

ChildProgram::~ChildProgram() {
    if (pid_ > 0) {
        // Each of Stop's two waits may take 2 s, so destruction can block up to about 4 s.
        Stop(StopOnDestructionMs);
    }
}

bool ChildProgram::Exists(const std::string& path) {
    std::error_code error;
    // The error_code overloads never throw: a missing path gives false.
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

std::string ChildProgram::ProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // When /proc/self/exe cannot be read, the current directory stands in.
    return error ? std::string(".") : self.parent_path().string();
}

bool ChildProgram::Start(const std::string& path, const std::vector<std::string>& args,
                         const Options& options) {
    // A child that ended unseen is reaped first; one still running keeps the object.
    if (pid_ > 0 && Wait(0) == -1 && pid_ > 0) {
        // Wait(0) sets pid_ to -1 when it reaps the child, so pid_ is still set here only when the
        // child is still running.
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.standardOutput >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.standardOutput, STDOUT_FILENO);
    }
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }
    std::vector<char*> argv;
    // argv[0] is the path itself. The casts fit posix_spawn's signature, and the strings outlive
    // the call.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    // The file actions are released whether the spawn succeeded or not.
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        return false;
    }
    pid_ = pid;
    return true;
}

void ChildProgram::Signal(int signal) {
    // The guard matters because kill with 0 or -1 would signal a whole group or every permitted
    // process.
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

int ChildProgram::Wait(int timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // Example: a child killed by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Any other error, such as ECHILD, means the child can no longer be reaped here, so it is
        // forgotten.
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return -1;
        }
        // Rounding up keeps a sub-millisecond remainder from ending the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return -1;
        }
        SleepUntilEnded(pid_, static_cast<int>(left.count()));
    }
}

void ChildProgram::SleepUntilEnded(pid_t pid, int timeoutMs) {
    // A child that has ended but is not reaped still has its descriptor, readable at once.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // Without a pidfd, the nap is at most 2 ms, and the caller's loop checks again.
    if (fd < 0) {
        std::this_thread::sleep_for(
            std::min(WaitPollInterval, std::chrono::milliseconds(timeoutMs)));
        return;
    }
    pollfd p{fd, POLLIN, 0};
    // The poll result is ignored; Wait's next waitpid decides what happened.
    poll(&p, 1, timeoutMs);
    close(fd);
}

int ChildProgram::Stop(int timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    Signal(SIGTERM);
    const int status = Wait(timeoutMs);
    if (status != -1 || pid_ <= 0) {
        return status;
    }
    // SIGKILL is sent only when SIGTERM did not end the child within timeoutMs, so the total can
    // reach twice timeoutMs.
    Signal(SIGKILL);
    return Wait(timeoutMs);
}

void ChildProgram::Release() {
    // If Wait(0) reaped the child, pid_ is already -1; otherwise the running child is forgotten.
    if (pid_ > 0 && Wait(0) == -1) {
        pid_ = -1;
    }
}

} // namespace kalvoris::ipc
