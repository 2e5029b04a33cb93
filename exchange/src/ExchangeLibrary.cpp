// Ostrix and Venlow: one source, two configurations (KALVORIS_OSTRIX or KALVORIS_VENLOW).

#if defined(KALVORIS_OSTRIX)
#define KALVORIS_OSTRIX_PROTOTYPES
#include "exchange/OstrixApi.h"
#elif defined(KALVORIS_VENLOW)
#define KALVORIS_VENLOW_PROTOTYPES
#include "exchange/VenlowApi.h"
#endif

#include "exchange/ExchangeSection.h"
#include "exchange/src/LibraryCommon.h"
#include "platform/ipc/FileMapping.h"
#include "platform/ipc/SharedSection.h"
#include "platform/ipc/WakeWord.h"
#include "platform/ipc/WindowRegistry.h"

#include <chrono>
#include <mutex>

using namespace kalvoris::exchange;
using kalvoris::ipc::NamedMutex;

namespace {

#if defined(KALVORIS_OSTRIX)
using Section = OstrixSection;
#define LIBRARY_NAME "Ostrix"
#define LIBRARY_EXPORTS KALVORIS_OSTRIX_EXPORTS
constexpr const char* sectionName = "libostrix.so";
constexpr std::uint32_t notifyMessage = WM_MT_DATA;
#elif defined(KALVORIS_VENLOW)
using Section = VenlowSection;
#define LIBRARY_NAME "Venlow"
#define LIBRARY_EXPORTS KALVORIS_VENLOW_EXPORTS
constexpr const char* sectionName = "libvenlow.so";
constexpr std::uint32_t notifyMessage = WM_SAXO_DATA;
#else
#error "build with KALVORIS_OSTRIX or KALVORIS_VENLOW"
#endif

constexpr int S = Section::Systems;
using Relation = Section::Relation;
using Command = Section::Command;

// Quotes a reader takes out of its queue at a time, and hands out one by one.
constexpr int QuoteBatchSize = 64;
// Tries of the quote readers' lock by a reader before it sleeps: both sides hold it for a moment
// only. A writer that needs it to make room sleeps at once: it never spins for room, which on
// a busy machine would keep the reader holding the lock from the CPU.
constexpr int ReaderLockSpins = 2000;
// How long a quote writer waits at most for the reader to make room before it drops the oldest
// unread quotes: long enough for a reader on a busy machine to be given a CPU, short enough
// that a reader gone for good holds its writers up only once.
constexpr int RoomWaitMs = 250;
// How many records ahead a quote writer asks for the lines of the slot it will write.
constexpr int QuotePrefetchDistance = 4;

// How long after a reader of a system last waited in WaitData the quote writers leave out the
// window message: that reader is woken without it. A reader that knows no wake-up never marks
// the time and gets every message; one that stops waiting gets them again after this.
constexpr std::uint32_t WakeReaderFreshMs = 100;
// A reader that took this many quotes since its last wait, which came while it was being woken,
// is in a burst of quotes: it asks the writers to wake it only once BurstWakeQuotes wait, and
// looks by itself after BurstWaitUs. Each wake-up then brings many quotes, and neither side
// pays a system call for a few; a quote waits at most that long more.
constexpr int BurstQuotes = 64;
constexpr std::uint32_t BurstWakeQuotes = 512;
constexpr std::int64_t BurstWaitUs = 400;
// The words that the readers of each system sleep on, one cache line each, in a small shared
// object of their own beside the section: the section's layout stays as it is, and writers of
// an older build, which know nothing of it, are still read (they post their window message).
struct alignas(64) WakeSlot {
    kalvoris::ipc::WakeWord word;
    // Quote readers only: when a reader of the system last waited in WaitData, in coarse
    // monotonic milliseconds (0: never). Writers of an older build ignore it.
    std::atomic<std::uint32_t> readerWaitedMs;
    // Quote readers only: how many quotes must wait before a writer wakes the sleeping reader
    // (0 or 1: at once); set by a reader in a burst of quotes, which looks by itself soon, and
    // left set while it takes them.
    std::atomic<std::uint32_t> wakeAfterQuotes;
};

// A writer that finds a system's quote queue full of quotes the compaction would drop unread
// sleeps on `word` while the reader takes them. One that waited in vain sets `stalled`, and
// writers store by the overflow rule at once until the reader takes again.
struct alignas(64) RoomSlot {
    kalvoris::ipc::WakeWord word;
    std::atomic<std::uint32_t> stalled;
};

struct WakeTable {
    WakeSlot data[S];
    WakeSlot replies[S];
    RoomSlot room[S];
};

struct QuoteBatch {
    std::mutex lock;
    int next = 0;
    int count = 0;
    QuoteEntry records[QuoteBatchSize];
    // Quotes taken out of the queue since the last WaitData.
    std::atomic<int> takenSinceWait{0};
};

// Per-process state: the mapped section and the mutex handles opened so far.
struct Library {
    kalvoris::ipc::SharedSection section;
    Section* data = nullptr;
    MutexTable<S> handleMutex{LIBRARY_NAME "HandleMutex"};
    MutexTable<S> dataMutex{LIBRARY_NAME "DataMutex"};
    // Readers of a quote queue hold this one instead of the writers' data mutex, so that the
    // two sides do not take turns on one lock for every quote; a writer takes it too, after
    // the data mutex, only to compact the queue.
    MutexTable<S> dataReaderMutex{LIBRARY_NAME "DataReaderMutex"};
    // Quotes this process has taken out of each system's queue and not yet handed out.
    QuoteBatch quoteBatch[S];
    MutexTable<S> replyMutex{LIBRARY_NAME "ReplyMutex"};
#if defined(KALVORIS_OSTRIX)
    MutexTable<S> positionMutex{LIBRARY_NAME "PositionMutex"};
#endif
    std::atomic<NamedMutex*> dispatch{nullptr};
    kalvoris::ipc::SharedSection wakeSection;
    WakeTable* wakes = nullptr;

    Library() {
        lockWaitMs();
        // Held for the life of the library, so that window handles and mutexes stored by any
        // loader stay what they were.
        NamedMutex::holdRegistry();
        kalvoris::ipc::WindowRegistry::current();
        windowPoster();
        if (section.open(sectionName, sizeof(Section), [](void* d, std::size_t) {
                writeInitialImage(*static_cast<Section*>(d));
            })) {
            data = static_cast<Section*>(section.data());
        }
#if defined(KALVORIS_EXCHANGE_FAULT_POINTS)
        // Test builds only: KALVORIS_TEST_NO_WAKE_UP makes a process of an older build, which
        // knows no wake-up.
        if (std::getenv("KALVORIS_TEST_NO_WAKE_UP") != nullptr) {
            return;
        }
#endif
        if (wakeSection.open(std::string(sectionName) + ".wake", sizeof(WakeTable), nullptr)) {
            wakes = static_cast<WakeTable*>(wakeSection.data());
        }
    }

    NamedMutex* dispatchMutex() {
        NamedMutex* m = dispatch.load(std::memory_order_acquire);
        if (m == nullptr) {
            m = NamedMutex::open(LIBRARY_NAME "DispatchMutex");
            dispatch.store(m, std::memory_order_release);
        }
        return m;
    }
};

Library library;

// A coarse monotonic clock in milliseconds, cheap enough for every quote; never 0.
std::uint32_t coarseMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const auto ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                               static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
    return ms == 0 ? 1 : ms;
}

