#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace kalvoris;

using namespace kalvoris::ipc;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

// Deadlines for what must come, however loaded the machine (a sanitized child takes seconds to
// start there); a passing run never waits them out.
constexpr int lineWaitMs = 120000;
constexpr int lockWaitMs = 60000;

void waitForFile(const std::string& path) {
    while (access(path.c_str(), F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void createFile(const std::string& path) {
    std::fclose(std::fopen(path.c_str(), "w"));
}

// Takes the mutex, reports "held", then holds it until killed or, given a path, until that
// file exists.
int holdMain(const std::vector<std::string>& args) {
    NamedMutex* m = NamedMutex::open(args.at(0));
    if (m == nullptr || !acquired(m->lock())) {
        return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);
    if (args.size() < 2) {
        for (;;) {
            pause();
        }
    }
    waitForFile(args[1]);
    m->unlock();
    return 0;
}

// Takes the mutex in the main thread or in a worker that keeps it, reports "held" and ends the
// process through exit() with the mutex still held.
int exitHoldingMain(const std::vector<std::string>& args) {
    NamedMutex* m = NamedMutex::open(args.at(0));
    if (m == nullptr) {
        return 2;
    }
    if (args.at(1) == "worker") {
        int taken[2];
        if (pipe(taken) != 0) {
            return 3;
        }
        std::thread([m, fd = taken[1]] {
            const char ok = acquired(m->lock()) ? 1 : 0;
            if (write(fd, &ok, 1) == 1) {
                for (;;) {
                    pause();
                }
            }
        }).detach();
        char ok = 0;
        if (read(taken[0], &ok, 1) != 1 || ok == 0) {
            return 2;
        }
    } else if (!acquired(m->lock())) {
        return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);
    return 0;
}

// Reports what one timed wait gave: "acquired", "abandoned" or "timeout"; with "announce",
// first reports "waiting" just before the wait.
int tryMain(const std::vector<std::string>& args) {
    NamedMutex* m = NamedMutex::open(args.at(0));
    if (m == nullptr) {
        std::printf("unmade\n");
        return 0;
    }
    if (args.size() > 2 && args[2] == "announce") {
        std::printf("waiting\n");
        std::fflush(stdout);
    }
    const LockResult r = m->lock(std::atoi(args.at(1).c_str()));
    std::printf("%s\n", r == LockResult::Acquired    ? "acquired"
                        : r == LockResult::Abandoned ? "abandoned"
                                                     : "timeout");
    if (acquired(r)) {
        m->unlock();
    }
    return 0;
}

struct Counter {
    long value;
};

// Reports "ready" once it has the counter and the mutex, starts when the file given exists, then
// adds 1 to a shared counter `times` times under the mutex, with a non-atomic read and write
// apart, so any gap in the exclusion loses counts.
int countMain(const std::vector<std::string>& args) {
    SharedSection section;
    if (!section.open("counter", sizeof(Counter), nullptr)) {
        return 3;
    }
    auto* counter = static_cast<volatile Counter*>(section.data());
    NamedMutex* m = NamedMutex::open("CountMutex");
    if (m == nullptr) {
        return 5;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    waitForFile(args.at(1));
    const int times = std::atoi(args.at(0).c_str());
    for (int i = 0; i < times; ++i) {
        if (!acquired(m->lock())) {
            return 4;
        }
        const long v = counter->value;
        if (i % 64 == 0) {
            std::this_thread::yield();
        }
        counter->value = v + 1;
        m->unlock();
    }
    return 0;
}

// Waits until the process's main thread sleeps (state S in /proc/<pid>/stat); false when it
// ended or never slept in time.
bool waitUntilAsleep(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lineWaitMs);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)),
                               std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos || text.compare(close, 3, ") Z") == 0) {
            return false;
        }
        if (text.compare(close, 3, ") S") == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Opens names "<prefix><i>" until the registry is full, reports how many, then holds them until
// killed.
int fillMain(const std::vector<std::string>& args) {
    int count = 0;
    while (NamedMutex::open(args.at(0) + std::to_string(count)) != nullptr) {
        ++count;
    }
    std::printf("%d\n", count);
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

const bool childRoles = kalvoris::test::runChildRoles({
    {"fill", fillMain},
    {"hold", holdMain},
    {"exitHolding", exitHoldingMain},
    {"try", tryMain},
    {"count", countMain},
});

class NamedMutexIpc : public ::testing::Test {
protected:
    IpcTestNamespace ns{300};
};

// A full registry refuses new names while their users live; once a process that used names has
// ended, its names are freed for new ones, and a name still in use is never taken over.
TEST_F(NamedMutexIpc, NamesOfEndedProcessesAreFreedForNewOnes) {
    NamedMutex* kept = NamedMutex::open("kept");
    ASSERT_NE(kept, nullptr);
    ChildProcess filler = ChildProcess::spawn("fill", {"gone"});
    const int filled = std::atoi(filler.readLine(lineWaitMs).c_str());
    ASSERT_GT(filled, 4000);
    EXPECT_EQ(NamedMutex::open("refused"), nullptr) << "every slot is in use";

    filler.kill();
    filler.wait();
    NamedMutex* fresh = NamedMutex::open("fresh");
    ASSERT_NE(fresh, nullptr);
    // The name kept in use still stands for the same mutex in another process.
    ASSERT_TRUE(acquired(kept->lock()));
    ChildProcess other = ChildProcess::spawn("try", {"kept", "50"});
    EXPECT_EQ(other.readLine(lineWaitMs), "timeout");
    kept->unlock();
}

TEST_F(NamedMutexIpc, HeldElsewhereTimesOutThenIsFree) {
    const std::string release = RuntimeDir::namespaceDir() + "/release";
    ChildProcess holder = ChildProcess::spawn("hold", {"OstrixDataMutex3", release});
    ASSERT_EQ(holder.readLine(lineWaitMs), "held");

    ChildProcess waiter = ChildProcess::spawn("try", {"OstrixDataMutex3", "50"});
    EXPECT_EQ(waiter.readLine(lineWaitMs), "timeout");
    ChildProcess other = ChildProcess::spawn("try", {"OstrixDataMutex4", "50"});
    EXPECT_EQ(other.readLine(lineWaitMs), "acquired") << "another name is never blocked";

    // A waiter asleep in its wait when the holder lets go gets it. After "waiting" the only
    // sleep left to it is the wait itself.
    ChildProcess patient =
        ChildProcess::spawn("try", {"OstrixDataMutex3", std::to_string(lockWaitMs), "announce"});
    ASSERT_EQ(patient.readLine(lineWaitMs), "waiting");
    ASSERT_TRUE(waitUntilAsleep(patient.pid()));
    createFile(release);
    EXPECT_EQ(patient.readLine(lineWaitMs), "acquired");
    EXPECT_EQ(holder.wait(), 0);
}

// However the owner's process ends with the mutex held (killed, or exit() while the main thread
// or a worker holds it), the next owner in another process gets it, told it was abandoned, and
// the owner after that sees an ordinary mutex again.
TEST_F(NamedMutexIpc, OwnerEndingWhileHoldingLeavesItAbandoned) {
    ASSERT_TRUE(NamedMutex::holdRegistry());
    struct Case {
        const char* how;
        const char* role;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"killed", "hold", {"GorrickDispatchMutex"}},
        {"exits holding it", "exitHolding", {"GorrickReplyMutex", "main"}},
        {"exits while a worker holds it", "exitHolding", {"GorrickQueueMutex", "worker"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ChildProcess owner = ChildProcess::spawn(c.role, c.args);
        ASSERT_EQ(owner.readLine(lineWaitMs), "held");
        if (std::string(c.role) == "hold") {
            owner.kill();
            owner.wait();
        } else {
            EXPECT_EQ(owner.wait(), 0);
        }

        NamedMutex* m = NamedMutex::open(c.args[0]);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->lock(lockWaitMs), LockResult::Abandoned);
        ASSERT_TRUE(m->unlock());

        ChildProcess next = ChildProcess::spawn("try", {c.args[0], std::to_string(lockWaitMs)});
        EXPECT_EQ(next.readLine(lineWaitMs), "acquired");
    }
}

TEST_F(NamedMutexIpc, ExcludesAcrossProcesses) {
    SharedSection section;
    ASSERT_TRUE(section.open("counter", sizeof(Counter), nullptr));
    // No wait here is meant to time out, however loaded the machine.
    setenv("KALVORIS_IPC_WAIT_MS", std::to_string(lockWaitMs).c_str(), 1);
    constexpr int children = 4;
    constexpr int times = 5000;
    // All start together, so that they do contend however slowly each one starts.
    const std::string start = RuntimeDir::namespaceDir() + "/start";
    std::vector<ChildProcess> workers;
    for (int i = 0; i < children; ++i) {
        workers.push_back(ChildProcess::spawn("count", {std::to_string(times), start}));
    }
    for (auto& w : workers) {
        ASSERT_EQ(w.readLine(lineWaitMs), "ready");
    }
    createFile(start);
    for (auto& w : workers) {
        EXPECT_EQ(w.wait(), 0);
    }
    EXPECT_EQ(static_cast<Counter*>(section.data())->value, long{children} * times);
}

TEST_F(NamedMutexIpc, NamespacesDoNotShareMutexes) {
    NamedMutex* m = NamedMutex::open("VenlowDispatchMutex");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->lock(), LockResult::Acquired);
    {
        IpcTestNamespace other(300);
        ChildProcess waiter = ChildProcess::spawn("try", {"VenlowDispatchMutex", "50"});
        EXPECT_EQ(waiter.readLine(lineWaitMs), "acquired");
    }
    setenv("KALVORIS_IPC_NS", ns.name().c_str(), 1);
    EXPECT_TRUE(m->unlock());
}

TEST_F(NamedMutexIpc, RecursiveForItsOwnerOnly) {
    NamedMutex* m = NamedMutex::open("OstrixHandleMutex0");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(NamedMutex::open("OstrixHandleMutex0"), m);
    ASSERT_EQ(m->lock(), LockResult::Acquired);
    ASSERT_EQ(m->lock(), LockResult::Acquired);
    ASSERT_TRUE(m->unlock());
    // Still held once: another process cannot have it.
    ChildProcess waiter = ChildProcess::spawn("try", {"OstrixHandleMutex0", "50"});
    EXPECT_EQ(waiter.readLine(lineWaitMs), "timeout");
    ASSERT_TRUE(m->unlock());
    EXPECT_FALSE(m->unlock());
}

TEST_F(NamedMutexIpc, NamesThatCannotBeMadeGiveNoMutex) {
    EXPECT_EQ(NamedMutex::open(""), nullptr);
    EXPECT_EQ(NamedMutex::open(std::string(NamedMutex::maxNameLength + 1, 'x')), nullptr);
    EXPECT_NE(NamedMutex::open(std::string(NamedMutex::maxNameLength, 'x')), nullptr);
}

TEST(NamedMutexWait, ShortenedOnlyInAnExplicitNamespace) {
    struct Case {
        const char* ns;
        const char* waitMs;
        int expected;
    };
    const Case cases[] = {
        {nullptr, "100", 60000}, {"tw", "100", 100},   {"tw", "90000", 60000},
        {"tw", "-5", 60000},     {"tw", "12x", 60000}, {"tw", nullptr, 60000},
    };
    for (const Case& c : cases) {
        c.ns ? setenv("KALVORIS_IPC_NS", c.ns, 1) : unsetenv("KALVORIS_IPC_NS");
        c.waitMs ? setenv("KALVORIS_IPC_WAIT_MS", c.waitMs, 1) : unsetenv("KALVORIS_IPC_WAIT_MS");
        EXPECT_EQ(NamedMutex::defaultWaitMs(), c.expected)
            << (c.ns ? c.ns : "-") << " " << (c.waitMs ? c.waitMs : "-");
    }
    unsetenv("KALVORIS_IPC_NS");
    unsetenv("KALVORIS_IPC_WAIT_MS");
}

} // namespace
