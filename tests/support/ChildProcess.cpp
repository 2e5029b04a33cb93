/*
 * Starts copies of the running test program as children that play a named role, and lets the
 * parent read their output and collect their exit codes. spawn packs the role and its arguments
 * into one environment variable and runs /proc/self/exe with standard output on a pipe. In the
 * child, runChildRoles finds that variable before main, runs the matching role and exits.
 * IpcTestNamespace sets the namespace variables that the children inherit, and it ends the
 * namespace's processes when it goes.
 */
#include "support/ChildProcess.h"
#include "support/ChildrenEndWithTest.h"
#include "support/PipeLine.h"

#include "platform/ipc/RuntimeDir.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kalvoris {

namespace test {

namespace {

constexpr const char* roleVariable = "KALVORIS_TEST_CHILD";
// Separates the role from its arguments in the variable's value, so an argument containing this
// byte arrives split in two.
constexpr char separator = '\x1f';

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part is pushed even when empty, so the result always has at least one element and
    // parts.front() in runChildRoles is always valid.
    parts.push_back(current);
    return parts;
}

} // namespace

bool runChildRoles(const std::map<std::string, ChildRole>& roles) {
    const char* request = std::getenv(roleVariable);
    if (request == nullptr) {
        return false;
    }
    std::vector<std::string> parts = split(request);
    // Removed before the role runs, so any program the role starts does not inherit the request.
    unsetenv(roleVariable);
    auto it = roles.find(parts.front());
    // Exit code used when the requested role is not in the map.
    int code = 120;
    if (it != roles.end()) {
        parts.erase(parts.begin());
        code = it->second(parts);
    } else {
        std::fprintf(stderr, "unknown child role %s\n", parts.front().c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill();
        wait();
    }
    if (out_ >= 0) {
        close(out_);
    }
}

// Members start at their defaults of -1, so after the swap the source holds no child or pipe.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
    *this = std::move(other);
}

// Swaps rather than copies: the moved-from object takes this one's old child and pipe, and its
// destructor kills, reaps and closes them.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(out_, other.out_);
    std::swap(buffered_, other.buffered_);
    return *this;
}

ChildProcess ChildProcess::spawn(const std::string& role, const std::vector<std::string>& args) {
    std::string request = role;
    for (const auto& a : args) {
        request += separator;
        request += a;
    }
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        // Drops any inherited role request so the child sees only the new one; the prefix compare
        // also drops variables whose name merely starts with it.
        if (std::strncmp(*e, roleVariable, std::strlen(roleVariable)) != 0) {
            envStrings.emplace_back(*e);
        }
    }
    envStrings.push_back(std::string(roleVariable) + "=" + request);
    std::vector<char*> envp;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except the write end, which the dup2 action
    // places on standard output.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), nullptr};
    pid_t pid = -1;
    // argv carries only the program path; the role and its arguments travel in envp.
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or readLine would never see end of file after the child
    // exits.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("spawn failed");
    }
    ChildProcess child;
    child.pid_ = pid;
    child.out_ = pipeFds[0];
    return child;
}

std::string ChildProcess::readLine(int timeoutMs) {
    return ReadPipeLine(out_, buffered_, timeoutMs);
}

int ChildProcess::wait() {
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    // Retries only on EINTR; any other failure leaves status at 0, which reads as exit code 0.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Cleared so the destructor and later kill calls never signal a pid that has already been
    // reaped.
    pid_ = -1;
    if (WIFSIGNALED(status)) {
        // For example, a child ended by SIGKILL (9) yields 137.
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

void ChildProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
}

IpcTestNamespace::IpcTestNamespace(int lockWaitMs) {
    // The process id, a per-process counter and a clock fragment keep names distinct across
    // objects and test processes.
    static std::atomic<int> counter{0};
    name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    setenv("KALVORIS_IPC_NS", name_.c_str(), 1);
    setenv("KALVORIS_IPC_WAIT_MS", std::to_string(lockWaitMs).c_str(), 1);
    EndChildrenWithTest();
}

IpcTestNamespace::~IpcTestNamespace() {
    // Processes are ended before the folder is removed, so none is still using it.
    EndNamespaceProcesses(name_);
    std::error_code ec;
    std::filesystem::remove_all(ipc::RuntimeDir::userDir() + "/" + name_, ec);
    unsetenv("KALVORIS_IPC_NS");
    unsetenv("KALVORIS_IPC_WAIT_MS");
}

} // namespace test

} // namespace kalvoris