// Whether a reader of the system waits on the wake-up, so that a quote needs no window message.
bool wakeReaderActive(int system) {
    if (library.wakes == nullptr) {
        return false;
    }
    const std::uint32_t seen =
        library.wakes->data[system].readerWaitedMs.load(std::memory_order_relaxed);
    return seen != 0 && coarseMs() - seen < WakeReaderFreshMs;
}

// Wakes the readers of a system sleeping in WaitData; after the record is published.
void wakeDataReaders(int system) {
    if (library.wakes != nullptr) {
        kalvoris::ipc::wakeSleepers(library.wakes->data[system].word);
    }
}

// Wakes the readers of a system sleeping in WaitData after a quote was published in `tail`,
// unless the sleeper asked to be woken only once more quotes wait.
void wakeQuoteReaders(int system, int tail) {
    if (library.wakes == nullptr) {
        return;
    }
    WakeSlot& slot = library.wakes->data[system];
    if (!kalvoris::ipc::sleeperAnnounced(slot.word)) {
        return;
    }
    const std::uint32_t after = slot.wakeAfterQuotes.load(std::memory_order_relaxed);
    if (after > 1) {
        auto& q = library.data->quotes;
        const int head = loadIndex(q.head[system]);
        const int capacity = usableCapacity(q.capacity, Section::QuoteCapacity, 4);
        if (settledIndexes(head, tail, capacity) && head >= 0 && head <= tail &&
            static_cast<std::uint32_t>(tail - head + 1) < after) {
            return;
        }
    }
    kalvoris::ipc::wakeSleepers(slot.word);
}

void wakeReplyReaders(int system) {
    if (library.wakes != nullptr) {
        kalvoris::ipc::wakeSleepers(library.wakes->replies[system].word);
    }
}

// Whether storing a quote now would drop unread quotes (the queue is full and its head below
// the compaction quarter) while a reader still takes them, so that the writer waits for room.
// The head is read only when the tail is at the end, as in reserveSlotByTail.
bool unreadWouldBeDropped(int system, int capacity) {
    auto& q = library.data->quotes;
    const int tail = loadIndex(q.tail[system]);
    if (tail < capacity - 1 || library.wakes == nullptr ||
        library.wakes->room[system].stalled.load(std::memory_order_relaxed) != 0) {
        return false;
    }
    const int head = loadIndex(q.head[system]);
    return settledIndexes(head, tail, capacity) && head <= tail && head < capacity / 4;
}

int roomWaitMs() {
#if defined(KALVORIS_EXCHANGE_FAULT_POINTS)
    // Test builds only: KALVORIS_TEST_ROOM_WAIT_MS sets the wait.
    static const int ms = [] {
        const char* text = std::getenv("KALVORIS_TEST_ROOM_WAIT_MS");
        return text != nullptr ? std::atoi(text) : RoomWaitMs;
    }();
    return ms;
#else
    return RoomWaitMs;
#endif
}

// Sleeps until the reader of the system makes room, at most until `deadline` (set on the first
// call). False once the time is up: the reader is marked stalled and the quote goes in by the
// overflow rule.
bool waitForRoom(int system, int capacity, std::chrono::steady_clock::time_point& deadline) {
    const auto now = std::chrono::steady_clock::now();
    if (deadline == std::chrono::steady_clock::time_point{}) {
        deadline = now + std::chrono::milliseconds(roomWaitMs());
    }
    RoomSlot& room = library.wakes->room[system];
    if (now >= deadline) {
        room.stalled.store(1, std::memory_order_relaxed);
        return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    kalvoris::ipc::sleepUnless(room.word, static_cast<int>(left), [system, capacity] {
        return !unreadWouldBeDropped(system, capacity);
    });
    return true;
}

// After a reader has moved the head of a system's queue to `head`: it takes again, and writers
// waiting for room are woken once no unread quote lies below the compaction quarter.
void roomMade(int system, int head, int tail, int capacity) {
    if (library.wakes == nullptr) {
        return;
    }
    RoomSlot& room = library.wakes->room[system];
    if (room.stalled.load(std::memory_order_relaxed) != 0) {
        room.stalled.store(0, std::memory_order_relaxed);
    }
    if (head >= capacity / 4 || head > tail) {
        kalvoris::ipc::wakeSleepers(room.word);
    }
}

int maxSystems() {
    return std::clamp<int>(library.data->maxSystems, 0, S);
}

bool systemInRange(int system) {
    return library.data != nullptr && system >= 0 && system < maxSystems();
}

int highestRelation() {
    return std::clamp<int>(library.data->highestRelation, -1, Section::Relations - 1);
}

int findRelation(int key) {
    for (int i = 0; i <= highestRelation(); ++i) {
        const Relation& r = library.data->relation[i];
        if (r.used != 0 && r.key == key) {
            return i;
        }
    }
    return -1;
}

int highestSymbol(const Relation& r) {
    return std::clamp<int>(r.highestSymbol, -1, SymbolCapacity - 1);
}

int findSymbol(const Relation& r, const char* symbol) {
    for (int i = 0; i <= highestSymbol(r); ++i) {
        if (r.symbol[i].used != 0 && sameText(r.symbol[i].name, symbol, SymbolChars)) {
            return i;
        }
    }
    return -1;
}

void lowerHighestSymbol(Relation& r) {
    int i = highestSymbol(r);
    while (i >= 0 && r.symbol[i].used == 0) {
        --i;
    }
    r.highestSymbol = i;
}

void lowerHighestRelation(Section& s) {
    int i = highestRelation();
    while (i >= 0 && s.relation[i].used == 0) {
        --i;
    }
    s.highestRelation = i;
}

// Puts every counter of the relation and symbol tables back in line with the slots they count,
// after a process died in the middle of changing them. Symbols without a subscriber and
// relations without a subscribing system are freed.
void recountRelations(Section& s) {
    int relations = 0;
    int highest = -1;
    for (int i = 0; i < Section::Relations; ++i) {
        Relation& r = s.relation[i];
        if (r.used == 0) {
            continue;
        }
        int perSystem[S] = {};
        int symbols = 0;
        int highestSym = -1;
        for (int k = 0; k < SymbolCapacity; ++k) {
            auto& sym = r.symbol[k];
            if (sym.used == 0) {
                continue;
            }
            int subscribers = 0;
            for (int system = 0; system < S; ++system) {
                if (sym.subscribed[system] == 1) {
                    ++subscribers;
                    ++perSystem[system];
                } else {
                    sym.subscribed[system] = 0;
                }
            }
            sym.subscriberCount = subscribers;
            if (subscribers == 0) {
                sym.used = 0;
                continue;
            }
            ++symbols;
            highestSym = k;
        }
        r.symbolCount = symbols;
        r.highestSymbol = highestSym;
        int systems = 0;
        for (int system = 0; system < S; ++system) {
            r.subscriptionsOfSystem[system] = perSystem[system];
            systems += perSystem[system] > 0 ? 1 : 0;
        }
        r.systems = systems;
        if (systems == 0) {
            r.used = 0;
            continue;
        }
        ++relations;
        highest = i;
    }
    s.relationCount = relations;
    s.highestRelation = highest;
}

// The dispatch mutex for one scope. Taken over from a holder that died, the tables it guards are
// recounted before use.
class DispatchLock {
public:
    DispatchLock() : lock_(library.dispatchMutex()) {
        if (lock_.abandoned()) {
            recountRelations(*library.data);
        }
    }
    bool held() const { return lock_.held(); }

private:
    LibraryLock lock_;
};

// Runs `work` on the relation with `key` while its command mutex is held; the lookup is made
// under the dispatch mutex, which stays held, so the relation cannot change meanwhile.
template <typename Work> int withCommandQueue(int key, int unknown, int timeout, Work work) {
    if (library.data == nullptr) {
        return timeout;
    }
    DispatchLock dispatch;
    if (!dispatch.held()) {
        return timeout;
    }
    const int index = findRelation(key);
    if (index < 0) {
        return unknown;
    }
    LibraryLock queue(namedMutex(LIBRARY_NAME "CommandMutex", key));
    if (!queue.held()) {
        return timeout;
    }
    return work(library.data->relation[index]);
}

auto commandMove(Relation& r) {
    return [&r](int to, int from) { r.command[to] = r.command[from]; };
}

// Runs the work of a queue whose readers hold the writers' lock: nobody else to shut out.
const auto alreadyExclusive = [](auto&& work) {
    work();
    return true;
};

// The head command of a relation's queue, or nullptr when the queue is empty. The caller holds
// the command mutex.
Command* headCommand(Relation& r) {
    const int slot = lockedHeadSlot(r.commandHead, r.commandTail, CommandCapacity, commandMove(r));
    return slot < 0 ? nullptr : &r.command[slot];
}

auto quoteMove(int system) {
    return [system](int to, int from) {
        auto& records = library.data->quotes.records;
        records[to][system] = records[from][system];
    };
}

#if defined(KALVORIS_OSTRIX)
auto positionMove(int system) {
    return [system](int to, int from) {
        auto& records = library.data->positions.records;
        records[to][system] = records[from][system];
    };
}
#endif

template <typename Field> double commandDouble(int key, Field field) {
    double result = 0.0;
    const int rc = withCommandQueue(key, -3, -2, [&](Relation& r) {
        const Command* c = headCommand(r);
        result = c == nullptr ? 0.0 : field(*c);
        return 1;
    });
    return rc == 1 ? result : static_cast<double>(rc);
}

template <typename Field> int commandInt(int key, double factor, Field field) {
    int result = 0;
    const int rc = withCommandQueue(key, -3, -2, [&](Relation& r) {
        const Command* c = headCommand(r);
        result = c == nullptr ? 0 : scaledInt(field(*c), factor);
        return 1;
    });
    return rc == 1 ? result : rc;
}

} // namespace

