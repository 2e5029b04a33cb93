#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace kalvoris::ipc;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

// Takes the mutex, reports "held", then holds it until killed or, given a path, until that
// file exists.
int holdMain(const std::vector<std::string>& args) {
    NamedMutex* m = NamedMutex::open(args.at(0));
    if (m == nullptr || !acquired(m->lock())) {
        return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (args.size() < 2 || access(args[1].c_str(), F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m->unlock();
    return 0;
}

// Reports what one timed wait gave: "acquired", "abandoned" or "timeout".
int tryMain(const std::vector<std::string>& args) {
    NamedMutex* m = NamedMutex::open(args.at(0));
    if (m == nullptr) {
        std::printf("unmade\n");
        return 0;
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

// Adds 1 to a shared counter `times` times under the mutex, with a non-atomic read and write
// apart, so any gap in the exclusion loses counts.
int countMain(const std::vector<std::string>& args) {
    SharedSection section;
    if (!section.open("counter", sizeof(Counter), nullptr)) {
        return 3;
    }
    auto* counter = static_cast<volatile Counter*>(section.data());
    NamedMutex* m = NamedMutex::open("CountMutex");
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

const bool childRoles = kalvoris::test::runChildRoles({
    {"hold", holdMain},
    {"try", tryMain},
    {"count", countMain},
});

class NamedMutexIpc : public ::testing::Test {
protected:
    IpcTestNamespace ns{300};
};

TEST_F(NamedMutexIpc, HeldElsewhereTimesOutThenIsFree) {
    const std::string release = RuntimeDir::namespaceDir() + "/release";
    ChildProcess holder = ChildProcess::spawn("hold", {"OstrixDataMutex3", release});
    ASSERT_EQ(holder.readLine(), "held");

    ChildProcess waiter = ChildProcess::spawn("try", {"OstrixDataMutex3", "50"});
    EXPECT_EQ(waiter.readLine(), "timeout");
    ChildProcess other = ChildProcess::spawn("try", {"OstrixDataMutex4", "50"});
    EXPECT_EQ(other.readLine(), "acquired") << "another name is never blocked";

    // A waiter still waiting when the holder lets go gets it.
    ChildProcess patient = ChildProcess::spawn("try", {"OstrixDataMutex3", "20000"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::fclose(std::fopen(release.c_str(), "w"));
    EXPECT_EQ(patient.readLine(), "acquired");
    EXPECT_EQ(holder.wait(), 0);
}

TEST_F(NamedMutexIpc, OwnerKilledWhileHoldingCountsAsAcquired) {
    ASSERT_TRUE(NamedMutex::holdRegistry());
    ChildProcess holder = ChildProcess::spawn("hold", {"GorrickDispatchMutex"});
    ASSERT_EQ(holder.readLine(), "held");
    holder.kill();
    holder.wait();

    NamedMutex* m = NamedMutex::open("GorrickDispatchMutex");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->lock(1000), LockResult::Abandoned);
    ASSERT_TRUE(m->unlock());

    // Made consistent: the next owner sees an ordinary mutex.
    ChildProcess next = ChildProcess::spawn("try", {"GorrickDispatchMutex", "1000"});
    EXPECT_EQ(next.readLine(), "acquired");
}

TEST_F(NamedMutexIpc, ExcludesAcrossProcesses) {
    SharedSection section;
    ASSERT_TRUE(section.open("counter", sizeof(Counter), nullptr));
    // No wait here is meant to time out, however loaded the machine.
    setenv("KALVORIS_IPC_WAIT_MS", "60000", 1);
    constexpr int children = 4;
    constexpr int times = 5000;
    std::vector<ChildProcess> workers;
    for (int i = 0; i < children; ++i) {
        workers.push_back(ChildProcess::spawn("count", {std::to_string(times)}));
    }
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
        EXPECT_EQ(waiter.readLine(), "acquired");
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
    EXPECT_EQ(waiter.readLine(), "timeout");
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
