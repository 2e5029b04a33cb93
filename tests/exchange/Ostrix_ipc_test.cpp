/*
 * Exercises the Ostrix exchange library's shared section from several processes at once. The
 * fixture loads the library, and the test binary re-runs itself as child processes in named roles.
 * Each role loads its own copy of the library, holds a named mutex, owns a message window or reads
 * a file map, then reports one line on stdout for the parent to read. Tests check return codes,
 * data read back through the API, and raw bytes of the backing file at fixed offsets. Some tests
 * overwrite counters and indexes with pwrite, or kill a child in the middle of a step, to check
 * that the next caller repairs the section.
 */
#include "exchange/ExchangeSection.h"
#include "platform/ipc/FileMapping.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace kalvoris;

using namespace kalvoris::exchange;
using kalvoris::ipc::MessageWindow;
using kalvoris::ipc::NamedMutex;
using kalvoris::ipc::WindowMessage;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

// Parses child argument i with atoi, so text that is not a number gives 0; an index past the end
// throws from at().
int arg(const std::vector<std::string>& args, std::size_t i) {
    return std::atoi(args.at(i).c_str());
}

// Never returns, so a child that holds a mutex or owns a window keeps it until the parent kills
// the process.
[[noreturn]] void sleepForever() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// Child roles: each loads its own copy of the library, as another program would.

int subscribeMain(const std::vector<std::string>& args) {
    // Prints the SetRelation code for system args[0], key args[1] and symbol args[2], which the
    // parent reads back with readLine.
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    std::printf("%d\n", o.SetRelation(arg(args, 0), arg(args, 1), args.at(2).c_str()));
    return 0;
}

// Reports what a loader finds for key 5 / "EURUSD", then subscribes system 1 to it.
int freshMain(const std::vector<std::string>&) {
    // The printf reports the state before this child changes anything; the subscription and quote
    // that follow are what a later loader finds if the section outlived this process.
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    QuoteEntry q{};
    std::printf("count %d data %d\n", o.GetSymbolSubscribersCount(5, "EURUSD"), o.GetData(1, &q));
    o.SetRelation(1, 5, "EURUSD");
    o.SetDataForSystem(1, 5, "EURUSD", 1, 2, 2024, 10, 0, 0, 1.1, 1.0, 0);
    return 0;
}

int setDataMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    // The fixed day 5, year 2024, second 15 and prices 1.2502 / 1.2500 are the values
    // SetDataFeedsEverySubscriberAndNotifiesItsWindow expects to read back for every subscriber.
    std::printf("%d\n", o.SetData(arg(args, 0), args.at(1).c_str(), 5, 1, 2024, 9, 30, 15, 1.2502,
                                  1.2500, QUOTE_STATUS_LIVE));
    return 0;
}

int quoteMain(const std::vector<std::string>& args) {
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    // Times the call so the parent can tell a post to a dead window that returned at once ("fast",
    // under 1000 ms) from one that blocked.
    const auto start = std::chrono::steady_clock::now();
    const int rc = o.SetDataForSystem(arg(args, 0), 5, "EURUSD", 1, 2, 2024, 10, 0, 0, 1.1, 1.0, 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("%d %s\n", rc, ms < 1000 ? "fast" : "slow");
    return 0;
}

int holdMain(const std::vector<std::string>& args) {
    // Exits with code 2 if the mutex cannot be opened or taken; otherwise it announces "held" and
    // keeps the lock until killed, which leaves the mutex owned by a dead process.
    NamedMutex* m = NamedMutex::open(args.at(0));
    if (m == nullptr || !kalvoris::ipc::acquired(m->lock())) {
        return 2;
    }
    std::printf("held\n");
    // Without the flush, "held" could sit in the stdout buffer and the parent's readLine would
    // wait for it indefinitely.
    std::fflush(stdout);
    sleepForever();
}

// Relation 0 of the Ostrix section and where its counters sit.
constexpr std::size_t Rel0 = 196;
// Byte offsets of counters inside relation 0, relative to Rel0. Sym0Subscribers is read in
// CountersLeftWrongByADeadCallerAreRecountedFromTheSlots as the subscriber count of the relation's
// first symbol.
constexpr std::size_t RelSystems = Rel0 + 8;
constexpr std::size_t RelSubscriptions = Rel0 + 12; // int[25]
constexpr std::size_t RelSymbolCount = Rel0 + 112;
constexpr std::size_t Sym0Subscribers = Rel0 + 120 + 20;

// Overwrites 4 bytes of the backing file directly, without the library or any of its mutexes, to
// plant bad values. A failed open does nothing, and the pwrite result is ignored.
void writeIntAt(std::size_t offset, std::int32_t value) {
    const std::string name = kalvoris::ipc::RuntimeDir::objectPath("libostrix.so");
    const int fd = open(name.c_str(), O_RDWR);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = pwrite(fd, &value, sizeof value, offset);
        close(fd);
    }
}

// Dies in the middle of a subscription: the dispatch mutex held, the counters half written.
int dieHalfwayMain(const std::vector<std::string>&) {
    // Takes the dispatch mutex as a subscription would, plants four wrong counters, then dies
    // still holding it. The next caller therefore finds an abandoned mutex and counters that
    // disagree with the slots.
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    NamedMutex* m = NamedMutex::open("OstrixDispatchMutex");
    if (m == nullptr || !kalvoris::ipc::acquired(m->lock())) {
        return 2;
    }
    writeIntAt(RelSymbolCount, 11);
    writeIntAt(RelSystems, 9);
    writeIntAt(RelSubscriptions + 3 * 4, 7);
    writeIntAt(Sym0Subscribers, 5);
    // _exit skips static destructors and atexit handlers, so neither the library copy nor the
    // mutex is released.
    _exit(0);
}

// Prints the handle of a live window, then stays alive so the parent controls when the window
// disappears by killing the child.
int windowMain(const std::vector<std::string>&) {
    MessageWindow w;
    if (!w.create()) {
        return 1;
    }
    std::printf("%d\n", w.handle());
    std::fflush(stdout);
    sleepForever();
}