// ---- Relations and symbols

KALVORIS_EXPORT std::int32_t SetRelation(std::int32_t system, std::int32_t key,
                                         const char* symbol) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    DispatchLock lock;
    if (!lock.held()) {
        return -2;
    }
    Section& s = *library.data;
    const int index = findRelation(key);
    if (index < 0) {
        if (s.relationCount >= Section::Relations) {
            return -3;
        }
        int free = 0;
        while (free < Section::Relations && s.relation[free].used != 0) {
            ++free;
        }
        if (free == Section::Relations) {
            return -3;
        }
        Relation& r = s.relation[free];
        r.key = key;
        r.systems = 1;
        std::memset(r.subscriptionsOfSystem, 0, sizeof r.subscriptionsOfSystem);
        r.subscriptionsOfSystem[system] = 1;
        for (auto& sym : r.symbol) {
            sym.used = 0;
        }
        r.symbolCount = 1;
        r.highestSymbol = 0;
        auto& sym = r.symbol[0];
        copyText(sym.name, sizeof sym.name, symbol, SymbolChars);
        sym.subscriberCount = 1;
        std::memset(sym.subscribed, 0, sizeof sym.subscribed);
        sym.subscribed[system] = 1;
        r.commandHead = -1;
        r.commandTail = -1;
        ++s.relationCount;
        s.highestRelation = std::max(highestRelation(), free);
        sym.used = 1;
        r.used = 1;
        return 1;
    }
    Relation& r = s.relation[index];
    int symbolIndex = findSymbol(r, symbol);
    if (symbolIndex < 0) {
        if (r.symbolCount >= SymbolCapacity) {
            return -4;
        }
        int free = 0;
        while (free < SymbolCapacity && r.symbol[free].used != 0) {
            ++free;
        }
        if (free == SymbolCapacity) {
            return -4;
        }
        auto& sym = r.symbol[free];
        copyText(sym.name, sizeof sym.name, symbol, SymbolChars);
        sym.subscriberCount = 0;
        std::memset(sym.subscribed, 0, sizeof sym.subscribed);
        ++r.symbolCount;
        r.highestSymbol = std::max(highestSymbol(r), free);
        sym.used = 1;
        symbolIndex = free;
    }
    auto& sym = r.symbol[symbolIndex];
    if (sym.subscribed[system] == 0) {
        // Counters are kept inside what they can count, so junk in the section never overflows.
        if (r.subscriptionsOfSystem[system] <= 0) {
            r.systems = std::clamp<int>(r.systems, 0, S - 1) + 1;
        }
        r.subscriptionsOfSystem[system] =
            std::clamp<int>(r.subscriptionsOfSystem[system], 0, SymbolCapacity - 1) + 1;
        sym.subscriberCount = std::clamp<int>(sym.subscriberCount, 0, S - 1) + 1;
        sym.subscribed[system] = 1;
    }
    return 1;
}

KALVORIS_EXPORT std::int32_t DeleteRelation(std::int32_t system, std::int32_t key,
                                            const char* symbol) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    DispatchLock lock;
    if (!lock.held()) {
        return -2;
    }
    Section& s = *library.data;
    const int index = findRelation(key);
    if (index < 0) {
        return -3;
    }
    Relation& r = s.relation[index];
    const int symbolIndex = findSymbol(r, symbol);
    if (symbolIndex < 0 || r.symbol[symbolIndex].subscribed[system] <= 0) {
        return -3;
    }
    auto& sym = r.symbol[symbolIndex];
    sym.subscribed[system] = 0;
    sym.subscriberCount = std::clamp<int>(sym.subscriberCount, 1, S) - 1;
    r.subscriptionsOfSystem[system] =
        std::clamp<int>(r.subscriptionsOfSystem[system], 1, SymbolCapacity) - 1;
    if (r.subscriptionsOfSystem[system] <= 0) {
        r.systems = std::clamp<int>(r.systems, 1, S) - 1;
    }
    if (sym.subscriberCount <= 0) {
        sym.used = 0;
        r.symbolCount = std::clamp<int>(r.symbolCount, 1, SymbolCapacity) - 1;
        if (symbolIndex == r.highestSymbol) {
            lowerHighestSymbol(r);
        }
    }
    if (r.systems <= 0) {
        r.used = 0;
        --s.relationCount;
        if (index == s.highestRelation) {
            lowerHighestRelation(s);
        }
    }
    return 1;
}

