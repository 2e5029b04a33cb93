// Readers of Ostrix and Venlow that sleep while their queue is empty: woken by writers of other
// processes, losing nothing, and still reading writers that know no wake-up.
#include "core/marketdata/QuoteEntryCopy.h"
#include "core/marketdata/sources/MTUpdateThread.h"
#include "core/marketdata/sources/SaxoUpdateThread.h"
#include "core/services/PlainMainWindowServices.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"
#include "platform/ipc/WakeWord.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/WaitFor.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

using namespace kalvoris::exchange;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;
using kalvoris::test::WaitFor;

namespace {

constexpr int Writers = 3;
// Quotes a writer may have in flight: all writers together stay below the 750 quotes that a
// compaction could drop unread, so a reader that is woken loses none.
constexpr int InFlight = 200;

// Shared by the processes of the loss test, beside the library.
struct Flow {
    std::atomic<std::int64_t> read[Writers];
    kalvoris::ipc::WakeWord room;
};

int arg(const std::vector<std::string>& args, std::size_t i) {
    return std::atoi(args.at(i).c_str());
}

// Loads Ostrix; with "old", the build whose writers know no wake-up (they only post their
// window message, as an older build does).
bool loadOstrix(OstrixLibrary& o, bool old) {
    if (!old) {
        return o.load(std::string(KALVORIS_BIN_DIR) + "/" + OstrixLibrary::fileName);
    }
    setenv("KALVORIS_TEST_NO_WAKE_UP", "1", 1);
    return o.load(std::string(KALVORIS_FAULT_LIBRARIES) + "/" + OstrixLibrary::fileName);
}

// Sleeps in WaitData on system args[0] without a time-out worth the name, then says what it
// found.
int sleeperMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    const int system = arg(args, 0);
    const int rc = o.WaitData(system, 600000);
    QuoteEntry q{};
    PositionEntry p{};
    const int quote = o.GetData(system, &q);
    const int position = o.GetPosition(system, &p);
    std::printf("%d quote %d %g position %d %g\n", rc, quote, quote == 1 ? q.price1 : 0.0, position,
                position == 1 ? p.position : 0.0);
    return 0;
}

// Takes the args[1] quotes waiting for system args[0], as a reader in a burst of quotes does,
// says so, then sleeps in WaitData as the sleeper does.
int burstSleeperMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    const int system = arg(args, 0);
    QuoteEntry q{};
    int taken = 0;
    while (o.GetData(system, &q) == 1) {
        ++taken;
    }
    std::printf("took %d\n", taken);
    std::fflush(stdout);
    const int rc = o.WaitData(system, 600000);
    const int quote = o.GetData(system, &q);
    std::printf("%d quote %d %g\n", rc, quote, quote == 1 ? q.price1 : 0.0);
    return 0;
}

// Sleeps in WaitReply for command 5 of key 3 to system args[0], then takes the reply.
int replySleeperMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    const int system = arg(args, 0);
    const int rc = o.WaitReply(system, 5, 3, 600000);
    ExtendedReplyEntry reply{};
    const int taken = o.GetExtendedReply(system, 5, 3, &reply);
    std::printf("%d %d %g\n", rc, taken, reply.value);
    return 0;
}

// Writer w ("new" or "old") of the loss test: quotes 1..count to system args[2] (w × 10^6 + n
// in price1), never more than InFlight ahead of what the reader has taken of them.
int flowWriterMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    if (!loadOstrix(o, args.at(0) == "old")) {
        return 2;
    }
    kalvoris::ipc::SharedSection section;
    if (!section.open("flow", sizeof(Flow), nullptr)) {
        return 3;
    }
    auto* flow = static_cast<Flow*>(section.data());
    const int w = arg(args, 1);
    const int system = arg(args, 2);
    const int count = arg(args, 3);
    for (int n = 1; n <= count; ++n) {
        while (n - flow->read[w].load() > InFlight) {
            kalvoris::ipc::sleepUnless(flow->room, 1000,
                                       [&] { return n - flow->read[w].load() <= InFlight; });
        }
        if (o.SetDataForSystem(system, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, w * 1000000.0 + n, 1.0,
                               0) != 1) {
            return 4;
        }
    }
    return 0;
}

// Writes args[2] quotes (prices 1, 2, ...) to system args[1] with the "new" or "old" build.
int quotesMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    if (!loadOstrix(o, args.at(0) == "old")) {
        return 2;
    }
    const int system = arg(args, 1);
    for (int n = 1; n <= arg(args, 2); ++n) {
        o.SetDataForSystem(system, 7, "EURUSD", 1, 2, 2024, 10, 0, 0, n, n - 0.5, 0);
    }
    return 0;
}

