#include "support/ChildrenEndWithTest.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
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