KALVORIS_EXPORT std::int32_t GetSymbolList(std::int32_t key, char* out) {
    if (library.data == nullptr) {
        return -2;
    }
    DispatchLock lock;
    if (!lock.held()) {
        return -2;
    }
    const int index = findRelation(key);
    if (index < 0) {
        return -3;
    }
    const Relation& r = library.data->relation[index];
#if defined(KALVORIS_OSTRIX)
    constexpr int limit = 255;
#else
    constexpr int limit = SymbolCapacity * (SymbolChars + 1);
#endif
    int written = 0;
    for (int i = 0; i <= highestSymbol(r) && written < limit; ++i) {
        if (r.symbol[i].used == 0) {
            continue;
        }
        const std::size_t n = fieldLength(r.symbol[i].name, SymbolChars);
        for (std::size_t c = 0; c < n && written < limit; ++c) {
            out[written++] = r.symbol[i].name[c];
        }
        if (written < limit) {
            out[written++] = ',';
        }
    }
    out[written == 0 ? 0 : written - 1] = '\0';
    return 1;
}

KALVORIS_EXPORT std::int32_t GetSymbolSubscribersCount(std::int32_t key, const char* symbol) {
    if (library.data == nullptr) {
        return -2;
    }
    DispatchLock lock;
    if (!lock.held()) {
        return -2;
    }
    const int index = findRelation(key);
    if (index < 0) {
        return 0;
    }
    const Relation& r = library.data->relation[index];
    const int symbolIndex = findSymbol(r, symbol);
    return symbolIndex < 0 ? 0 : r.symbol[symbolIndex].subscriberCount;
}

KALVORIS_EXPORT std::int32_t SetHandle(std::int32_t system, std::int32_t window) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    LibraryLock lock(library.handleMutex.at(system));
    if (!lock.held()) {
        return -2;
    }
    writeWindow(library.data->window[system], window);
    return 1;
}

// ---- Commands

namespace {

// The words that a terminal's side sleeps on while no command waits for it, in a shared object of
// their own beside the section (the quote readers' object keeps its layout). A key has the word
// of its remainder: keys that share one only wake each other for nothing.
constexpr int CommandWakeSlots = 64;

struct CommandWakeTable {
    WakeSlot commands[CommandWakeSlots];
};

struct CommandWakes {
    kalvoris::ipc::SharedSection section;
    CommandWakeTable* table = nullptr;

    CommandWakes() {
#if defined(KALVORIS_EXCHANGE_FAULT_POINTS)
        if (std::getenv("KALVORIS_TEST_NO_WAKE_UP") != nullptr) {
            return;
        }
#endif
        if (library.data != nullptr && section.open(std::string(sectionName) + ".commands.wake",
                                                    sizeof(CommandWakeTable), nullptr)) {
            table = static_cast<CommandWakeTable*>(section.data());
        }
    }

    kalvoris::ipc::WakeWord* wordOf(std::int32_t key) {
        if (table == nullptr) {
            return nullptr;
        }
        return &table->commands[static_cast<std::uint32_t>(key) % CommandWakeSlots].word;
    }
};

CommandWakes commandWakes;

} // namespace

#if defined(KALVORIS_OSTRIX)
KALVORIS_EXPORT std::int32_t SetCommand(std::int32_t system, std::int32_t commandId,
                                        std::int32_t key, const char* symbol, std::int32_t type,
                                        double volume, double price, double slippage,
                                        double takeProfit, double stopLoss)
#else
KALVORIS_EXPORT std::int32_t SetCommand(std::int32_t system, std::int32_t commandId,
                                        std::int32_t key, const char* symbol, std::int32_t type)
#endif
{
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    const int rc = withCommandQueue(key, -3, -2, [&](Relation& r) {
        const int slot = reserveSlot(r.commandHead, r.commandTail, CommandCapacity, CommandQuarter,
                                     commandMove(r), alreadyExclusive);
        Command& c = r.command[slot];
        c.system = system;
        c.commandId = commandId;
        c.key = key;
        copyText(c.symbol, sizeof c.symbol, symbol, SymbolChars);
#if defined(KALVORIS_OSTRIX)
        c.type = (type >= -4 && type <= 4) ? type * 1000 : type;
        c.volume = volume;
        c.price = price;
        c.slippage = slippage;
        c.takeProfit = takeProfit;
        c.stopLoss = stopLoss;
#else
        c.type = type;
#endif
        storeIndex(r.commandTail, slot);
        return 1;
    });
    if (rc == 1) {
        if (kalvoris::ipc::WakeWord* word = commandWakes.wordOf(key)) {
            kalvoris::ipc::wakeSleepers(*word);
        }
    }
    return rc;
}

// Sleeps until a command waits for the terminal `key` or a writer wakes its side, at most
// timeoutMs (negative: without limit): 1 when a command waits or it was woken, 0 after the
// time-out, -2 when there is nothing to sleep on. A key with no relation yet sleeps too: its
// first command wakes it. A program of an older build wakes nobody: a side that may meet one
// sleeps in short turns.
KALVORIS_EXPORT std::int32_t WaitCommand(std::int32_t key, std::int32_t timeoutMs) {
    kalvoris::ipc::WakeWord* word = commandWakes.wordOf(key);
    if (word == nullptr) {
        return -2;
    }
    const auto waiting = [key] {
        return withCommandQueue(key, 0, 1,
                                [](Relation& r) { return headCommand(r) != nullptr ? 1 : 0; }) == 1;
    };
    return kalvoris::ipc::sleepUnless(*word, timeoutMs, waiting) ? 1 : 0;
}