// A writer with the fault points' room wait (KALVORIS_TEST_ROOM_WAIT_MS): quotes 1..args[1] to
// system args[0] as fast as it can.
int floodMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    if (!o.load(std::string(KALVORIS_FAULT_LIBRARIES) + "/" + OstrixLibrary::fileName)) {
        return 2;
    }
    const int system = arg(args, 0);
    for (int n = 1; n <= arg(args, 1); ++n) {
        if (o.SetDataForSystem(system, 7, "EURUSD", 1, 2, 2024, 10, 0, 0, n, -n, 0) != 1) {
            return 3;
        }
    }
    std::printf("written\n");
    return 0;
}

int venlowQuoteMain(const std::vector<std::string>& args) {
    VenlowLibrary v;
    kalvoris::test::loadExchangeLibrary(v);
    v.SetDataForSystem(arg(args, 0), 7, "EUR/USD", 1, 2, 2024, 10, 0, 0, 1.25, 1.24, 0);
    return 0;
}

const bool childRoles = kalvoris::test::runChildRoles({
    {"sleeper", sleeperMain},
    {"burstsleeper", burstSleeperMain},
    {"flowwriter", flowWriterMain},
    {"quotes", quotesMain},
    {"venlowquote", venlowQuoteMain},
    {"flood", floodMain},
    {"replysleeper", replySleeperMain},
});