// Reads a series file map as the program's MetaTrader client does: slot mutex, mapping by name.
int readMapMain(const std::vector<std::string>& args) {
    // The "<key>_<slot>" suffix must match the names CreateFileMap uses for that key and slot; the
    // test holds "OstrixFileMapMutex_9_0" for key 9, slot 0.
    const std::string suffix = args.at(0) + "_" + args.at(1);
    NamedMutex* m = NamedMutex::open("OstrixFileMapMutex_" + suffix);
    kalvoris::ipc::FileMapping map;
    if (m == nullptr ||
        map.open("OstrixFileMap_" + suffix) != kalvoris::ipc::FileMapping::Result::Ok) {
        std::printf("missing\n");
        return 0;
    }
    // args[2] is passed to lock as its wait: 100 in the early read while the writer holds the
    // slot, 2000 once it is free.
    if (!kalvoris::ipc::acquired(m->lock(arg(args, 2)))) {
        std::printf("locked\n");
        return 0;
    }
    int first = 0;
    double third = 0;
    // The int at byte 0 is what SetFileMapIntValue wrote at index 0, and the double at byte 16 is
    // SetFileMapDoubleValue at index 2, which implies 8 bytes per double index. The int written at
    // index 1 lands at bytes 4..7 and disturbs neither value.
    std::memcpy(&first, map.data(), 4);
    std::memcpy(&third, static_cast<char*>(map.data()) + 16, 8);
    // The slot mutex is released before printing, so a slow parent never keeps the writer waiting
    // on this reader.
    m->unlock();
    std::printf("%zu %d %g\n", map.size(), first, third);
    return 0;
}

// A writer with the library's fault points: appends one quote to system args[1] (price
// args[2]) or one command to key args[1] (id args[2]), and is stopped in the compaction that
// makes room for it when KALVORIS_TEST_COMPACTION_STOP says so.
int compactingWriterMain(const std::vector<std::string>& args) {
    // Loads the build with fault points from KALVORIS_FAULT_LIBRARIES instead of the normal one.
    // The parent expects the line "stopped" from this process and kills it then, so "done" is
    // printed only if no stop occurs.
    OstrixLibrary o;
    if (!o.load(std::string(KALVORIS_FAULT_LIBRARIES) + "/" + OstrixLibrary::fileName)) {
        return 2;
    }
    const int target = arg(args, 1);
    const int value = arg(args, 2);
    // Quotes carry price1 = value and price2 = -value, and commands carry id = volume = value. A
    // reader that finds the pair mismatched has seen a torn record.
    const int rc =
        args.at(0) == "quote"
            ? o.SetDataForSystem(target, 5, "EURUSD", 1, 2, 2024, 0, 0, 0, value, -value, 0)
            : o.SetCommand(0, value, target, "EURUSD", 1, value, 0, 0, 0, 0);
    std::printf("done %d\n", rc);
    return 0;
}

// Maps each name passed to ChildProcess::spawn to its role function. The result is held in a
// namespace-scope constant, so the call runs during static initialization.
const bool childRoles = kalvoris::test::runChildRoles({
    {"compactingwriter", compactingWriterMain},
    {"subscribe", subscribeMain},
    {"fresh", freshMain},
    {"setdata", setDataMain},
    {"quote", quoteMain},
    {"hold", holdMain},
    {"diehalfway", dieHalfwayMain},
    {"window", windowMain},
    {"readmap", readMapMain},
});

// Each test has its own IpcTestNamespace and library instance. Because ns is declared before o, it
// is constructed first and destroyed last.
class OstrixIpc : public ::testing::Test {
protected:
    // Loads the library into o before every test body, so the fixture itself is one user of the
    // shared section for the whole test.
    void SetUp() override { kalvoris::test::loadExchangeLibrary(o); }

    // The raw shared object, as a program outside this system would map it.
    std::vector<unsigned char> sectionBytes() {
        // Reads OstrixSection::Size bytes of the backing file from offset 0, as a process outside
        // the library would. On a failed open or short read it records the failure but still
        // returns the zero-filled vector.
        const std::string name = kalvoris::ipc::RuntimeDir::objectPath("libostrix.so");
        const int fd = open(name.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        std::vector<unsigned char> bytes(OstrixSection::Size);
        EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        close(fd);
        return bytes;
    }

    // Appends count commands to key's queue with consecutive ids from firstId. An ASSERT failure
    // returns only from this helper, not from the calling test.
    void fillCommands(int key, int count, int firstId = 1) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(o.SetCommand(0, firstId + i, key, "EURUSD", 1, 0, 0, 0, 0, 0), 1);
        }
    }

    IpcTestNamespace ns{300};
    OstrixLibrary o;
};

// Copies through memcpy so offsets that are not 4-aligned can be read without undefined behaviour.
std::int32_t intAt(const std::vector<unsigned char>& b, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Compares a table of offsets with the values a new section must hold. The offset is printed with
// each failure. The entry at 196 + 19 * 9808 + 2604 probes the same field as 196 + 2604, 19
// strides of 9808 bytes further.
TEST_F(OstrixIpc, InitialImageSitsAtTheSharedOffsets) {
    const auto b = sectionBytes();
    struct Field {
        std::size_t offset;
        std::int32_t value;
    };
    const Field fields[] = {
        {0, 25},          {4, 0},
        {104, 0},         {108, -1},
        {184, -1},        {188, 0},
        {192, -1},        {196 + 2600, -1},
        {196 + 2604, -1}, {196 + 19 * 9808 + 2604, -1},
        {196356, -1},     {196552, -1},
        {196556, 100},    {276560, 0},
        {276660, 100},    {336764, 20},
        {360768, -1},     {360964, -1},
        {360968, 1000},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(intAt(b, f.offset), f.value) << "offset " << f.offset;
    }
}

TEST_F(OstrixIpc, SubscriptionsAreSeenAcrossProcesses) {
    // Reading a's line before spawning b makes the two subscriptions happen in turn. The parent's
    // count of 2 then shows both children's writes reached its own mapping.
    ChildProcess a = ChildProcess::spawn("subscribe", {"3", "5", "EURUSD"});
    EXPECT_EQ(a.readLine(), "1");
    ChildProcess b = ChildProcess::spawn("subscribe", {"7", "5", "EURUSD"});
    EXPECT_EQ(b.readLine(), "1");
    a.wait();
    b.wait();
    EXPECT_EQ(o.GetSymbolSubscribersCount(5, "EURUSD"), 2);
    EXPECT_EQ(o.DeleteRelation(3, 5, "EURUSD"), 1);
    EXPECT_EQ(o.GetSymbolSubscribersCount(5, "EURUSD"), 1);

    // Raw bytes: relation 0 holds key 5, two systems seen once each, symbol 0 with system 7.
    const auto bytes = sectionBytes();
    // After system 3 leaves, relation 0 holds key 5 with one system. The symbol name starts one
    // byte into symbol 0, and system 7's entry in that symbol sits at +120 + 24 + 7 * 4.
    EXPECT_EQ(bytes[196], 1);
    EXPECT_EQ(intAt(bytes, 196 + 4), 5);
    EXPECT_EQ(intAt(bytes, 196 + 8), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[196 + 120 + 1])), "EURUSD");
    EXPECT_EQ(intAt(bytes, 196 + 120 + 24 + 7 * 4), 1);
}

