#include "support/ChildrenEndWithTest.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KALVORIS_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KALVORIS_TEST_SANITIZED 1
#endif

#if defined(KALVORIS_TEST_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace kalvoris {

namespace test {

namespace {

constexpr const char* NamespaceVariable = "KALVORIS_IPC_NS=";

// The processes other than this one whose environment names the IPC namespace.
std::vector<pid_t> ProcessesOf(const std::string& name) {
    std::vector<pid_t> found;
    const std::string entry = NamespaceVariable + name;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* item = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(item->d_name[0]))) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::atoi(item->d_name));
        if (pid == getpid()) {
            continue;
        }
        std::ifstream file(std::string("/proc/") + item->d_name + "/environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        for (std::size_t at = 0; at < environment.size();) {
            const std::size_t end = std::min(environment.find('\0', at), environment.size());
            if (environment.compare(at, end - at, entry) == 0) {
                found.push_back(pid);
                break;
            }
            at = end + 1;
        }
    }
    closedir(proc);
    return found;
}

// Whether the process has ended (gone, or a zombie left for its parent to reap).
bool Ended(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) {
        return true;
    }
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

} // namespace

void EndNamespaceProcesses(const std::string& name) {
    if (name.empty()) {
        return;
    }
    const std::vector<pid_t> processes = ProcessesOf(name);
    for (pid_t pid : processes) {
        kill(pid, SIGKILL);
    }
    // The children of this process are left for whoever started them to reap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (pid_t pid : processes) {
        while (!Ended(pid) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

#if defined(KALVORIS_TEST_SANITIZED)

namespace {

// The parent of every running process, read from /proc.
std::map<pid_t, pid_t> Parents() {
    std::map<pid_t, pid_t> parents;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return parents;
    }
    while (const dirent* entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
            continue;
        }
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) {
            continue;
        }
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const std::string text = read ? line : "";
        const auto close = text.rfind(')');
        int parent = 0;
        char state = 0;
        if (close != std::string::npos &&
            std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2) {
            parents[static_cast<pid_t>(std::atoi(entry->d_name))] = static_cast<pid_t>(parent);
        }
    }
    closedir(proc);
    return parents;
}

void KillDescendants() {
    const std::map<pid_t, pid_t> parents = Parents();
    std::vector<pid_t> ours{getpid()};
    // A child's own children first become orphans when it dies: the whole tree is collected
    // before anything is killed.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == ours[i]) {
                ours.push_back(pid);
            }
        }
    }
    for (std::size_t i = 1; i < ours.size(); ++i) {
        kill(ours[i], SIGKILL);
    }
    // Programs left running on purpose (bridges) no longer descend from this process.
    if (const char* name = std::getenv("KALVORIS_IPC_NS")) {
        for (pid_t pid : ProcessesOf(name)) {
            kill(pid, SIGKILL);
        }
    }
}

} // namespace

#endif

void EndChildrenWithTest() {
#if defined(KALVORIS_TEST_SANITIZED)
    static std::once_flag installed;
    std::call_once(installed, [] { __sanitizer_set_death_callback(KillDescendants); });
#endif
}

} // namespace test

} // namespace kalvoris