// The word that the readers of a system sleep on, as the library keeps it beside its section.
class WakeWords {
public:
    explicit WakeWords(const char* library) {
        const std::string path =
            kalvoris::ipc::RuntimeDir::objectPath(library + std::string(".wake"));
        fd_ = open(path.c_str(), O_RDWR);
        if (fd_ >= 0) {
            data_ = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        }
    }
    ~WakeWords() {
        if (data_ != MAP_FAILED && data_ != nullptr) {
            munmap(data_, 4096);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool mapped() const { return data_ != MAP_FAILED && data_ != nullptr; }
    // Whether a reader of the system has announced its sleep (one cache line per system).
    bool sleeperOf(int system) const { return wordAt(64 * system); }
    // Whether a waiter for a reply to the system has announced its sleep.
    bool replySleeperOf(int system) const { return wordAt(64 * (25 + system)); }
    // Whether a writer to the system waits for room; those words follow the readers' words of
    // the 25 systems' quotes and replies.
    bool writerWaitingForRoomOf(int system) const { return wordAt(64 * (50 + system)); }
    // Leaves what a reader of the system asleep in a burst of quotes leaves when it dies there:
    // its ask to be woken only once `quotes` wait, after its readers' word and time.
    void leaveBurstAsk(int system, std::uint32_t quotes) {
        auto* ask = reinterpret_cast<std::atomic<std::uint32_t>*>(static_cast<char*>(data_) +
                                                                  64 * system + 8);
        ask->store(quotes);
    }

private:
    bool wordAt(std::size_t offset) const {
        const auto* word = reinterpret_cast<const std::atomic<std::uint32_t>*>(
            static_cast<const char*>(data_) + offset);
        return word->load() == 1;
    }

    int fd_ = -1;
    void* data_ = nullptr;
};

class SleepingReader : public ::testing::Test {
protected:
    void SetUp() override { kalvoris::test::loadExchangeLibrary(o); }
    IpcTestNamespace ns{2000};
    OstrixLibrary o;
};

// A reader asleep in another process wakes for a quote, a quote through a relation and a
// position, and finds it there.
TEST_F(SleepingReader, IsWokenByTheWriterOfAnotherProcess) {
    struct Case {
        const char* what;
        int system;
        std::string expected;
    };
    const Case cases[] = {
        {"quote", 3, "1 quote 1 1.25 position 0 0"},
        {"quote through a relation", 4, "1 quote 1 1.5 position 0 0"},
        {"position", 5, "1 quote 0 0 position 1 2.5"},
    };
    ASSERT_EQ(o.SetRelation(4, 77, "GBPUSD"), 1);
    WakeWords words("libostrix.so");
    ASSERT_TRUE(words.mapped());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess sleeper = ChildProcess::spawn("sleeper", {std::to_string(c.system)});
        ASSERT_TRUE(WaitFor([&] { return words.sleeperOf(c.system); }));
        switch (c.system) {
        case 3:
            ASSERT_EQ(o.SetDataForSystem(3, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, 1.25, 1.2, 0), 1);
            break;
        case 4:
            ASSERT_EQ(o.SetData(77, "GBPUSD", 1, 2, 2024, 10, 0, 0, 1.5, 1.4, 0), 1);
            break;
        default:
            ASSERT_EQ(o.SetPosition(5, 5, "EURUSD", 2.5), 1);
        }
        EXPECT_EQ(sleeper.readLine(), c.expected);
        EXPECT_EQ(sleeper.wait(), 0);
    }
}

TEST_F(SleepingReader, WaitDataTellsRecordsWaitingTimeOutsAndWrongSystems) {
    EXPECT_EQ(o.WaitData(6, 0), 0) << "nothing there";
    EXPECT_EQ(o.WaitData(6, 20), 0) << "nothing came";
    ASSERT_EQ(o.SetDataForSystem(6, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, 1.25, 1.2, 0), 1);
    EXPECT_EQ(o.WaitData(6, 600000), 1) << "a quote waits";
    QuoteEntry q{};
    ASSERT_EQ(o.GetData(6, &q), 1);
    EXPECT_EQ(o.WaitData(6, 0), 0);
    ASSERT_EQ(o.SetPosition(6, 5, "EURUSD", 1), 1);
    EXPECT_EQ(o.WaitData(6, 600000), 1) << "a position waits";
    EXPECT_EQ(o.WaitData(25, 0), -1);
    EXPECT_EQ(o.WaitData(-1, 0), -1);
    EXPECT_EQ(o.WakeData(25), -1);
    EXPECT_EQ(o.WakeData(6), 1);
}

// A quote for a system whose reader sleeps on the wake-up posts no window message: the reader
// is woken without it. Once no reader has waited for a while, the messages come again, for a
// reader that knows only them.
TEST_F(SleepingReader, WindowMessageOnlyWhileNoReaderWaitsOnTheWakeUp) {
    constexpr int System = 12;
    WakeWords words("libostrix.so");
    ASSERT_TRUE(words.mapped());
    kalvoris::ipc::MessageWindow window;
    ASSERT_TRUE(window.create());
    ASSERT_EQ(o.SetHandle(System, window.handle()), 1);

    ChildProcess sleeper = ChildProcess::spawn("sleeper", {std::to_string(System)});
    ASSERT_TRUE(WaitFor([&] { return words.sleeperOf(System); }));
    ASSERT_EQ(o.SetDataForSystem(System, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, 1.25, 1.2, 0), 1);
    EXPECT_EQ(sleeper.readLine(), "1 quote 1 1.25 position 0 0");
    EXPECT_EQ(sleeper.wait(), 0);
    kalvoris::ipc::WindowMessage m{};
    // The message, had it been posted, is on the socket before SetDataForSystem returns.
    EXPECT_FALSE(window.receive(m)) << "posted although the reader was woken";

    // Nobody waits any more: a later quote brings the message.
    double price = 2;
    EXPECT_TRUE(WaitFor([&] {
        o.SetDataForSystem(System, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, price, 1.2, 0);
        price += 1;
        return window.waitReceive(m, 10);
    }));
    EXPECT_EQ(m.message, WM_MT_DATA);
    // A poll that does not sleep does not count as waiting on the wake-up.
    QuoteEntry q{};
    while (o.GetData(System, &q) == 1) {
    }
    EXPECT_EQ(o.WaitData(System, 0), 0);
    ASSERT_EQ(o.SetDataForSystem(System, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, 9, 1.2, 0), 1);
    EXPECT_TRUE(window.waitReceive(m, 60000));
    o.SetHandle(System, 0);
}

// A reader that took a burst of quotes asks to be woken only once many wait: a lone quote that
// follows is found by the reader itself soon after. A reader that died so asleep leaves nothing
// that keeps the next sleeper from being woken by a single quote.
TEST_F(SleepingReader, ReaderInABurstFindsALoneQuoteAndLeavesNothingBehind) {
    constexpr int System = 13;
    constexpr int Burst = 100;
    WakeWords words("libostrix.so");
    ASSERT_TRUE(words.mapped());
    for (int n = 1; n <= Burst; ++n) {
        ASSERT_EQ(o.SetDataForSystem(System, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, n, 1.2, 0), 1);
    }
    ChildProcess reader = ChildProcess::spawn("burstsleeper", {std::to_string(System)});
    ASSERT_EQ(reader.readLine(), "took 100");
    ASSERT_TRUE(WaitFor([&] { return words.sleeperOf(System); }));
    ASSERT_EQ(o.SetDataForSystem(System, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, 101, 1.2, 0), 1);
    ASSERT_EQ(reader.readLine(), "1 quote 1 101");
    EXPECT_EQ(reader.wait(), 0);

    // The word is cleared, so that the next sleeper seen is the new one.
    ASSERT_EQ(o.WakeData(System), 1);
    words.leaveBurstAsk(System, 1000);
    ChildProcess sleeper = ChildProcess::spawn("sleeper", {std::to_string(System)});
    ASSERT_TRUE(WaitFor([&] { return words.sleeperOf(System); }));
    ASSERT_EQ(o.SetDataForSystem(System, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, 7, 1.2, 0), 1);
    ASSERT_EQ(sleeper.readLine(), "1 quote 1 7 position 0 0");
    EXPECT_EQ(sleeper.wait(), 0);
}

// Several writers, one of them of an older build, feed a reader that sleeps whenever it has
// caught up: every quote arrives once and in its writer's order, and the reader did sleep.
TEST_F(SleepingReader, LosesNothingFromSeveralWritersWhileItSleepsBetweenThem) {
    kalvoris::ipc::SharedSection section;
    ASSERT_TRUE(section.open("flow", sizeof(Flow), nullptr));
    auto* flow = static_cast<Flow*>(section.data());
    constexpr int System = 8;
    constexpr int Count = 20000;
    std::vector<ChildProcess> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.push_back(
            ChildProcess::spawn("flowwriter", {w == 2 ? "old" : "new", std::to_string(w),
                                               std::to_string(System), std::to_string(Count)}));
    }
    int next[Writers] = {1, 1, 1};
    int sleeps = 0;
    int wrong = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto allRead = [&] {
        for (int n : next) {
            if (n <= Count) {
                return false;
            }
        }
        return true;
    };
    while (!allRead() && std::chrono::steady_clock::now() < deadline) {
        QuoteEntry q{};
        while (o.GetData(System, &q) == 1) {
            const int w = static_cast<int>(q.price1) / 1000000;
            const int n = static_cast<int>(q.price1) % 1000000;
            if (w < 0 || w >= Writers || n != next[w]) {
                ++wrong;
                continue;
            }
            ++next[w];
            flow->read[w].store(n);
        }
        kalvoris::ipc::wakeSleepers(flow->room);
        if (!allRead()) {
            // The old writer wakes nobody: its quotes are found when the sleep's turn ends.
            ++sleeps;
            o.WaitData(System, 50);
        }
    }
    for (ChildProcess& writer : writers) {
        EXPECT_EQ(writer.wait(), 0);
    }
    EXPECT_EQ(wrong, 0);
    for (int w = 0; w < Writers; ++w) {
        EXPECT_EQ(next[w], Count + 1) << "writer " << w;
    }
    EXPECT_GT(sleeps, 0);
}