TEST_F(OstrixIpc, RelationAndSymbolTable) {
    // Codes used here: 1 for success, -1 for a system outside 0..24, and -3 for an unknown key or
    // a subscription that does not exist. A repeated SetRelation also returns 1.
    EXPECT_EQ(o.SetRelation(3, 5, "EURUSD"), 1);
    EXPECT_EQ(o.SetRelation(3, 5, "EURUSD"), 1) << "a second subscription changes nothing";
    EXPECT_EQ(o.SetRelation(7, 5, "EURUSD"), 1);
    EXPECT_EQ(o.GetSymbolSubscribersCount(5, "EURUSD"), 2);
    EXPECT_EQ(o.DeleteRelation(3, 5, "EURUSD"), 1);
    EXPECT_EQ(o.DeleteRelation(3, 5, "EURUSD"), -3) << "no longer subscribed";
    EXPECT_EQ(o.GetSymbolSubscribersCount(5, "EURUSD"), 1);

    // Texts are cut to 15 characters and known by either form.
    EXPECT_EQ(o.SetRelation(7, 5, "ABCDEFGHIJKLMNOPQ"), 1);
    EXPECT_EQ(o.GetSymbolSubscribersCount(5, "ABCDEFGHIJKLMNO"), 1);
    EXPECT_EQ(o.GetSymbolSubscribersCount(5, "ABCDEFGHIJKLMNOXYZ"), 1);
    EXPECT_EQ(o.GetSymbolSubscribersCount(5, "ABCDEFGHIJKLMN"), 0);
    char list[256];
    EXPECT_EQ(o.GetSymbolList(5, list), 1);
    // The list joins the symbols with commas in slot order, with no trailing comma.
    EXPECT_STREQ(list, "EURUSD,ABCDEFGHIJKLMNO");

    // Out of range, unknown keys.
    EXPECT_EQ(o.SetRelation(25, 5, "X"), -1);
    EXPECT_EQ(o.SetRelation(-1, 5, "X"), -1);
    EXPECT_EQ(o.DeleteRelation(7, 6, "EURUSD"), -3);
    EXPECT_EQ(o.DeleteRelation(7, 5, "GBPUSD"), -3);
    EXPECT_EQ(o.GetSymbolList(6, list), -3);
    EXPECT_EQ(o.GetSymbolSubscribersCount(6, "EURUSD"), 0);

    // The last subscription gone frees the relation; a new key reuses index 0, queue empty.
    fillCommands(5, 3);
    EXPECT_EQ(o.DeleteRelation(7, 5, "EURUSD"), 1);
    EXPECT_EQ(o.DeleteRelation(7, 5, "ABCDEFGHIJKLMNO"), 1);
    EXPECT_EQ(o.GetCommand(5), -3);
    EXPECT_EQ(o.SetRelation(1, 9, "USDJPY"), 1);
    EXPECT_EQ(o.GetCommand(9), -1);
    const auto bytes = sectionBytes();
    EXPECT_EQ(intAt(bytes, 196 + 4), 9);
    EXPECT_EQ(intAt(bytes, 188), 1);
    EXPECT_EQ(intAt(bytes, 192), 0);
}

TEST_F(OstrixIpc, TablesFillUpWithoutDisturbingWhatIsThere) {
    std::string symbols;
    for (int i = 0; i < 20; ++i) {
        // Builds 15-character names, SYMBOL plus seven copies of one letter plus XX, with letters
        // A through T, so all 20 are distinct.
        const std::string name = "SYMBOL" + std::string(7, 'A' + i) + "XX";
        ASSERT_EQ(o.SetRelation(0, 1, name.c_str()), 1);
        symbols += name + ",";
    }
    // The 21st symbol of one key is refused with -4, and the existing ones are still found.
    EXPECT_EQ(o.SetRelation(0, 1, "ONEMORE"), -4);
    EXPECT_EQ(o.GetSymbolSubscribersCount(1, "SYMBOLAAAAAAAXX"), 1);

    // 20 names of 15 characters: cut at 255 bytes inside the 16th name, then a NUL.
    char list[300];
    std::memset(list, '#', sizeof list);
    EXPECT_EQ(o.GetSymbolList(1, list), 1);
    EXPECT_EQ(std::strlen(list), 254u);
    EXPECT_EQ(std::string(list), symbols.substr(0, 254));
    EXPECT_EQ(list[255], '#');

    // Keys 2..20 take the other 19 relations. Key 21 then gets -3, while key 20, already known,
    // still accepts a new symbol.
    for (int key = 2; key <= 20; ++key) {
        ASSERT_EQ(o.SetRelation(0, key, "EURUSD"), 1);
    }
    EXPECT_EQ(o.SetRelation(0, 21, "EURUSD"), -3);
    EXPECT_EQ(o.SetRelation(0, 20, "GBPUSD"), 1) << "known keys still take symbols";
}

// Cases for a command queue of 100 that receives one more append. With nothing read, ids 1..25 are
// dropped, giving head 26 and 76 left (26..101). With 40 read, only the read ones go, giving head
// 41 and 61 left. With all read, the queue restarts with just 101. Below capacity the append is
// plain: 10 written and 3 read leaves 4..11, 8 commands.
TEST_F(OstrixIpc, CommandQueueCompaction) {
    ASSERT_EQ(o.SetRelation(0, 5, "EURUSD"), 1);
    struct Case {
        const char* what;
        int written;
        int read;
        int expectedHead; // command id at the head after one more append
        int expectedCount;
    };
    const Case cases[] = {
        {"full, nothing read: oldest 25 dropped", 100, 0, 26, 76},
        {"full, 40 read: nothing unread dropped", 100, 40, 41, 61},
        {"full, all read: starts again at slot 0", 100, 100, 101, 1},
        {"not full: plain append", 10, 3, 4, 8},
    };
    for (const Case& c : cases) {
        // Drains leftovers and then recreates the relation, so each case starts from an empty
        // queue.
        while (o.NextCommand(5) == 1) {
        }
        // A fresh relation starts with an empty queue.
        ASSERT_EQ(o.DeleteRelation(0, 5, "EURUSD"), 1);
        ASSERT_EQ(o.SetRelation(0, 5, "EURUSD"), 1);
        fillCommands(5, c.written);
        for (int i = 0; i < c.read; ++i) {
            ASSERT_EQ(o.NextCommand(5), 1);
        }
        ASSERT_EQ(o.SetCommand(0, c.written + 1, 5, "EURUSD", 1, 0, 0, 0, 0, 0), 1);
        EXPECT_EQ(o.GetCommand(5), c.expectedHead) << c.what;
        int count = 0;
        int last = 0;
        // GetCommand reports the head id without consuming it, and NextCommand advances. The loop
        // therefore counts every queued command and remembers the last id.
        while (o.GetCommand(5) > 0) {
            last = o.GetCommand(5);
            ++count;
            o.NextCommand(5);
        }
        EXPECT_EQ(count, c.expectedCount) << c.what;
        EXPECT_EQ(last, c.written + 1) << c.what;
        // NextCommand on an empty queue returns 0, unlike -3 for an unknown key.
        EXPECT_EQ(o.NextCommand(5), 0);
    }
}

