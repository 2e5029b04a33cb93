// A terminal's side that sleeps while no command waits for it: woken by the program of another
// process, and still served by programs of an older build that wake nobody.
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace kalvoris;
using namespace kalvoris::exchange;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;
using kalvoris::test::WaitFor;

namespace {

constexpr int Key = 41;

// Sleeps in WaitCommand for the key without a time-out worth the name, then says what waits.
int sideMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    std::printf("sleeping\n");
    std::fflush(stdout);
    const int rc = o.WaitCommand(std::atoi(args.at(0).c_str()), 600000);
    std::printf("%d %d\n", rc, o.GetCommand(Key));
    return 0;
}

// Queues command args[0] to the key with the "new" or the "old" build (which knows no wake-up).
int programMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    if (args.at(1) == "old") {
        setenv("KALVORIS_TEST_NO_WAKE_UP", "1", 1);
        if (!o.load(std::string(KALVORIS_FAULT_LIBRARIES) + "/" + OstrixLibrary::fileName)) {
            return 2;
        }
        std::printf("wait %d\n", o.WaitCommand(Key, 0));
    } else {
        kalvoris::test::loadExchangeLibrary(o);
    }
    return o.SetCommand(0, std::atoi(args.at(0).c_str()), Key, "EURUSD", 1, 0.1, 1.1, 0, 0, 0) == 1
               ? 0
               : 3;
}

const bool childRoles =
    kalvoris::test::runChildRoles({{"side", sideMain}, {"program", programMain}});

// Whether a side has announced its sleep on the word of `key`, as the library keeps the words
// beside its section: one cache line for each remainder of the key by 64.
bool SideAsleep(int key) {
    const std::string path = kalvoris::ipc::RuntimeDir::objectPath("libostrix.so.commands.wake");
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    void* data = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (data == MAP_FAILED) {
        return false;
    }
    const auto* word =
        reinterpret_cast<const std::atomic<std::uint32_t>*>(static_cast<char*>(data) + 64 * key);
    const bool asleep = word->load() == 1;
    munmap(data, 4096);
    return asleep;
}

class CommandWaiter : public ::testing::Test {
protected:
    void SetUp() override {
        kalvoris::test::loadExchangeLibrary(o);
        ASSERT_EQ(o.SetRelation(0, Key, "EURUSD"), 1);
    }
    IpcTestNamespace ns{2000};
    OstrixLibrary o;
};

TEST_F(CommandWaiter, TellsCommandsWaitingAndTimeOuts) {
    EXPECT_EQ(o.WaitCommand(Key, 0), 0) << "nothing there";
    EXPECT_EQ(o.WaitCommand(Key, 20), 0) << "nothing came";
    EXPECT_EQ(o.WaitCommand(Key + 1, 20), 0) << "a key without a relation sleeps too";
    ASSERT_EQ(o.SetCommand(0, 9, Key, "EURUSD", 1, 0.1, 1.1, 0, 0, 0), 1);
    EXPECT_EQ(o.WaitCommand(Key, 600000), 1) << "a command waits";
    EXPECT_EQ(o.GetCommand(Key), 9) << "left in the queue";
    ASSERT_EQ(o.NextCommand(Key), 1);
    EXPECT_EQ(o.WaitCommand(Key, 0), 0);
}

// A side asleep in another process wakes for the command of the program in a third one.
TEST_F(CommandWaiter, SideIsWokenByTheProgramOfAnotherProcess) {
    ChildProcess side = ChildProcess::spawn("side", {std::to_string(Key)});
    ASSERT_EQ(side.readLine(), "sleeping");
    ASSERT_TRUE(WaitFor([] { return SideAsleep(Key); }));
    ChildProcess program = ChildProcess::spawn("program", {"7", "new"});
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(side.readLine(), "1 7");
    EXPECT_EQ(side.wait(), 0);
}

// A program of an older build wakes nobody: a side that sleeps in short turns still finds its
// command, and the old build has no wait to offer.
TEST_F(CommandWaiter, OldProgramsCommandIsFoundInTurns) {
    ChildProcess program = ChildProcess::spawn("program", {"8", "old"});
    EXPECT_EQ(program.readLine(), "wait -2");
    EXPECT_EQ(program.wait(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (o.GetCommand(Key) != 8 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_GE(o.WaitCommand(Key, 10), 0);
    }
    EXPECT_EQ(o.GetCommand(Key), 8);
}

} // namespace
