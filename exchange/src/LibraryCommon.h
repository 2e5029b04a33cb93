#pragma once

// Pieces every exchange library is built from: the lock protocol, texts cut to their fields,
// the FIFO queue with its compaction, the reply lists and the notification.

#include "exchange/ExchangeApi.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/NamedMutex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <sys/time.h>
#include <unistd.h>

// Each definition repeats the C linkage, so that one differing from its declaration in the
// library's C header is a conflicting declaration rather than a new overload.
#define KALVORIS_EXPORT extern "C" KALVORIS_EXCHANGE_EXPORT

// Lists the address of every export: referenced from the library itself, an export declared but
// not defined fails the link.
#define KALVORIS_EXCHANGE_ADDRESS(ret, name, args) reinterpret_cast<void*>(&name),

namespace kalvoris::exchange {

using ipc::NamedMutex;

// The lock wait of this process, fixed when the library is loaded.
inline int& lockWaitMs() {
    static int wait = NamedMutex::defaultWaitMs();
    return wait;
}

// Holds a library mutex for one scope. A mutex that cannot be made, or a wait that times out,
// leaves it not held: the operation then returns -2 with nothing changed.
class LibraryLock {
public:
    explicit LibraryLock(NamedMutex* m, int spinTries = 0) : lock_(m, lockWaitMs(), spinTries) {}
    bool held() const { return lock_.held(); }
    bool abandoned() const { return lock_.abandoned(); }

private:
    ipc::NamedMutexLock lock_;
};

inline NamedMutex* namedMutex(const char* base, int number) {
    return NamedMutex::open(base + std::to_string(number));
}

// Mutexes of numbered per-system tables, opened once per process and kept.
template <int N> class MutexTable {
public:
    explicit MutexTable(const char* base) : base_(base) {}
    NamedMutex* at(int index) {
        NamedMutex* m = slots_[index].load(std::memory_order_acquire);
        if (m == nullptr) {
            m = namedMutex(base_, index);
            slots_[index].store(m, std::memory_order_release);
        }
        return m;
    }

private:
    const char* base_;
    std::atomic<NamedMutex*> slots_[N] = {};
};

// Copies at most maxChars characters of `text` (a null pointer is "") and a NUL into a field
// of fieldSize bytes, clearing the rest so no remains of an earlier text are left.
inline void copyText(char* field, std::size_t fieldSize, const char* text, std::size_t maxChars) {
    std::size_t n = 0;
    if (text != nullptr) {
        while (n < maxChars && text[n] != '\0') {
            ++n;
        }
        std::memcpy(field, text, n);
    }
    std::memset(field + n, 0, fieldSize - n);
}

// Characters of a field up to its NUL, at most maxChars.
inline std::size_t fieldLength(const char* field, std::size_t maxChars) {
    std::size_t n = 0;
    while (n < maxChars && field[n] != '\0') {
        ++n;
    }
    return n;
}

// Pairwise comparison up to a difference, a common end, or maxChars equal characters.
inline bool sameText(const char* field, const char* text, int maxChars) {
    if (text == nullptr) {
        text = "";
    }
    for (int i = 0; i < maxChars; ++i) {
        if (field[i] != text[i]) {
            return false;
        }
        if (text[i] == '\0') {
            return true;
        }
    }
    return true;
}

// A capacity read from the section, kept inside the arrays that are really there.
inline int usableCapacity(std::int32_t stored, int physical, int minimum) {
    return std::clamp<int>(stored, minimum, physical);
}

// Makes room for one record at the end of a FIFO queue and returns its slot. When the last
// slot is in use, a queue read to its end starts again from slot 0; otherwise the unread
// records move to the front, after dropping those below `quarter`. `move(to, from)` copies one
// record. Indexes found outside the queue are taken as an empty queue.
template <typename Move>
int appendSlot(std::int32_t& headRef, std::int32_t& tailRef, int capacity, int quarter, Move move) {
    int head = headRef;
    int tail = tailRef;
    if (tail < -1 || tail >= capacity || head < -1 || head > capacity) {
        head = -1;
        tail = -1;
    }
    if (tail >= capacity - 1) {
        if (head > tail) {
            head = -1;
            tail = -1;
        } else {
            head = std::max(head, quarter);
            for (int i = head; i <= tail; ++i) {
                move(i - head, i);
            }
            tail -= head;
            head = 0;
        }
    }
    if (head < 0) {
        head = 0;
    }
    ++tail;
    headRef = head;
    tailRef = tail;
    return tail;
}

// The head slot of a FIFO queue, or -1 when it is empty (or its indexes are not usable).
inline int headSlot(std::int32_t head, std::int32_t tail, int capacity) {
    if (head < 0 || head > tail || tail >= capacity) {
        return -1;
    }
    return head;
}

// ---- FIFO queues whose compaction survives the death of the process making it.
//
// While a compaction moves the unread records to the front, `head` holds a mark (a value below
// -1) that names the first record kept and the last slot of the queue, and `tail` the last
// slot of the queue until the first record is moved, then -2 - k once record k is. Whoever
// finds the mark finishes the move: each step copies a record to a lower slot that no record
// still to be moved comes from, so a step cut short is simply made again. The head goes to 0
// before the tail takes its last value, so the tail never lies inside the queue while a
// compaction is unfinished: a writer that finds it there may append without reading the head.
// Readers take a marked queue as empty. Indexes are read and written whole, as other processes
// change them meanwhile.

inline std::int32_t loadIndex(const std::int32_t& field) {
    return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

inline void storeIndex(std::int32_t& field, std::int32_t value) {
    __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

constexpr int CompactionMarkBase = 2048;

inline std::int32_t compactionMark(int first, int last) {
    return -2 - (first + CompactionMarkBase * last);
}

inline bool isCompactionMark(std::int32_t head) {
    return head < -1;
}

// Whether a queue's indexes can be used as they are: no compaction under way or cut short,
// both inside the queue, and a head of -1 only in an empty queue.
inline bool settledIndexes(int head, int tail, int capacity) {
    return !isCompactionMark(head) && tail >= -1 && tail < capacity && head >= -1 &&
           head <= capacity && (head >= 0 || tail == -1);
}

// The step of a compaction after its last copy, with the head back at 0 and the tail not yet
// set.
constexpr int CompactionEndStep = -3;

#if defined(KALVORIS_EXCHANGE_FAULT_POINTS)
// Test builds only: KALVORIS_TEST_COMPACTION_STOP=n stops the process for good once n of the
// `count` records of a compaction are copied (0: right after the mark; "last": after the last
// one; "end": with the head back at 0 and the tail not yet set), before that step is recorded.
// It says "stopped" on its standard output first, so that a test can kill it there.
inline void compactionStep(int copied, int count) {
    constexpr int last = -2;
    static const int stopAt = [] {
        const char* text = std::getenv("KALVORIS_TEST_COMPACTION_STOP");
        if (text == nullptr) {
            return -1;
        }
        if (std::strcmp(text, "last") == 0) {
            return last;
        }
        return std::strcmp(text, "end") == 0 ? CompactionEndStep : std::atoi(text);
    }();
    if (copied != stopAt && !(stopAt == last && copied == count)) {
        return;
    }
    static const char line[] = "stopped\n";
    [[maybe_unused]] const ssize_t n = write(1, line, sizeof line - 1);
    for (;;) {
        pause();
    }
}
#else
inline void compactionStep(int, int) {}
#endif

// Finishes the compaction marked in `head`. The caller holds every lock that the queue's
// writers and readers take. A mark this library cannot have written leaves an empty queue.
template <typename Move>
void finishCompaction(std::int32_t& headRef, std::int32_t& tailRef, int capacity, Move move) {
    const int code = -2 - loadIndex(headRef);
    const int first = code % CompactionMarkBase;
    const int last = code / CompactionMarkBase;
    const int count = last - first + 1;
    const int tail = loadIndex(tailRef);
    // Records already moved: none while the tail still names the last slot (or, with nothing
    // to move, is -1), else one more than the k of its -2 - k.
    const int moved = tail == last || tail == -1 ? 0 : -1 - tail;
    if (code < 0 || last >= capacity || first < 1 || count < 0 || moved < 0 || moved > count) {
        storeIndex(headRef, -1);
        storeIndex(tailRef, -1);
        return;
    }
    for (int k = moved; k < count; ++k) {
        move(k, first + k);
        compactionStep(k + 1, count);
        storeIndex(tailRef, -2 - k);
    }
    if (count == 0) {
        storeIndex(tailRef, -1);
        storeIndex(headRef, -1);
    } else {
        storeIndex(headRef, 0);
        compactionStep(CompactionEndStep, count);
        storeIndex(tailRef, count - 1);
    }
}

// Makes the indexes of a queue usable (settledIndexes): finishes a compaction marked in the
// head or cut short before its last step, starts a head of -1 at slot 0 when records were
// written, and takes indexes found outside the queue as an empty queue. The caller holds
// every lock that the queue's writers and readers take.
template <typename Move>
void settleIndexes(std::int32_t& headRef, std::int32_t& tailRef, int capacity, Move move) {
    if (isCompactionMark(loadIndex(headRef))) {
        finishCompaction(headRef, tailRef, capacity, move);
    }
    const int head = loadIndex(headRef);
    const int tail = loadIndex(tailRef);
    if (head == 0 && tail <= -2 && -2 - tail < capacity) {
        storeIndex(tailRef, -2 - tail);
    } else if (tail < -1 || tail >= capacity || head < -1 || head > capacity) {
        storeIndex(headRef, -1);
        storeIndex(tailRef, -1);
    } else if (head < 0 && tail >= 0) {
        storeIndex(headRef, 0);
    }
}

// Starts and makes the compaction of a queue whose last slot is in use: a queue read to its end
// starts again from slot 0; otherwise the unread records move to the front, after dropping
// those below `quarter`.
template <typename Move>
void compactQueue(std::int32_t& headRef, std::int32_t& tailRef, int capacity, int quarter,
                  Move move) {
    const int head = loadIndex(headRef);
    const int tail = loadIndex(tailRef);
    const int first = head > tail ? tail + 1 : std::max(head, quarter);
    storeIndex(headRef, compactionMark(first, tail));
    compactionStep(0, tail - first + 1);
    finishCompaction(headRef, tailRef, capacity, move);
}

// Makes room for one record at the end of a FIFO queue and returns its slot, or -1 when
// `exclusive` could not shut the readers out. The caller holds the writers' lock, writes the
// record into the slot and then publishes it with storeIndex(tail, slot). `exclusive(work)`
// runs work with the readers shut out and tells whether it could; a queue whose readers take
// the writers' lock passes one that just runs it. Indexes found outside the queue are taken
// as an empty queue.
template <typename Move, typename Exclusive>
int reserveSlot(std::int32_t& headRef, std::int32_t& tailRef, int capacity, int quarter, Move move,
                Exclusive exclusive) {
    int head = loadIndex(headRef);
    int tail = loadIndex(tailRef);
    if (!settledIndexes(head, tail, capacity)) {
        if (!exclusive([&] {
                if (!settledIndexes(loadIndex(headRef), loadIndex(tailRef), capacity)) {
                    settleIndexes(headRef, tailRef, capacity, move);
                }
            })) {
            return -1;
        }
        head = loadIndex(headRef);
        tail = loadIndex(tailRef);
    }
    if (tail >= capacity - 1) {
        if (!exclusive([&] { compactQueue(headRef, tailRef, capacity, quarter, move); })) {
            return -1;
        }
        head = loadIndex(headRef);
        tail = loadIndex(tailRef);
    }
    if (head < 0) {
        storeIndex(headRef, 0);
    }
    return tail + 1;
}

// As reserveSlot, for a queue whose readers settle the indexes they find unsettled: while the
// queue has records and room after them, the head is not read. Readers move it on with every
// batch they take, and a writer that read it for every record would wait each time for that
// line to come back from the reader's CPU. No compaction, finished or not, leaves the tail
// in that range with the head marked.
template <typename Move, typename Exclusive>
int reserveSlotByTail(std::int32_t& headRef, std::int32_t& tailRef, int capacity, int quarter,
                      Move move, Exclusive exclusive) {
    const int tail = loadIndex(tailRef);
    if (tail >= 0 && tail < capacity - 1) {
        return tail + 1;
    }
    return reserveSlot(headRef, tailRef, capacity, quarter, move, exclusive);
}

// Asks for the cache line holding `p` ready for writing. A record slot is written again a whole
// queue later, after the reader's CPU has read it: a writer that asks for its lines a few
// records ahead does not wait for them to be taken from that CPU when it writes them. The
// builtin gives only a read prefetch unless the build targets PRFCHW; CPUs without it take the
// instruction as a no-op.
inline void prefetchForWrite(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

// The head slot of a FIFO queue whose readers hold the writers' lock, settling indexes that a
// writer left unsettled; -1 when the queue is empty.
template <typename Move>
int lockedHeadSlot(std::int32_t& headRef, std::int32_t& tailRef, int capacity, Move move) {
    if (!settledIndexes(loadIndex(headRef), loadIndex(tailRef), capacity)) {
        settleIndexes(headRef, tailRef, capacity, move);
    }
    return headSlot(loadIndex(headRef), loadIndex(tailRef), capacity);
}

// Index of the record stored next in a reply list of `count` records, after dropping the
// oldest when the list is full. `move(to, from)` copies one record.
template <typename Move> int appendToList(std::int32_t& countRef, int capacity, Move move) {
    int count = std::clamp<int>(countRef, 0, capacity);
    if (count == capacity) {
        for (int i = 1; i < capacity; ++i) {
            move(i - 1, i);
        }
        --count;
    }
    countRef = count + 1;
    return count;
}

// Removes record `index` of a list of `count` records, moving the later ones down.
template <typename Move> void removeFromList(std::int32_t& countRef, int index, Move move) {
    const int count = countRef;
    for (int i = index + 1; i < count; ++i) {
        move(i - 1, i);
    }
    countRef = count - 1;
}

inline std::int32_t readWindow(const std::int32_t& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

inline void writeWindow(std::int32_t& field, std::int32_t window) {
    __atomic_store_n(&field, window, __ATOMIC_RELAXED);
}

// The windows of the namespace the library was loaded in, looked up once: a notification on
// the quote path reads no environment.
inline const ipc::WindowPoster& windowPoster() {
    static const ipc::WindowPoster poster;
    return poster;
}

inline void notify(std::int32_t window, std::uint32_t message, std::int64_t wParam = 0) {
    if (window != 0) {
        windowPoster().post(window, message, wParam, 0);
    }
}

// A double times a factor, truncated toward zero, except that a product a few ulps short of a
// whole number (0.29 lots is 28.999999999999996 hundredths) counts as that number.
inline int scaledInt(double value, double factor) {
    const double product = value * factor;
    if (std::isnan(product)) {
        return 0;
    }
    double whole = std::trunc(product);
    const double nearest = std::nearbyint(product);
    const double ulp = std::nextafter(std::fabs(nearest), std::numeric_limits<double>::infinity()) -
                       std::fabs(nearest);
    if (std::fabs(product - nearest) <= 4 * ulp) {
        whole = nearest;
    }
    if (whole >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (whole <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(whole);
}

// The local date and time of day of one clock reading.
struct LocalStamp {
    std::uint16_t day, month, year, hour, minute, second, millisecond;
};

inline LocalStamp localStampNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // The broken-down local time changes once a second; only the milliseconds change between.
    static thread_local std::time_t cachedSecond = -1;
    static thread_local LocalStamp cached{};
    if (tv.tv_sec != cachedSecond) {
        std::tm tm{};
        const std::time_t seconds = tv.tv_sec;
        localtime_r(&seconds, &tm);
        cached = LocalStamp{static_cast<std::uint16_t>(tm.tm_mday),
                            static_cast<std::uint16_t>(tm.tm_mon + 1),
                            static_cast<std::uint16_t>(tm.tm_year + 1900),
                            static_cast<std::uint16_t>(tm.tm_hour),
                            static_cast<std::uint16_t>(tm.tm_min),
                            static_cast<std::uint16_t>(tm.tm_sec),
                            0};
        cachedSecond = tv.tv_sec;
    }
    LocalStamp stamp = cached;
    stamp.millisecond = static_cast<std::uint16_t>(tv.tv_usec / 1000);
    return stamp;
}

} // namespace kalvoris::exchange
