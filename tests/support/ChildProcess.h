#pragma once

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvoris {

namespace test {

// A role a test program can play as a child process: gets the arguments, returns the exit code.
using ChildRole = std::function<int(const std::vector<std::string>& args)>;

// Call once from a namespace-scope initialiser of the test file:
//   static const bool childRoles = kalvoris::test::runChildRoles({{"writer", writerMain}});
// In the parent it returns at once; in a child started by ChildProcess::spawn it runs the
// role before main and ends the process with the role's exit code.
bool runChildRoles(const std::map<std::string, ChildRole>& roles);

// A copy of the running test program started as a child in one role. Its standard output is a
// pipe the parent reads line by line; the environment (IPC namespace included) is inherited.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    static ChildProcess spawn(const std::string& role, const std::vector<std::string>& args = {});

    pid_t pid() const { return pid_; }
    // Next line written by the child, without its newline; "" after timeoutMs or at its end.
    std::string readLine(int timeoutMs = 20000);
    // Waits for the child: its exit code, or 128 + signal when a signal ended it.
    int wait();
    void kill();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// Gives this test process and its children a fresh IPC namespace with a short lock wait; afterwards
// ends every process still running in it and removes the namespace's folder. The children end
// with the test process when a sanitizer stops it.
class IpcTestNamespace {
public:
    explicit IpcTestNamespace(int lockWaitMs = 2000);
    ~IpcTestNamespace();
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

} // namespace test

} // namespace kalvoris
