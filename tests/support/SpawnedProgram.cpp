/*
 * Starts built programs as children whose standard output is a pipe, and reads that output a line
 * at a time. StartPath keeps the pipe's read end in out_ and the bytes not yet read in buffered_,
 * and ReadLine passes both to ReadPipeLine. The destructor stops the child with a 2 s grace period
 * before closing the pipe.
 */
#include "support/SpawnedProgram.h"

#include "platform/ipc/ChildProgram.h"
#include "support/PipeLine.h"

#include <fcntl.h>
#include <unistd.h>

namespace kalvoris {

namespace test {

SpawnedProgram::~SpawnedProgram() {
    child_.Stop(2000);
    if (out_ >= 0) {
        close(out_);
    }
}

bool SpawnedProgram::Built(const std::string& name) {
    return ipc::ChildProgram::Exists(std::string(KALVORIS_BIN_DIR) + "/" + name);
}

bool SpawnedProgram::Start(const std::string& name, const std::vector<std::string>& args) {
    return StartPath(std::string(KALVORIS_BIN_DIR) + "/" + name, args);
}

bool SpawnedProgram::StartPath(const std::string& path, const std::vector<std::string>& args) {
    // A restart reads the new run's output only.
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    buffered_.clear();
    int pipeFds[2];
    // O_CLOEXEC keeps both ends from being inherited across exec; the write end reaches the child
    // only through the options.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    ProgramRun::Options options;
    options.StandardOutput = pipeFds[1];
    const bool started = child_.Start(path, args, options);
    // The parent always closes its own write end, so once the child exits the read end sees end of
    // file instead of waiting forever.
    close(pipeFds[1]);
    if (!started) {
        close(pipeFds[0]);
        return false;
    }
    out_ = pipeFds[0];
    return true;
}

std::string SpawnedProgram::ReadLine(int timeoutMs) {
    return ReadPipeLine(out_, buffered_, timeoutMs);
}

} // namespace test

} // namespace kalvoris