KALVORIS_EXPORT std::int32_t NextCommand(std::int32_t key) {
    return withCommandQueue(key, -3, -2, [](Relation& r) {
        if (headCommand(r) == nullptr) {
            return 0;
        }
        storeIndex(r.commandHead, loadIndex(r.commandHead) + 1);
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t GetCommand(std::int32_t key) {
    return withCommandQueue(key, -3, -2, [](Relation& r) {
        const Command* c = headCommand(r);
        return c == nullptr ? -1 : c->commandId;
    });
}

KALVORIS_EXPORT std::int32_t GetCommandSystemID(std::int32_t key) {
    return withCommandQueue(key, -3, -2, [](Relation& r) {
        const Command* c = headCommand(r);
        return c == nullptr ? -1 : c->system;
    });
}

KALVORIS_EXPORT std::int32_t GetCommandSymbol(std::int32_t key, char* out) {
    return withCommandQueue(key, -3, -2, [out](Relation& r) {
        const Command* c = headCommand(r);
        if (c == nullptr) {
            return -1;
        }
        std::memcpy(out, c->symbol, sizeof c->symbol);
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t GetCommandType(std::int32_t key) {
    return withCommandQueue(key, -3, -2, [](Relation& r) {
        const Command* c = headCommand(r);
        return c == nullptr ? 0 : c->type;
    });
}

#if defined(KALVORIS_OSTRIX)
KALVORIS_EXPORT double GetCommandVolume(std::int32_t key) {
    return commandDouble(key, [](const Command& c) { return c.volume; });
}
KALVORIS_EXPORT double GetCommandPrice(std::int32_t key) {
    return commandDouble(key, [](const Command& c) { return c.price; });
}
KALVORIS_EXPORT double GetCommandSlippage(std::int32_t key) {
    return commandDouble(key, [](const Command& c) { return c.slippage; });
}
KALVORIS_EXPORT double GetCommandTakeProfit(std::int32_t key) {
    return commandDouble(key, [](const Command& c) { return c.takeProfit; });
}
KALVORIS_EXPORT double GetCommandStopLoss(std::int32_t key) {
    return commandDouble(key, [](const Command& c) { return c.stopLoss; });
}
KALVORIS_EXPORT std::int32_t GetCommandVolumeInt(std::int32_t key) {
    return commandInt(key, 100.0, [](const Command& c) { return c.volume; });
}
KALVORIS_EXPORT std::int32_t GetCommandPriceInt(std::int32_t key) {
    return commandInt(key, 100000.0, [](const Command& c) { return c.price; });
}
KALVORIS_EXPORT std::int32_t GetCommandSlippageInt(std::int32_t key) {
    return commandInt(key, 1.0, [](const Command& c) { return c.slippage; });
}
KALVORIS_EXPORT std::int32_t GetCommandTakeProfitInt(std::int32_t key) {
    return commandInt(key, 100000.0, [](const Command& c) { return c.takeProfit; });
}
KALVORIS_EXPORT std::int32_t GetCommandStopLossInt(std::int32_t key) {
    return commandInt(key, 100000.0, [](const Command& c) { return c.stopLoss; });
}
#endif

// ---- Quotes

namespace {

// The record SetData and SetDataForSystem store, with its receipt stamp: made once per call, so
// that a quote for several systems reads the clock once.
QuoteEntry makeQuote(std::int32_t key, const char* symbol, std::int32_t day, std::int32_t month,
                     std::int32_t year, std::int32_t hour, std::int32_t minute, std::int32_t second,
                     double price1, double price2, std::int32_t status) {
    QuoteEntry r;
    r.key = key;
    copyText(r.symbol, sizeof r.symbol, symbol, SymbolChars);
    r.day = static_cast<std::uint16_t>(day);
    r.month = static_cast<std::uint16_t>(month);
    r.year = static_cast<std::uint16_t>(year);
    r.hour = static_cast<std::uint16_t>(hour);
    r.minute = static_cast<std::uint16_t>(minute);
    r.second = static_cast<std::uint16_t>(second);
    const LocalStamp now = localStampNow();
    r.receiptDay = now.day;
    r.receiptMonth = now.month;
    r.receiptYear = now.year;
    r.receiptHour = now.hour;
    r.receiptMinute = now.minute;
    r.receiptSecond = now.second;
    r.receiptMillisecond = now.millisecond;
    r.price1 = price1;
    r.price2 = price2;
    r.status = status;
    return r;
}

// Appends a quote to a system's queue and wakes or notifies its reader: 1, -1, -2. The record
// is made before the lock is taken, so the lock is held only for the copy.
int storeQuote(int system, const QuoteEntry& r) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    auto& q = library.data->quotes;
    // While the reader takes its quotes, a full queue makes the writer wait for room rather
    // than drop quotes nobody has read; a reader that does not come in time loses them by the
    // overflow rule.
    auto deadline = std::chrono::steady_clock::time_point{};
    int published = -1;
    for (bool mayWait = true;;) {
        {
            LibraryLock lock(library.dataMutex.at(system));
            if (!lock.held()) {
                return -2;
            }
            const int capacity = usableCapacity(q.capacity, Section::QuoteCapacity, 4);
            if (!mayWait || !unreadWouldBeDropped(system, capacity)) {
                const int slot =
                    reserveSlotByTail(q.head[system], q.tail[system], capacity, capacity / 4,
                                      quoteMove(system), [system](auto&& work) {
                                          LibraryLock readers(library.dataReaderMutex.at(system));
                                          if (readers.held()) {
                                              work();
                                          }
                                          return readers.held();
                                      });
                if (slot < 0) {
                    return -2;
                }
                // The fields only: the padding of the slot keeps what it held.
                auto* e = reinterpret_cast<unsigned char*>(&q.records[slot][system]);
                const auto* from = reinterpret_cast<const unsigned char*>(&r);
                std::memcpy(e, from, offsetof(QuoteEntry, padding1));
                std::memcpy(e + offsetof(QuoteEntry, price1), from + offsetof(QuoteEntry, price1),
                            offsetof(QuoteEntry, padding2) - offsetof(QuoteEntry, price1));
                storeIndex(q.tail[system], slot);
                published = slot;
                if (slot + QuotePrefetchDistance < capacity) {
                    const auto* ahead = reinterpret_cast<const char*>(
                        &q.records[slot + QuotePrefetchDistance][system]);
                    prefetchForWrite(ahead);
                    prefetchForWrite(ahead + sizeof(QuoteEntry) - 1);
                }
                break;
            }
        }
        mayWait =
            waitForRoom(system, usableCapacity(q.capacity, Section::QuoteCapacity, 4), deadline);
    }
    wakeQuoteReaders(system, published);
    // No window, no message: the clock that tells whether the reader waits is not read.
    const std::int32_t window = readWindow(library.data->window[system]);
    if (window != 0 && !wakeReaderActive(system)) {
        notify(window, notifyMessage);
    }
    return 1;
}

} // namespace

KALVORIS_EXPORT std::int32_t
SetDataForSystem(std::int32_t system, std::int32_t key, const char* symbol, std::int32_t day,
                 std::int32_t month, std::int32_t year, std::int32_t hour, std::int32_t minute,
                 std::int32_t second, double price1, double price2, std::int32_t status) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    return storeQuote(system, makeQuote(key, symbol, day, month, year, hour, minute, second, price1,
                                        price2, status));
}

KALVORIS_EXPORT std::int32_t SetData(std::int32_t key, const char* symbol, std::int32_t day,
                                     std::int32_t month, std::int32_t year, std::int32_t hour,
                                     std::int32_t minute, std::int32_t second, double price1,
                                     double price2, std::int32_t status) {
    if (library.data == nullptr) {
        return -2;
    }
    int systems[S];
    int count = 0;
    {
        DispatchLock lock;
        if (!lock.held()) {
            return -2;
        }
        const int index = findRelation(key);
        if (index < 0) {
            return -3;
        }
        const Relation& r = library.data->relation[index];
        const int symbolIndex = findSymbol(r, symbol);
        if (symbolIndex < 0) {
            return -4;
        }
        const auto& sym = r.symbol[symbolIndex];
        for (int s = 0; s < S && count < sym.subscriberCount; ++s) {
            if (sym.subscribed[s] == 1) {
                systems[count++] = s;
            }
        }
    }
    if (count == 0) {
        return 1;
    }
    const QuoteEntry r =
        makeQuote(key, symbol, day, month, year, hour, minute, second, price1, price2, status);
    for (int i = 0; i < count; ++i) {
        storeQuote(systems[i], r);
    }
    return 1;
}

namespace {

// Asks for both lines a record may lie on, for reading.
void prefetchRecord(const QuoteEntry* record) {
    const auto* first = reinterpret_cast<const char*>(record);
    __builtin_prefetch(first);
    __builtin_prefetch(first + sizeof(QuoteEntry) - 1);
}

// Takes up to a batch of the oldest quotes of a system out of its queue into `batch`: 1, 0
// when the queue is empty, -2 when a lock timed out. Writers append meanwhile: the queue's
// tail is read once, and only what lies below it is taken.
int takeQuotes(int system, QuoteBatch& batch) {
    auto& q = library.data->quotes;
    const int capacity = usableCapacity(q.capacity, Section::QuoteCapacity, 4);
    // An empty queue is told without the lock, so that a reader polling it keeps out of the
    // way of a writer that needs the lock to compact.
    const int seen = loadIndex(q.head[system]);
    const int seenTail = loadIndex(q.tail[system]);
    if (settledIndexes(seen, seenTail, capacity) && headSlot(seen, seenTail, capacity) < 0) {
        return 0;
    }
    for (;;) {
        {
            LibraryLock readers(library.dataReaderMutex.at(system), ReaderLockSpins);
            if (!readers.held()) {
                return -2;
            }
            const int head = loadIndex(q.head[system]);
            const int tail = loadIndex(q.tail[system]);
            if (settledIndexes(head, tail, capacity)) {
                const int slot = headSlot(head, tail, capacity);
                if (slot < 0) {
                    return 0;
                }
                const int n = std::min(QuoteBatchSize, tail - slot + 1);
                // A system's records lie a whole row of systems apart, too far for the CPU to
                // foresee: their lines are asked for a few records ahead.
                for (int i = 0; i < std::min(n, QuotePrefetchDistance); ++i) {
                    prefetchRecord(&q.records[slot + i][system]);
                }
                for (int i = 0; i < n; ++i) {
                    if (i + QuotePrefetchDistance < n) {
                        prefetchRecord(&q.records[slot + i + QuotePrefetchDistance][system]);
                    }
                    std::memcpy(static_cast<void*>(&batch.records[i]), &q.records[slot + i][system],
                                offsetof(QuoteEntry, padding2));
                }
                storeIndex(q.head[system], slot + n);
                roomMade(system, slot + n, tail, capacity);
                batch.next = 0;
                batch.count = n;
                batch.takenSinceWait.store(batch.takenSinceWait.load(std::memory_order_relaxed) + n,
                                           std::memory_order_relaxed);
                return 1;
            }
        }
        // Writers compact only with this lock held: a mark seen under it was left by one that
        // died, and writers that append without reading the head leave other unsettled
        // indexes to the readers. Settled with both locks, taken in the writers' order.
        LibraryLock writers(library.dataMutex.at(system));
        if (!writers.held()) {
            return -2;
        }
        LibraryLock readers(library.dataReaderMutex.at(system), ReaderLockSpins);
        if (!readers.held()) {
            return -2;
        }
        if (!settledIndexes(loadIndex(q.head[system]), loadIndex(q.tail[system]), capacity)) {
            settleIndexes(q.head[system], q.tail[system], capacity, quoteMove(system));
        }
    }
}

} // namespace

KALVORIS_EXPORT std::int32_t GetData(std::int32_t system, QuoteEntry* out) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    QuoteBatch& batch = library.quoteBatch[system];
    std::lock_guard<std::mutex> guard(batch.lock);
    if (batch.next == batch.count) {
        const int rc = takeQuotes(system, batch);
        if (rc != 1) {
            return rc;
        }
    }
    std::memcpy(static_cast<void*>(out), &batch.records[batch.next],
                offsetof(QuoteEntry, padding2));
    ++batch.next;
    return 1;
}

// ---- Positions (Ostrix)

#if defined(KALVORIS_OSTRIX)
KALVORIS_EXPORT std::int32_t SetPosition(std::int32_t system, std::int32_t key, const char* symbol,
                                         double position) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    auto& q = library.data->positions;
    {
        LibraryLock lock(library.positionMutex.at(system));
        if (!lock.held()) {
            return -2;
        }
        const int capacity = usableCapacity(q.capacity, Section::PositionCapacity, 4);
        const int slot = reserveSlot(q.head[system], q.tail[system], capacity, capacity / 4,
                                     positionMove(system), alreadyExclusive);
        PositionEntry& e = q.records[slot][system];
        e.key = key;
        copyText(e.symbol, sizeof e.symbol, symbol, SymbolChars);
        e.position = position;
        storeIndex(q.tail[system], slot);
    }
    wakeDataReaders(system);
    notify(readWindow(library.data->window[system]), notifyMessage);
    return 1;
}

KALVORIS_EXPORT std::int32_t GetPosition(std::int32_t system, PositionEntry* out) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    auto& q = library.data->positions;
    LibraryLock lock(library.positionMutex.at(system));
    if (!lock.held()) {
        return -2;
    }
    const int capacity = usableCapacity(q.capacity, Section::PositionCapacity, 4);
    const int slot = lockedHeadSlot(q.head[system], q.tail[system], capacity, positionMove(system));
    if (slot < 0) {
        return 0;
    }
    const PositionEntry& e = q.records[slot][system];
    out->key = e.key;
    std::memcpy(out->symbol, e.symbol, sizeof e.symbol);
    out->position = e.position;
    storeIndex(q.head[system], slot + 1);
    return 1;
}
#endif

// ---- Waiting for quotes and positions

namespace {

// Whether a queue holds records, told without its lock. Indexes a writer left unsettled count
// as records: the reader's next take puts them right.
bool queueHasRecords(const std::int32_t& headRef, const std::int32_t& tailRef, int capacity) {
    const int head = loadIndex(headRef);
    const int tail = loadIndex(tailRef);
    return !settledIndexes(head, tail, capacity) || headSlot(head, tail, capacity) >= 0;
}

// Whether a reader of the system has anything to take: quotes this process holds already,
// quotes in the shared queue, and in Ostrix positions.
bool dataWaiting(int system) {
    {
        QuoteBatch& batch = library.quoteBatch[system];
        std::lock_guard<std::mutex> guard(batch.lock);
        if (batch.next != batch.count) {
            return true;
        }
    }
    auto& q = library.data->quotes;
    if (queueHasRecords(q.head[system], q.tail[system],
                        usableCapacity(q.capacity, Section::QuoteCapacity, 4))) {
        return true;
    }
#if defined(KALVORIS_OSTRIX)
    auto& p = library.data->positions;
    return queueHasRecords(p.head[system], p.tail[system],
                           usableCapacity(p.capacity, Section::PositionCapacity, 4));
#else
    return false;
#endif
}

} // namespace

// Sleeps until the system has something to read or a writer (or WakeData) wakes its readers, at
// most timeoutMs (negative: without limit): 1 when records wait or it was woken, 0 after the
// time-out, -1 for a system out of range, -2 when there is nothing to sleep on (the caller then
// waits for the window message as before). A writer of an older build wakes nobody: a reader
// that may meet one also wakes on its window message, or sleeps in short turns. From a call with
// a time-out until WakeReaderFreshMs after it, the writers of this build post no window message
// for the system's quotes, as its reader is woken without one. A reader in a burst of quotes
// (BurstQuotes taken since its last wait) is woken once BurstWakeQuotes wait, or looks by itself
// after BurstWaitUs; a position wakes it at once.
KALVORIS_EXPORT std::int32_t WaitData(std::int32_t system, std::int32_t timeoutMs) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    if (library.wakes == nullptr) {
        return -2;
    }
    WakeSlot& slot = library.wakes->data[system];
    // A reader that sleeps here is woken without the window message; a poll is not.
    if (timeoutMs != 0) {
        const std::uint32_t nowMs = coarseMs();
        if (slot.readerWaitedMs.load(std::memory_order_relaxed) != nowMs) {
            slot.readerWaitedMs.store(nowMs, std::memory_order_relaxed);
        }
    }
    const auto ready = [system] { return dataWaiting(system); };
    QuoteBatch& batch = library.quoteBatch[system];
    const bool burst = timeoutMs != 0 &&
                       batch.takenSinceWait.exchange(0, std::memory_order_relaxed) >= BurstQuotes;
    if (burst && (timeoutMs < 0 || std::int64_t{timeoutMs} * 1000 > BurstWaitUs)) {
        // Set before the sleep is announced: a writer that sees the sleeper sees it too.
        slot.wakeAfterQuotes.store(BurstWakeQuotes, std::memory_order_relaxed);
        kalvoris::ipc::announceSleeper(slot.word);
        // Left set when it returns with quotes: back awake by its time-out, or finding quotes
        // at once, it leaves its announcement behind, and a writer would make a wake-up call
        // for it on the next quote. Its next wait sets it again or clears it.
        if (ready() || kalvoris::ipc::sleepAnnouncedUs(slot.word, BurstWaitUs) || ready()) {
            return 1;
        }
        // The burst is over: the rest of the wait as any other.
        if (timeoutMs > 0) {
            timeoutMs = std::max<std::int32_t>(1, timeoutMs - 1);
        }
    }
    // Not left behind by a reader that ended in its burst.
    if (slot.wakeAfterQuotes.load(std::memory_order_relaxed) != 0) {
        slot.wakeAfterQuotes.store(0, std::memory_order_relaxed);
    }
    return kalvoris::ipc::sleepUnless(slot.word, timeoutMs, ready) ? 1 : 0;
}