// A waiter for a reply sleeps through replies to other commands and wakes for its own, which
// it leaves for the getter; the others stay too.
TEST_F(SleepingReader, ReplyWaiterWakesForItsOwnReplyOnly) {
    constexpr int System = 11;
    WakeWords words("libostrix.so");
    ASSERT_TRUE(words.mapped());
    ChildProcess waiter = ChildProcess::spawn("replysleeper", {std::to_string(System)});
    ASSERT_TRUE(WaitFor([&] { return words.replySleeperOf(System); }));
    ASSERT_EQ(o.SetReply(System, 6, 3, 0, 1.0), 1) << "another command";
    ASSERT_EQ(o.SetReply(System, 5, 4, 0, 2.0), 1) << "another key";
    // Woken by them, it goes back to sleep.
    ASSERT_TRUE(WaitFor([&] { return words.replySleeperOf(System); }));
    const char text[20] = "EURUSD";
    ASSERT_EQ(o.SetExtendedReply(System, 5, 3, 0, 3.0, text), 1);
    EXPECT_EQ(waiter.readLine(), "1 1 3");
    EXPECT_EQ(waiter.wait(), 0);
    ReplyEntry r{};
    EXPECT_EQ(o.GetReply(System, 6, 3, &r), 1);
    EXPECT_EQ(o.GetReply(System, 5, 4, &r), 1);
    EXPECT_EQ(o.WaitReply(System, 7, 3, 0), 0);
    ASSERT_EQ(o.SetReply(System, 7, 3, 0, 1.0), 1);
    EXPECT_EQ(o.WaitReply(System, 7, 3, 600000), 1) << "a reply already there";
    EXPECT_EQ(o.WaitReply(25, 7, 3, 0), -1);
}

