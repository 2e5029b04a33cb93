#include "support/SpawnedProgram.h"

#include "support/PipeLine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kalvoris::test {

SpawnedProgram::~SpawnedProgram() {
    if (pid_ > 0) {
        Stop(2000);
    }
    if (out_ >= 0) {
        close(out_);
    }
}

bool SpawnedProgram::Built(const std::string& name) {
    return access((std::string(KALVORIS_BIN_DIR) + "/" + name).c_str(), X_OK) == 0;
}

bool SpawnedProgram::Start(const std::string& name, const std::vector<std::string>& args) {
    const std::string path = std::string(KALVORIS_BIN_DIR) + "/" + name;
    // A restart reads the new run's output only.
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    buffered_.clear();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const int r = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (r != 0) {
        close(pipeFds[0]);
        pid_ = -1;
        return false;
    }
    out_ = pipeFds[0];
    return true;
}

std::string SpawnedProgram::ReadLine(int timeoutMs) {
    return ReadPipeLine(out_, buffered_, timeoutMs);
}

void SpawnedProgram::Signal(int signal) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

int SpawnedProgram::Wait(int timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int SpawnedProgram::Stop(int timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    Signal(SIGTERM);
    const int status = Wait(timeoutMs);
    if (status != -1 || pid_ <= 0) {
        return status;
    }
    Signal(SIGKILL);
    return Wait(timeoutMs);
}

} // namespace kalvoris::test