// Wakes every reader of the system sleeping in WaitData, in any process: 1, -1, -2.
KALVORIS_EXPORT std::int32_t WakeData(std::int32_t system) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    if (library.wakes == nullptr) {
        return -2;
    }
    wakeDataReaders(system);
    return 1;
}

// ---- Replies

namespace {

template <typename List, typename Fill>
int appendReply(List& list, int physical, int system, Fill fill) {
    {
        LibraryLock lock(library.replyMutex.at(system));
        if (!lock.held()) {
            return -2;
        }
        const int capacity = usableCapacity(list.capacity, physical, 1);
        const int slot =
            appendToList(list.count[system], capacity, [&list, system](int to, int from) {
                list.records[to][system] = list.records[from][system];
            });
        fill(list.records[slot][system]);
    }
    wakeReplyReaders(system);
    notify(readWindow(library.data->window[system]), notifyMessage);
    return 1;
}

template <typename List, typename Copy>
int takeReply(List& list, int physical, int system, int commandId, int key, Copy copy) {
    LibraryLock lock(library.replyMutex.at(system));
    if (!lock.held()) {
        return -2;
    }
    const int capacity = usableCapacity(list.capacity, physical, 1);
    const int count = std::clamp<int>(list.count[system], 0, capacity);
    for (int i = 0; i < count; ++i) {
        const auto& e = list.records[i][system];
        if (e.key != key || e.commandId != commandId) {
            continue;
        }
        copy(e);
        list.count[system] = count;
        removeFromList(list.count[system], i, [&list, system](int to, int from) {
            list.records[to][system] = list.records[from][system];
        });
        return 1;
    }
    return 0;
}

} // namespace