// A writer that fills the queue while its reader is late waits for room instead of dropping
// quotes nobody has read: the reader gets every one, in order.
TEST_F(SleepingReader, WriterWaitsForTheReaderRatherThanDropUnreadQuotes) {
    constexpr int System = 10;
    constexpr int Count = 2500;
    WakeWords words("libostrix.so");
    ASSERT_TRUE(words.mapped());
    setenv("KALVORIS_TEST_ROOM_WAIT_MS", "600000", 1);
    ChildProcess writer = ChildProcess::spawn("flood", {std::to_string(System), "2500"});
    unsetenv("KALVORIS_TEST_ROOM_WAIT_MS");
    ASSERT_TRUE(WaitFor([&] { return words.writerWaitingForRoomOf(System); }));
    int next = 1;
    while (next <= Count) {
        QuoteEntry q{};
        const int rc = o.GetData(System, &q);
        ASSERT_GE(rc, 0);
        if (rc == 0) {
            ASSERT_EQ(o.WaitData(System, 60000), 1) << "after quote " << next - 1;
            continue;
        }
        ASSERT_EQ(q.price1, next) << "lost or out of order";
        ++next;
    }
    EXPECT_EQ(writer.readLine(), "written");
    EXPECT_EQ(writer.wait(), 0);
}

// The program's readers sleep on the wake-up: quotes of writers of either build reach the
// history queue, and Terminate ends them however long their wait.
class ReaderThreads : public SleepingReader {
protected:
    void TearDown() override { WorkerThread::ShutdownAll(); }

    kalvoris::SharedLocks locks;
    kalvoris::PlainMainWindowServices services;
    TIncomingQueue history;
    TradingStructure structure;
    QuoteSourceContext context{&locks, [this] { return &history; }, &structure, &services};
    std::atomic<uint8_t> connected{1};
    std::atomic<uint8_t> notConnected{0};
    // Unloaded only after the threads that call it have ended.
    VenlowLibrary v;
};

TEST_F(ReaderThreads, MetaTraderReaderTakesQuotesOfWritersOfEitherBuild) {
    structure.SystemID = 9;
    auto thread =
        WorkerThread::Create<MTUpdateThread>(context, o.GetData, o.GetPosition, connected);
    thread->SetWakeUp(o.WaitData, o.WakeData);
    thread->Resume();
    WakeWords words("libostrix.so");
    ASSERT_TRUE(WaitFor([&] { return words.sleeperOf(9); })) << "asleep on the wake-up";

    ChildProcess current = ChildProcess::spawn("quotes", {"new", "9", "3"});
    EXPECT_EQ(current.wait(), 0);
    ASSERT_TRUE(WaitFor([&] { return history.Count() == 3; }));
    // No window message is passed on here: the thread finds them when its sleep's turn ends.
    ChildProcess old = ChildProcess::spawn("quotes", {"old", "9", "2"});
    EXPECT_EQ(old.wait(), 0);
    ASSERT_TRUE(WaitFor([&] { return history.Count() == 5; }));
    int count = 0;
    for (double expected : {1, 2, 3, 1, 2}) {
        auto item = history.TakeFirst(count);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Kind, ikMTQuote);
        EXPECT_DOUBLE_EQ(item->DataAs<QuoteEntryCopy>()->Offer, expected);
    }
}

TEST_F(ReaderThreads, VenlowReaderIsWokenByABridgeProcess) {
    kalvoris::test::loadExchangeLibrary(v);
    structure.SystemID = 4;
    auto thread =
        WorkerThread::Create<SaxoUpdateThread>(context, v.GetData, connected, notConnected);
    thread->SetWakeUp(v.WaitData, v.WakeData);
    thread->Resume();
    WakeWords words("libvenlow.so");
    ASSERT_TRUE(WaitFor([&] { return words.sleeperOf(4); }));
    ChildProcess bridge = ChildProcess::spawn("venlowquote", {"4"});
    EXPECT_EQ(bridge.wait(), 0);
    ASSERT_TRUE(WaitFor([&] { return history.Count() == 1; }));
    int count = 0;
    auto item = history.TakeFirst(count);
    EXPECT_EQ(item->Kind, ikSaxoQuote);
    EXPECT_DOUBLE_EQ(item->DataAs<QuoteEntryCopy>()->Offer, 1.25);
}

} // namespace