TEST_F(OstrixIpc, CommandFieldsAndCodes) {
    ASSERT_EQ(o.SetRelation(0, 5, "EURUSD"), 1);
    char symbol[16];
    std::memset(symbol, '#', sizeof symbol);
    // On an empty queue each getter returns its own default, and GetCommandSymbol leaves the
    // caller's buffer untouched.
    EXPECT_EQ(o.GetCommandSymbol(5, symbol), -1);
    EXPECT_EQ(symbol[0], '#') << "empty queue leaves the buffer";
    EXPECT_EQ(o.GetCommandType(5), 0);
    EXPECT_EQ(o.GetCommandSystemID(5), -1);
    EXPECT_EQ(o.GetCommandVolume(5), 0.0);
    EXPECT_EQ(o.GetCommandPriceInt(5), 0);

    struct TypeCase {
        int type;
        int stored;
    };
    // In these cases types -4..4 are stored multiplied by 1000, while 5 and 101 are stored as
    // given.
    for (const TypeCase c :
         {TypeCase{-3, -3000}, {0, 0}, {4, 4000}, {-4, -4000}, {5, 5}, {101, 101}}) {
        ASSERT_EQ(o.SetCommand(2, 7, 5, "EURUSD", c.type, 0, 0, 0, 0, 0), 1);
        EXPECT_EQ(o.GetCommandType(5), c.stored) << c.type;
        o.NextCommand(5);
    }

    struct IntCase {
        double volume, price, slippage, takeProfit, stopLoss;
        int volumeInt, priceInt, slippageInt, takeProfitInt, stopLossInt;
    };
    // The expected values show the scaling: volume times 100, while price, take profit and stop
    // loss are times 100000. Slippage is cut toward zero, so 2.9999999 gives 2 and -7.5 gives -7.
    // Results past the int range saturate, so 1e12 gives INT_MAX and -1e12 gives INT_MIN.
    const IntCase ints[] = {
        {0.29, 1.234567, 3.0, 1.1, 0.0, 29, 123456, 3, 110000, 0},
        {-1.5, 0.57, 2.9999999, 1.00001, 1.15, -150, 57000, 2, 100001, 115000},
        {1e12, -1e12, -7.5, 0.3, 0.7, 2147483647, -2147483647 - 1, -7, 30000, 70000},
    };
    for (const IntCase& c : ints) {
        ASSERT_EQ(o.SetCommand(2, 8, 5, "EURUSD", 1, c.volume, c.price, c.slippage, c.takeProfit,
                               c.stopLoss),
                  1);
        // The double getters return exactly the stored value, with no scaling.
        EXPECT_EQ(o.GetCommandVolume(5), c.volume);
        EXPECT_EQ(o.GetCommandStopLoss(5), c.stopLoss);
        EXPECT_EQ(o.GetCommandVolumeInt(5), c.volumeInt) << c.volume;
        EXPECT_EQ(o.GetCommandPriceInt(5), c.priceInt) << c.price;
        EXPECT_EQ(o.GetCommandSlippageInt(5), c.slippageInt) << c.slippage;
        EXPECT_EQ(o.GetCommandTakeProfitInt(5), c.takeProfitInt) << c.takeProfit;
        EXPECT_EQ(o.GetCommandStopLossInt(5), c.stopLossInt) << c.stopLoss;
        o.NextCommand(5);
    }

    // A 19-character symbol comes back as its first 15 characters plus a NUL, filling all 16 bytes
    // of the buffer.
    ASSERT_EQ(o.SetCommand(2, 9, 5, "ABCDEFGHIJKLMNOPQRS", 1, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(o.GetCommandSymbol(5, symbol), 1);
    EXPECT_EQ(std::string(symbol, 16), std::string("ABCDEFGHIJKLMNO\0", 16));
    EXPECT_EQ(o.GetCommandSystemID(5), 2);

    // Unknown key and out-of-range system.
    EXPECT_EQ(o.SetCommand(0, 1, 6, "X", 1, 0, 0, 0, 0, 0), -3);
    EXPECT_EQ(o.SetCommand(25, 1, 5, "X", 1, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(o.GetCommandPrice(6), -3.0);
    EXPECT_EQ(o.GetCommandPriceInt(6), -3);
    EXPECT_EQ(o.NextCommand(6), -3);
}

// Systems 3 and 7 subscribe to key 5 EURUSD, while system 8 takes GBPUSD on the same key. Only 3
// and 7 have windows registered through SetHandle.
TEST_F(OstrixIpc, SetDataFeedsEverySubscriberAndNotifiesItsWindow) {
    MessageWindow w3, w7;
    ASSERT_TRUE(w3.create());
    ASSERT_TRUE(w7.create());
    ASSERT_EQ(o.SetRelation(3, 5, "EURUSD"), 1);
    ASSERT_EQ(o.SetRelation(7, 5, "EURUSD"), 1);
    ASSERT_EQ(o.SetRelation(8, 5, "GBPUSD"), 1);
    ASSERT_EQ(o.SetHandle(3, w3.handle()), 1);
    ASSERT_EQ(o.SetHandle(7, w7.handle()), 1);

    ChildProcess feeder = ChildProcess::spawn("setdata", {"5", "EURUSD"});
    EXPECT_EQ(feeder.readLine(), "1");
    // Each subscriber's window must get WM_MT_DATA with wParam 0 within 5000 ms of the quote from
    // the child.
    for (MessageWindow* w : {&w3, &w7}) {
        WindowMessage m{};
        ASSERT_TRUE(w->waitReceive(m, 5000));
        EXPECT_EQ(m.message, WM_MT_DATA);
        EXPECT_EQ(m.wParam, 0);
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (int system : {3, 7}) {
        QuoteEntry q;
        // Filling with 0x5a makes bytes the library does not write detectable: padding2 keeps
        // 0x5a, so the last 4 bytes of the entry are not written.
        std::memset(&q, 0x5a, sizeof q);
        ASSERT_EQ(o.GetData(system, &q), 1);
        EXPECT_EQ(q.key, 5);
        EXPECT_STREQ(q.symbol, "EURUSD");
        EXPECT_EQ(q.day, 5);
        EXPECT_EQ(q.year, 2024);
        EXPECT_EQ(q.second, 15);
        EXPECT_EQ(q.price1, 1.2502);
        EXPECT_EQ(q.price2, 1.25);
        EXPECT_EQ(q.status, QUOTE_STATUS_LIVE);
        // The receipt fields come from the library's local clock, so only the year and the
        // millisecond range are checked against this process's time.
        EXPECT_EQ(q.receiptYear, local.tm_year + 1900);
        EXPECT_LT(q.receiptMillisecond, 1000);
        EXPECT_EQ(q.padding2[0], 0x5a) << "the last 4 bytes are not written";
        // GetData consumed the one quote, so a second read of the same system returns 0.
        EXPECT_EQ(o.GetData(system, &q), 0);
    }
    QuoteEntry q{};
    EXPECT_EQ(o.GetData(8, &q), 0);

    // A quote to an unknown key gets -3, and one to a symbol no system subscribed to on key 5 gets
    // -4.
    ChildProcess unknown = ChildProcess::spawn("setdata", {"6", "EURUSD"});
    EXPECT_EQ(unknown.readLine(), "-3");
    ChildProcess noSymbol = ChildProcess::spawn("setdata", {"5", "USDCHF"});
    EXPECT_EQ(noSymbol.readLine(), "-4");
}

// Worked numbers for the quote queue of 1000: the 1001st append drops quotes 1..250. The first
// read then gives 251, and 751 quotes (251..1001) remain. GetData for system 25 returns -1.
TEST_F(OstrixIpc, QuoteQueueLosesItsOldestQuarterWhenFull) {
    for (int i = 1; i <= 1001; ++i) {
        ASSERT_EQ(o.SetDataForSystem(4, 1, "Q", 1, 1, 2024, 0, 0, 0, i, -i, 0), 1);
    }
    QuoteEntry q{};
    ASSERT_EQ(o.GetData(4, &q), 1);
    EXPECT_EQ(q.price1, 251.0);
    int count = 1;
    while (o.GetData(4, &q) == 1) {
        ++count;
    }
    EXPECT_EQ(count, 751);
    EXPECT_EQ(q.price1, 1001.0);
    EXPECT_EQ(o.GetData(25, &q), -1);
}

TEST_F(OstrixIpc, PositionsAndReplies) {
    // The position queue of 100 behaves the same way: the 101st append drops positions 1..25, so
    // the first read gives 26.
    for (int i = 1; i <= 101; ++i) {
        ASSERT_EQ(o.SetPosition(2, 5, "EURUSD", i), 1);
    }
    PositionEntry p{};
    ASSERT_EQ(o.GetPosition(2, &p), 1);
    EXPECT_EQ(p.position, 26.0);
    EXPECT_STREQ(p.symbol, "EURUSD");

    // Replies: the oldest of a command id comes first; others stay in order.
    ASSERT_EQ(o.SetReply(2, 10, 5, 0, 1.5), 1);
    ASSERT_EQ(o.SetReply(2, 11, 5, 0, 2.5), 1);
    ASSERT_EQ(o.SetReply(2, 10, 5, 3, 3.5), 1);
    ReplyEntry r{};
    // GetReply takes the oldest record matching system, command id and key, and removes it;
    // records for other ids keep their order.
    EXPECT_EQ(o.GetReply(2, 10, 6, &r), 0) << "key must match too";
    ASSERT_EQ(o.GetReply(2, 10, 5, &r), 1);
    EXPECT_EQ(r.value, 1.5);
    ASSERT_EQ(o.GetReply(2, 10, 5, &r), 1);
    EXPECT_EQ(r.error, 3);
    EXPECT_EQ(o.GetReply(2, 10, 5, &r), 0);
    ASSERT_EQ(o.GetReply(2, 11, 5, &r), 1);

    // A full list drops its single oldest record.
    for (int id = 1; id <= 101; ++id) {
        ASSERT_EQ(o.SetReply(3, id, 5, 0, id), 1);
    }
    EXPECT_EQ(o.GetReply(3, 1, 5, &r), 0);
    EXPECT_EQ(o.GetReply(3, 2, 5, &r), 1);
    EXPECT_EQ(o.GetReply(3, 101, 5, &r), 1);
    EXPECT_EQ(o.SetReply(25, 1, 5, 0, 0), -1);
    EXPECT_EQ(o.GetReply(-1, 1, 5, &r), -1);
}

TEST_F(OstrixIpc, ExtendedReplyReadsTheCallersTextOnlyUpToItsEnd) {
    // A short text right before an unreadable page: reading 20 bytes would fault.
    const long page = sysconf(_SC_PAGESIZE);
    auto* pages = static_cast<char*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    char* text = pages + page - 4;
    std::memcpy(text, "EUR", 4);
    EXPECT_EQ(o.SetExtendedReply(1, 42, 5, 0, 1.25, text), 1);
    // The pages are unmapped before the read-back, so the stored text must be a copy; the bytes
    // after the NUL come back as zeros.
    munmap(pages, 2 * page);

    ExtendedReplyEntry e;
    std::memset(&e, '#', sizeof e);
    ASSERT_EQ(o.GetExtendedReply(1, 42, 5, &e), 1);
    EXPECT_EQ(std::string(e.text, 20), std::string("EUR\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
    EXPECT_EQ(e.value, 1.25);

    // A text without a NUL in its first 20 bytes is kept as 20 bytes.
    EXPECT_EQ(o.SetExtendedReply(1, 43, 5, 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 1);
    ASSERT_EQ(o.GetExtendedReply(1, 43, 5, &e), 1);
    EXPECT_EQ(std::string(e.text, 20), "ABCDEFGHIJKLMNOPQRST");

    // The extended reply list holds 20 records: ids 1..21 push id 1 out while 21 stays.
    for (int id = 1; id <= 21; ++id) {
        ASSERT_EQ(o.SetExtendedReply(1, id, 5, 0, 0, "x"), 1);
    }
    EXPECT_EQ(o.GetExtendedReply(1, 1, 5, &e), 0) << "20 records at most";
    EXPECT_EQ(o.GetExtendedReply(1, 21, 5, &e), 1);
}

TEST_F(OstrixIpc, ActiveTerminalList) {
    int list[20];
    auto listed = [&] {
        // The list has 20 entries with -1 marking a free one; only the first 4 are compared.
        EXPECT_EQ(o.GetActiveTerminalList(list), 1);
        return std::vector<int>(list, list + 4);
    };
    EXPECT_EQ(o.RemoveActiveTerminal(5), -1);
    // Adding a listed terminal again returns 1 without a second entry, and adding -1 returns 1 and
    // changes nothing.
    EXPECT_EQ(o.AddActiveTerminal(5), 1);
    EXPECT_EQ(o.AddActiveTerminal(5), 1);
    EXPECT_EQ(listed(), (std::vector<int>{5, -1, -1, -1}));
    EXPECT_EQ(o.AddActiveTerminal(3), 1);
    EXPECT_EQ(o.AddActiveTerminal(7), 1);
    EXPECT_EQ(o.AddActiveTerminal(-1), 1);
    EXPECT_EQ(listed(), (std::vector<int>{5, 3, 7, -1}));
    // -1 marks a free slot; removing it must not take a listed terminal with it.
    EXPECT_EQ(o.RemoveActiveTerminal(-1), -1);
    // Removal closes the gap, so 7 moves up to the second entry.
    EXPECT_EQ(o.RemoveActiveTerminal(3), 1);
    EXPECT_EQ(listed(), (std::vector<int>{5, 7, -1, -1}));
    EXPECT_EQ(o.RemoveActiveTerminal(3), -1);
    // Terminals 5 and 7 plus 18 keys fill all 20 entries, so 200 is refused with -1.
    for (int key = 100; key < 118; ++key) {
        ASSERT_EQ(o.AddActiveTerminal(key), 1);
    }
    EXPECT_EQ(o.AddActiveTerminal(200), -1);
    EXPECT_EQ(list[0], 5);
}

TEST_F(OstrixIpc, FileMapsOfTheWriterAndTheirReader) {
    int index = -1;
    // CreateFileMap writes the slot it used into *index. Closing slot 0 of key 4 frees it for key
    // 9.
    ASSERT_EQ(o.CreateFileMap(4, 64, &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(o.CloseFileMap(4, 0), 1);
    // Created again for key 9 in slot 0: the reader of key 9, slot 0 finds it.
    ASSERT_EQ(o.CreateFileMap(9, 24, &index), 1);
    ASSERT_EQ(index, 0);
    ASSERT_EQ(o.FileMapLock(9, 0, 1000), 1);
    // With a 24-byte view, int indexes 0..5 fit (4 bytes each) and index 6 or -1 is refused.
    // Double index 2 covers bytes 16..23, while index 3 would need 24..31.
    EXPECT_EQ(o.SetFileMapIntValue(9, 0, 20240105, 0), 1);
    EXPECT_EQ(o.SetFileMapDoubleValue(9, 0, 1.25, 2), 1);
    EXPECT_EQ(o.SetFileMapDoubleValue(9, 0, 9.0, 3), -1) << "bytes 24..31 are past the view";
    EXPECT_EQ(o.SetFileMapIntValue(9, 0, 1, 6), -1);
    EXPECT_EQ(o.SetFileMapIntValue(9, 0, 1, -1), -1);
    EXPECT_EQ(o.SetFileMapIntValue(9, 0, 1, 1), 1);

    // FileMapLock above still holds the slot mutex, so the child's 100 ms wait ends in "locked".
    // After the unlock, the child reads size 24 and the values written.
    ChildProcess early = ChildProcess::spawn("readmap", {"9", "0", "100"});
    EXPECT_EQ(early.readLine(), "locked") << "the writer holds the slot mutex";
    ASSERT_EQ(o.FileMapUnlock(9, 0), 1);
    ChildProcess reader = ChildProcess::spawn("readmap", {"9", "0", "2000"});
    EXPECT_EQ(reader.readLine(), "24 20240105 1.25");

    // A child holding the slot mutex makes FileMapLock time out with -4, and CloseFileMap refuses
    // with -4 too. Once the holder is killed, the close succeeds and the mapping can no longer be
    // opened by name.
    ChildProcess holder = ChildProcess::spawn("hold", {"OstrixFileMapMutex_9_0"});
    ASSERT_EQ(holder.readLine(), "held");
    EXPECT_EQ(o.FileMapLock(9, 0, 50), -4);
    EXPECT_EQ(o.CloseFileMap(9, 0), -4) << "the reader still holds it";
    holder.kill();
    holder.wait();
    EXPECT_EQ(o.CloseFileMap(9, 0), 1);
    ChildProcess late = ChildProcess::spawn("readmap", {"9", "0", "2000"});
    EXPECT_EQ(late.readLine(), "missing");

    // Codes for file maps: -3 for a slot already closed or never used, -1 for slot 20 outside
    // 0..19, and -5 for a size of 0.
    EXPECT_EQ(o.CloseFileMap(9, 0), -3);
    EXPECT_EQ(o.CloseFileMap(9, 20), -1);
    EXPECT_EQ(o.SetFileMapIntValue(9, 3, 1, 0), -3);
    EXPECT_EQ(o.CreateFileMap(9, 0, &index), -5);
    // Each key has 20 slots, handed out from 0 upward. When all are taken, -1 is returned; after
    // slot 7 is closed, the next map reuses 7.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(o.CreateFileMap(9, 8, &index), 1);
        EXPECT_EQ(index, i);
    }
    EXPECT_EQ(o.CreateFileMap(9, 8, &index), -1);
    EXPECT_EQ(o.CloseFileMap(9, 7), 1);
    EXPECT_EQ(o.CreateFileMap(9, 8, &index), 1);
    EXPECT_EQ(index, 7);
}

// Per-system mutexes are named OstrixDataMutex<n> for writers and OstrixDataReaderMutex<n> for
// readers. Relations, terminals and commands share OstrixDispatchMutex. A held mutex gives -2 and
// changes nothing.
TEST_F(OstrixIpc, LockHeldElsewhereTimesOutAndAnAbandonedOneIsTaken) {
    ASSERT_EQ(o.SetDataForSystem(3, 5, "EURUSD", 1, 1, 2024, 0, 0, 0, 1, 1, 0), 1);
    ChildProcess holder = ChildProcess::spawn("hold", {"OstrixDataMutex3"});
    ASSERT_EQ(holder.readLine(), "held");
    EXPECT_EQ(o.SetDataForSystem(3, 5, "EURUSD", 1, 1, 2024, 0, 0, 0, 2, 2, 0), -2);
    QuoteEntry q{};
    EXPECT_EQ(o.GetData(3, &q), 1) << "the reader does not wait for the writers' lock";
    EXPECT_EQ(q.price1, 1.0);
    EXPECT_EQ(o.GetData(3, &q), 0) << "nothing of the refused quote was stored";
    EXPECT_EQ(o.SetDataForSystem(4, 5, "EURUSD", 1, 1, 2024, 0, 0, 0, 1, 1, 0), 1)
        << "other systems are not held up";

    // Killing the holder leaves the writer mutex abandoned, and the next SetDataForSystem takes it
    // and succeeds.
    holder.kill();
    holder.wait();
    EXPECT_EQ(o.SetDataForSystem(3, 5, "EURUSD", 1, 1, 2024, 0, 0, 0, 3, 3, 0), 1);
    ChildProcess reader = ChildProcess::spawn("hold", {"OstrixDataReaderMutex3"});
    ASSERT_EQ(reader.readLine(), "held");
    EXPECT_EQ(o.GetData(3, &q), -2) << "readers wait for each other";
    reader.kill();
    reader.wait();
    EXPECT_EQ(o.GetData(3, &q), 1);
    EXPECT_EQ(q.price1, 3.0);

    ChildProcess dispatcher = ChildProcess::spawn("hold", {"OstrixDispatchMutex"});
    ASSERT_EQ(dispatcher.readLine(), "held");
    EXPECT_EQ(o.SetRelation(0, 5, "EURUSD"), -2);
    EXPECT_EQ(o.AddActiveTerminal(5), -2);
    EXPECT_EQ(o.GetCommandPrice(5), -2.0);
}

// A writer killed at any step of a compaction leaves every record that the compaction keeps
// delivered exactly once and in order, whether a reader or another writer comes next.
TEST_F(OstrixIpc, WriterKilledInTheMiddleOfACompactionLosesAndRepeatsNothing) {
    struct Case {
        const char* what;
        bool quotes;      // else commands
        int read;         // of a full queue, before the compaction
        const char* stop; // the step the writer is killed at
        bool writerFirst; // the next writer comes to the queue before the reader
    };
    const Case cases[] = {
        {"quotes, marked, nothing moved", true, 300, "0", false},
        {"quotes, first record copied", true, 300, "1", false},
        {"quotes, half moved", true, 300, "200", true},
        {"quotes, last record copied", true, 300, "last", false},
        {"quotes, last record copied, writer first", true, 300, "last", true},
        {"quotes, head back at 0, tail not set", true, 300, "end", false},
        {"quotes, head back at 0, tail not set, writer first", true, 300, "end", true},
        {"quotes, all read: starts again", true, 1000, "0", true},
        {"quotes, none read: oldest quarter dropped", true, 0, "100", false},
        {"commands, half moved", false, 30, "20", false},
        {"commands, last record copied, writer first", false, 30, "last", true},
        {"commands, head back at 0, tail not set", false, 30, "end", false},
    };
    int target = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A queue of its own for each case: system 10.. for quotes, key 10.. for commands.
        ++target;
        const int capacity = c.quotes ? 1000 : 100;
        if (!c.quotes) {
            ASSERT_EQ(o.SetRelation(0, target, "EURUSD"), 1);
        }
        auto write = [&](int value) {
            return c.quotes ? o.SetDataForSystem(target, 5, "EURUSD", 1, 2, 2024, 0, 0, 0, value,
                                                 -value, 0)
                            : o.SetCommand(0, value, target, "EURUSD", 1, value, 0, 0, 0, 0);
        };
        // The next record, or 0 when the queue is empty.
        auto read = [&]() -> int {
            if (c.quotes) {
                QuoteEntry q{};
                const int rc = o.GetData(target, &q);
                EXPECT_GE(rc, 0);
                EXPECT_TRUE(rc == 0 || q.price2 == -q.price1) << "a torn record";
                return rc == 1 ? static_cast<int>(q.price1) : 0;
            }
            const int id = o.GetCommand(target);
            if (id <= 0) {
                return 0;
            }
            EXPECT_EQ(o.GetCommandVolume(target), id) << "a torn record";
            EXPECT_EQ(o.NextCommand(target), 1);
            return id;
        };
        for (int i = 1; i <= capacity; ++i) {
            ASSERT_EQ(write(i), 1);
        }
        std::vector<int> got;
        for (int i = 0; i < c.read; ++i) {
            got.push_back(read());
        }

        // Set just for the spawn, so only this child inherits the stop point; it is cleared before
        // any later child starts.
        setenv("KALVORIS_TEST_COMPACTION_STOP", c.stop, 1);
        ChildProcess writer = ChildProcess::spawn(
            "compactingwriter",
            {c.quotes ? "quote" : "command", std::to_string(target), std::to_string(capacity + 1)});
        unsetenv("KALVORIS_TEST_COMPACTION_STOP");
        // The child reports "stopped" at the chosen step of the compaction, and killing it leaves
        // the queue exactly as that step left it.
        ASSERT_EQ(writer.readLine(), "stopped");
        writer.kill();
        writer.wait();

        const int next = capacity + 2;
        // writerFirst decides whether the next write or the reader meets the half-done queue
        // first.
        if (c.writerFirst) {
            ASSERT_EQ(write(next), 1);
        }
        for (int v = read(); v != 0; v = read()) {
            got.push_back(v);
        }
        if (!c.writerFirst) {
            ASSERT_EQ(write(next), 1);
            got.push_back(read());
            EXPECT_EQ(read(), 0);
        }
        // Unread records below the quarter go, as in any compaction of a full queue; the dead
        // writer's own record was never stored.
        std::vector<int> expected;
        for (int i = 1; i <= capacity; ++i) {
            // Worked check: quotes with read 0 keep i > 250, so 251..1000 are kept. With read
            // 1000, everything up to 1000 counts as read and is kept.
            if (i <= c.read || i > std::max(c.read, capacity / 4)) {
                expected.push_back(i);
            }
        }
        expected.push_back(next);
        EXPECT_EQ(got, expected);
    }
}

// Writers append while the queue has room without reading its head; indexes that no
// compaction or write leaves are put right by whoever comes next, never read past.
TEST_F(OstrixIpc, QuoteIndexesLeftUnusableArePutRightByTheNextCaller) {
    // The cases plant head and tail values in the system's queue after three quotes. When an index
    // is out of range, or is a mark no compaction writes, the case expects only quote 10. Where
    // the values match a state a compaction can leave, quotes 1..3 survive. In every case, nothing
    // beyond the stored records is read.
    struct Case {
        const char* what;
        std::int32_t head;
        std::int32_t tail;
        bool writerFirst;
        std::vector<int> expected; // after quotes 1..3, the junk, and quote 10
    };
    const std::vector<Case> cases = {
        {"head past the queue", 5000, 2, false, {10}},
        {"head -1 before written slots", -1, 2, false, {1, 2, 3, 10}},
        {"head -1 before written slots, writer first", -1, 2, true, {1, 2, 3, 10}},
        {"tail past the queue", 0, 5000, false, {10}},
        {"tail past the queue, writer first", 0, 5000, true, {10}},
        {"tail below -1, writer first", 0, -5000, true, {10}},
        {"a compaction's last step not made", 0, -2 - 2, false, {1, 2, 3, 10}},
        {"a compaction's last step not made, writer first", 0, -2 - 2, true, {1, 2, 3, 10}},
        {"a mark no compaction writes", -7, 2, false, {10}},
    };
    int system = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++system;
        auto write = [&](int value) {
            return o.SetDataForSystem(system, 5, "EURUSD", 1, 2, 2024, 0, 0, 0, value, -value, 0);
        };
        for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(write(i), 1);
        }
        // quotes.head and quotes.tail are per-system arrays of int32, so 4 * system selects this
        // system's entry.
        writeIntAt(offsetof(OstrixSection, quotes.head) + 4 * system, c.head);
        writeIntAt(offsetof(OstrixSection, quotes.tail) + 4 * system, c.tail);
        std::vector<int> got;
        auto readAll = [&] {
            QuoteEntry q{};
            int rc;
            while ((rc = o.GetData(system, &q)) == 1) {
                EXPECT_EQ(q.price2, -q.price1) << "a torn record";
                got.push_back(static_cast<int>(q.price1));
            }
            EXPECT_EQ(rc, 0);
        };
        if (c.writerFirst) {
            ASSERT_EQ(write(10), 1);
            readAll();
        } else {
            readAll();
            ASSERT_EQ(write(10), 1);
            readAll();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Before the dying child runs, system 3 holds EURUSD and GBPUSD on key 5. That gives a symbol
// count of 2, 1 system, 2 subscriptions for system 3 and 1 subscriber of symbol 0, the values
// expected again after the recount.
TEST_F(OstrixIpc, CountersLeftWrongByADeadCallerAreRecountedFromTheSlots) {
    ASSERT_EQ(o.SetRelation(3, 5, "EURUSD"), 1);
    ASSERT_EQ(o.SetRelation(3, 5, "GBPUSD"), 1);
    ChildProcess dead = ChildProcess::spawn("diehalfway");
    ASSERT_EQ(dead.wait(), 0);

    // This call takes the dispatch mutex the dead child abandoned and recounts from the slots,
    // replacing the child's 11, 9, 7 and 5.
    EXPECT_EQ(o.GetSymbolSubscribersCount(5, "EURUSD"), 1);
    const auto b = sectionBytes();
    EXPECT_EQ(intAt(b, RelSymbolCount), 2);
    EXPECT_EQ(intAt(b, RelSystems), 1);
    EXPECT_EQ(intAt(b, RelSubscriptions + 3 * 4), 2);
    EXPECT_EQ(intAt(b, Sym0Subscribers), 1);
    // Every free slot can be used again.
    for (int i = 2; i < 20; ++i) {
        ASSERT_EQ(o.SetRelation(3, 5, ("S" + std::to_string(i)).c_str()), 1) << i;
    }
    EXPECT_EQ(o.SetRelation(3, 5, "ONEMORE"), -4);
}

TEST_F(OstrixIpc, JunkCountersAreKeptInsideWhatTheyCount) {
    ASSERT_EQ(o.SetRelation(3, 5, "EURUSD"), 1);
    // INT_MAX in system 4's subscription count and in symbol 0's subscriber count must come back
    // within 20 and 25 after the next SetRelation, so the increment cannot overflow.
    writeIntAt(RelSubscriptions + 4 * 4, 2147483647);
    writeIntAt(Sym0Subscribers, 2147483647);
    ASSERT_EQ(o.SetRelation(4, 5, "EURUSD"), 1);
    auto b = sectionBytes();
    EXPECT_LE(intAt(b, RelSubscriptions + 4 * 4), 20);
    EXPECT_LE(intAt(b, Sym0Subscribers), 25);
    // INT_MIN before a delete must not be decremented below 0.
    writeIntAt(RelSubscriptions + 4 * 4, -2147483647 - 1);
    ASSERT_EQ(o.DeleteRelation(4, 5, "EURUSD"), 1);
    b = sectionBytes();
    EXPECT_GE(intAt(b, RelSubscriptions + 4 * 4), 0);
}

TEST_F(OstrixIpc, FullMutexRegistryMakesNoFileMapWithoutItsLock) {
    int first = -1;
    ASSERT_EQ(o.CreateFileMap(4, 64, &first), 1);
    // Opens "fillerN" mutexes until open returns nullptr, which means the registry is full. The
    // loop stops with a failure after 100000 names.
    for (int i = 0; NamedMutex::open("filler" + std::to_string(i)) != nullptr; ++i) {
        ASSERT_LT(i, 100000) << "the registry never fills";
    }
    int second = -1;
    // With no mutex left, CreateFileMap returns -2. Slot 1 then reports -3, so no map was left
    // behind without its lock, while the first map still closes.
    EXPECT_EQ(o.CreateFileMap(4, 64, &second), -2);
    EXPECT_EQ(o.FileMapLock(4, 1, 0), -3) << "no map was left open";
    EXPECT_EQ(o.CloseFileMap(4, first), 1);
}

TEST_F(OstrixIpc, AfterEveryUserIsGoneTheNextLoaderStartsFromTheInitialImage) {
    // The first child finds the new section empty and leaves a subscription and a quote for system
    // 1. The second child sees both, because the fixture's load keeps the section alive between
    // children.
    ChildProcess first = ChildProcess::spawn("fresh");
    EXPECT_EQ(first.readLine(), "count 0 data 0");
    first.wait();
    ChildProcess second = ChildProcess::spawn("fresh");
    EXPECT_EQ(second.readLine(), "count 1 data 1") << "our own load keeps the section alive";
    second.wait();

    // After unload no process has the library loaded, so the third child must find the initial
    // image again.
    o.unload();
    ChildProcess third = ChildProcess::spawn("fresh");
    EXPECT_EQ(third.readLine(), "count 0 data 0");
}

TEST_F(OstrixIpc, PostingToAGoneWindowNeitherBlocksNorFails) {
    ChildProcess owner = ChildProcess::spawn("window");
    // The handle is kept after its owner dies, so SetHandle registers a window that no longer
    // exists.
    const int handle = std::atoi(owner.readLine().c_str());
    ASSERT_GT(handle, 0);
    ASSERT_EQ(o.SetHandle(6, handle), 1);
    owner.kill();
    owner.wait();
    ChildProcess writer = ChildProcess::spawn("quote", {"6"});
    // The quote is still stored and returned, and the post to the dead window does not delay it
    // past a second.
    EXPECT_EQ(writer.readLine(), "1 fast");
    QuoteEntry q{};
    EXPECT_EQ(o.GetData(6, &q), 1);
}

} // namespace