namespace {

template <typename List>
bool listHolds(const List& list, int physical, int system, int commandId, int key) {
    const int count =
        std::clamp<int>(list.count[system], 0, usableCapacity(list.capacity, physical, 1));
    for (int i = 0; i < count; ++i) {
        const auto& e = list.records[i][system];
        if (e.key == key && e.commandId == commandId) {
            return true;
        }
    }
    return false;
}

// Whether a reply (in Ostrix also an extended reply) to the command waits for the system. A lock
// that cannot be had says yes: the caller's look at the list then tells.
bool replyWaiting(int system, int commandId, int key) {
    LibraryLock lock(library.replyMutex.at(system));
    if (!lock.held()) {
        return true;
    }
    const Section& s = *library.data;
#if defined(KALVORIS_OSTRIX)
    if (listHolds(s.extendedReplies, Section::ExtendedReplyCapacity, system, commandId, key)) {
        return true;
    }
#endif
    return listHolds(s.replies, Section::ReplyCapacity, system, commandId, key);
}

} // namespace

// Sleeps until a reply to the command (commandId, key) waits for the system, at most timeoutMs
// (negative: without limit): 1 when one waits, 0 after the time-out, -1, -2 as WaitData. The
// reply stays in its list for GetReply or GetExtendedReply.
KALVORIS_EXPORT std::int32_t WaitReply(std::int32_t system, std::int32_t commandId,
                                       std::int32_t key, std::int32_t timeoutMs) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    if (library.wakes == nullptr) {
        return -2;
    }
    auto& word = library.wakes->replies[system].word;
    // Replies to other commands wake it too: it sleeps again until its own comes.
    return kalvoris::ipc::sleepUntilReady(word, timeoutMs,
                                          [&] { return replyWaiting(system, commandId, key); })
               ? 1
               : 0;
}

KALVORIS_EXPORT std::int32_t SetReply(std::int32_t system, std::int32_t commandId, std::int32_t key,
                                      std::int32_t error, double value) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    return appendReply(library.data->replies, Section::ReplyCapacity, system, [&](ReplyEntry& e) {
        e.commandId = commandId;
        e.key = key;
        e.error = error;
        e.value = value;
    });
}

KALVORIS_EXPORT std::int32_t GetReply(std::int32_t system, std::int32_t commandId, std::int32_t key,
                                      ReplyEntry* out) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    return takeReply(library.data->replies, Section::ReplyCapacity, system, commandId, key,
                     [out](const ReplyEntry& e) {
                         out->commandId = e.commandId;
                         out->key = e.key;
                         out->error = e.error;
                         out->value = e.value;
                     });
}

#if defined(KALVORIS_OSTRIX)
KALVORIS_EXPORT std::int32_t SetExtendedReply(std::int32_t system, std::int32_t commandId,
                                              std::int32_t key, std::int32_t error, double value,
                                              const char* text) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    return appendReply(library.data->extendedReplies, Section::ExtendedReplyCapacity, system,
                       [&](ExtendedReplyEntry& e) {
                           e.commandId = commandId;
                           e.key = key;
                           e.error = error;
                           e.value = value;
                           // The caller's text is read up to its NUL only, never past it.
                           copyText(e.text, sizeof e.text, text, sizeof e.text);
                       });
}

KALVORIS_EXPORT std::int32_t GetExtendedReply(std::int32_t system, std::int32_t commandId,
                                              std::int32_t key, ExtendedReplyEntry* out) {
    if (!systemInRange(system)) {
        return library.data == nullptr ? -2 : -1;
    }
    return takeReply(library.data->extendedReplies, Section::ExtendedReplyCapacity, system,
                     commandId, key, [out](const ExtendedReplyEntry& e) {
                         out->commandId = e.commandId;
                         out->key = e.key;
                         out->error = e.error;
                         out->value = e.value;
                         std::memcpy(out->text, e.text, sizeof e.text);
                     });
}
#endif

// ---- Active terminals (Ostrix)

#if defined(KALVORIS_OSTRIX)
KALVORIS_EXPORT std::int32_t AddActiveTerminal(std::int32_t key) {
    if (library.data == nullptr) {
        return -2;
    }
    if (library.data->activeTerminalCount >= ActiveTerminalCapacity) {
        return -1;
    }
    DispatchLock lock;
    if (!lock.held()) {
        return -2;
    }
    Section& s = *library.data;
    for (int t : s.activeTerminal) {
        if (t == key) {
            return 1;
        }
    }
    // Checked again under the lock: another process may have filled the list meanwhile.
    const int count = s.activeTerminalCount;
    if (count < 0 || count >= ActiveTerminalCapacity) {
        return -1;
    }
    s.activeTerminal[count] = key;
    s.activeTerminalCount = count + 1;
    return 1;
}

KALVORIS_EXPORT std::int32_t RemoveActiveTerminal(std::int32_t key) {
    if (library.data == nullptr) {
        return -2;
    }
    if (library.data->activeTerminalCount <= 0) {
        return -1;
    }
    DispatchLock lock;
    if (!lock.held()) {
        return -2;
    }
    Section& s = *library.data;
    const int count = std::min<int>(s.activeTerminalCount, ActiveTerminalCapacity);
    // Only the listed slots are searched: a free slot holds -1 and is no terminal.
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (s.activeTerminal[i] == key) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        return -1;
    }
    for (int i = found; i < count - 1; ++i) {
        s.activeTerminal[i] = s.activeTerminal[i + 1];
    }
    s.activeTerminal[count - 1] = -1;
    s.activeTerminalCount = count - 1;
    return 1;
}

KALVORIS_EXPORT std::int32_t GetActiveTerminalList(std::int32_t* out) {
    if (library.data == nullptr) {
        return -2;
    }
    DispatchLock lock;
    if (!lock.held()) {
        return -2;
    }
    std::memcpy(out, library.data->activeTerminal, sizeof library.data->activeTerminal);
    return 1;
}

// ---- File maps (Ostrix): the writer's side, private to each process

namespace {

constexpr int FileMapSlots = 20;

struct FileMapSlot {
    bool used = false;
    kalvoris::ipc::FileMapping mapping;
    NamedMutex* mutex = nullptr;
    std::string mutexName;
};

struct FileMaps {
    std::mutex poolCreation;
    std::atomic<NamedMutex*> pool{nullptr};
    bool poolMade = false;
    FileMapSlot slots[FileMapSlots];
    std::atomic<int> count{0};

    // The pool mutex is named after the key of the process's first file-map call.
    NamedMutex* poolMutex(int key) {
        std::lock_guard<std::mutex> guard(poolCreation);
        if (!poolMade) {
            pool = namedMutex("OstrixFileMapPoolMutex", key);
            poolMade = true;
        }
        return pool;
    }
};

FileMaps fileMaps;

std::string fileMapSuffix(int key, int slot) {
    return std::to_string(key) + "_" + std::to_string(slot);
}

bool slotInRange(int index) {
    return index >= 0 && index < FileMapSlots;
}

template <typename Work> int underPool(int key, Work work) {
    LibraryLock lock(fileMaps.poolMutex(key));
    if (!lock.held()) {
        return -2;
    }
    return work();
}

template <typename T> int setFileMapValue(int key, int index, T value, int column) {
    if (!slotInRange(index)) {
        return -1;
    }
    return underPool(key, [&] {
        FileMapSlot& slot = fileMaps.slots[index];
        if (!slot.used) {
            return -3;
        }
        // A column outside the view is refused rather than written past its end.
        const auto offset = static_cast<std::size_t>(column) * sizeof(T);
        if (column < 0 || !slot.mapping.fits(offset, sizeof(T))) {
            return -1;
        }
        std::memcpy(static_cast<char*>(slot.mapping.data()) + offset, &value, sizeof(T));
        return 1;
    });
}

} // namespace

KALVORIS_EXPORT std::int32_t CreateFileMap(std::int32_t key, std::int32_t size,
                                           std::int32_t* index) {
    if (fileMaps.count.load() >= FileMapSlots) {
        return -1;
    }
    return underPool(key, [&] {
        int free = 0;
        while (free < FileMapSlots && fileMaps.slots[free].used) {
            ++free;
        }
        if (free == FileMapSlots) {
            return -1;
        }
        *index = free;
        FileMapSlot& slot = fileMaps.slots[free];
        if (size <= 0) {
            return -5;
        }
        using kalvoris::ipc::FileMapping;
        const FileMapping::Result r = slot.mapping.create(
            "OstrixFileMap_" + fileMapSuffix(key, free), static_cast<std::size_t>(size));
        if (r == FileMapping::Result::NotCreated) {
            return -5;
        }
        if (r != FileMapping::Result::Ok) {
            return -6;
        }
        const std::string mutexName = "OstrixFileMapMutex_" + fileMapSuffix(key, free);
        if (slot.mutex == nullptr || slot.mutexName != mutexName) {
            slot.mutex = NamedMutex::open(mutexName);
            slot.mutexName = mutexName;
        }
        // A map its reader cannot lock is no map: a mutex that cannot be made is a time-out.
        if (slot.mutex == nullptr) {
            slot.mapping.close();
            slot.mutexName.clear();
            return -2;
        }
        slot.used = true;
        ++fileMaps.count;
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t CloseFileMap(std::int32_t key, std::int32_t index) {
    if (!slotInRange(index)) {
        return -1;
    }
    return underPool(key, [&] {
        FileMapSlot& slot = fileMaps.slots[index];
        if (!slot.used) {
            return -3;
        }
        LibraryLock held(slot.mutex);
        if (!held.held()) {
            return -4;
        }
        slot.mapping.close();
        slot.used = false;
        --fileMaps.count;
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t FileMapLock(std::int32_t key, std::int32_t index,
                                         std::int32_t timeoutMs) {
    if (!slotInRange(index)) {
        return -1;
    }
    return underPool(key, [&] {
        FileMapSlot& slot = fileMaps.slots[index];
        if (!slot.used) {
            return -3;
        }
        if (slot.mutex == nullptr) {
            slot.mutexName = "OstrixFileMapMutex_" + fileMapSuffix(key, index);
            slot.mutex = NamedMutex::open(slot.mutexName);
        }
        if (slot.mutex == nullptr || !kalvoris::ipc::acquired(slot.mutex->lock(timeoutMs))) {
            return -4;
        }
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t FileMapUnlock(std::int32_t key, std::int32_t index) {
    if (!slotInRange(index)) {
        return -1;
    }
    return underPool(key, [&] {
        FileMapSlot& slot = fileMaps.slots[index];
        if (!slot.used) {
            return -3;
        }
        if (slot.mutex != nullptr) {
            slot.mutex->unlock();
        }
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t SetFileMapIntValue(std::int32_t key, std::int32_t index,
                                                std::int32_t value, std::int32_t column) {
    return setFileMapValue<std::int32_t>(key, index, value, column);
}

KALVORIS_EXPORT std::int32_t SetFileMapDoubleValue(std::int32_t key, std::int32_t index,
                                                   double value, std::int32_t column) {
    return setFileMapValue<double>(key, index, value, column);
}
#endif

namespace {
[[gnu::used]] void* const definedExports[] = {LIBRARY_EXPORTS(KALVORIS_EXCHANGE_ADDRESS)};
} // namespace
