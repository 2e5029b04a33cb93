// Gorrick: the transaction exchange library between the main program and the QUIK bridge.

#define KALVORIS_GORRICK_PROTOTYPES
#include "exchange/GorrickApi.h"

#include "exchange/ExchangeSection.h"
#include "exchange/src/LibraryCommon.h"
#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"
#include "platform/ipc/WakeWord.h"
#include "platform/ipc/WindowRegistry.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <thread>

using namespace kalvoris::exchange;
using kalvoris::ipc::NamedMutex;

namespace {

using Section = GorrickSection;
constexpr int S = Section::Systems;
constexpr int T = Section::Terminals;
constexpr int TextChars = 254;

// The words that waiters for a system's replies sleep on, one cache line each, in a small shared
// object of its own beside the section: the section's layout stays as it is, and bridges of an
// older build, which know nothing of it, are still heard (they post their window message).
struct alignas(64) WakeSlot {
    kalvoris::ipc::WakeWord word;
};

struct WakeTable {
    WakeSlot replies[S];
};

struct Library {
    kalvoris::ipc::SharedSection section;
    Section* data = nullptr;
    MutexTable<S> handleMutex{"GorrickHandleMutex"};
    MutexTable<T> terminalHandleMutex{"GorrickTerminalHandleMutex"};
    MutexTable<T> commandMutex{"GorrickCommandMutex"};
    MutexTable<S> replyMutex{"GorrickReplyMutex"};
    kalvoris::ipc::SharedSection wakeSection;
    WakeTable* wakes = nullptr;

    Library() {
        lockWaitMs();
        NamedMutex::holdRegistry();
        kalvoris::ipc::WindowRegistry::current();
        windowPoster();
        if (section.open("libgorrick.so", sizeof(Section), [](void* d, std::size_t) {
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
        if (wakeSection.open("libgorrick.so.wake", sizeof(WakeTable), nullptr)) {
            wakes = static_cast<WakeTable*>(wakeSection.data());
        }
    }

    NamedMutex* dispatchMutex() {
        return NamedMutex::open("GorrickDispatchMutex");
    }
};

Library library;

// ---- Systems of dead processes.
//
// Each system handed out is held by its process as an exclusive flock on a lock file of its
// number, which the kernel drops however the process ends. A system whose file can be locked by
// anyone else has no living holder: its queued transactions are never sent, and it is deleted
// before a new system is handed out.

std::mutex heldMutex;
// The lock files of the systems this process holds, -1 where none.
std::array<int, S> heldFd = [] {
    std::array<int, S> fds{};
    fds.fill(-1);
    return fds;
}();

std::string systemLockPath(int system) {
    return kalvoris::ipc::RuntimeDir::objectPath("gorrick-system-" + std::to_string(system));
}

// Takes the lock of a system this process is given. A checker holds it only for a moment, so the
// wait is short; a lock that cannot be had leaves the system looking alive, never dead.
void holdSystem(int system) {
    std::lock_guard<std::mutex> guard(heldMutex);
    if (heldFd[system] >= 0) {
        return;
    }
    int fd = -1;
    try {
        fd = kalvoris::ipc::RuntimeDir::openObject(systemLockPath(system),
                                                   O_RDWR | O_CREAT | O_CLOEXEC);
    } catch (const std::exception&) {
        return;
    }
    if (fd < 0) {
        return;
    }
    for (int tries = 0; tries < 2000; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            heldFd[system] = fd;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
}

void releaseSystem(int system) {
    std::lock_guard<std::mutex> guard(heldMutex);
    if (heldFd[system] >= 0) {
        close(heldFd[system]);
        heldFd[system] = -1;
    }
}

// False only when the system is sure to have no living holder. A missing lock file (a holder
// that could not make one) counts as alive.
bool systemAlive(int system) {
    {
        std::lock_guard<std::mutex> guard(heldMutex);
        if (heldFd[system] >= 0) {
            return true;
        }
    }
    int fd = -1;
    try {
        fd = kalvoris::ipc::RuntimeDir::openObject(systemLockPath(system), O_RDWR | O_CLOEXEC);
    } catch (const std::exception&) {
        return true;
    }
    if (fd < 0) {
        return true;
    }
    const bool dead = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return !dead;
}

int maxSystems() {
    return std::clamp<int>(library.data->maxSystems, 0, S);
}

bool systemInRange(int system) {
    return system >= 0 && system < maxSystems();
}

int highestTerminal() {
    return std::clamp<int>(library.data->highestTerminal, -1, T - 1);
}

// A terminal index that may be used: 0 up to highestTerminal. A negative index is refused,
// never read or written before the table.
bool terminalKnown(int terminal) {
    return terminal >= 0 && terminal <= highestTerminal();
}

bool terminalInUse(int terminal) {
    return terminalKnown(terminal) && library.data->terminal[terminal].used != 0;
}

int findTerminal(const char* path) {
    for (int i = 0; i <= highestTerminal(); ++i) {
        const TerminalEntry& t = library.data->terminal[i];
        if (t.used != 0 && sameText(t.path, path, TextChars)) {
            return i;
        }
    }
    return -1;
}

// A transaction its sender gave up on keeps its place in the queue with its system stored as
// -2 - system, so the bridge can still answer it and never sends it.
constexpr std::int32_t voidedSystem(std::int32_t system) {
    return -2 - system;
}

TransCommandEntry* headCommand(TerminalEntry& t) {
    const int slot = headSlot(t.commandHead, t.commandTail, CommandCapacity);
    return slot < 0 ? nullptr : &t.command[slot];
}

template <typename Work> int withCommandQueue(int terminal, Work work) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!terminalInUse(terminal)) {
        return -3;
    }
    LibraryLock lock(library.commandMutex.at(terminal));
    if (!lock.held()) {
        return -2;
    }
    return work(library.data->terminal[terminal]);
}

// Voids every unread transaction of the system in the terminal's queue: as its sender voids one
// (answered as failed, never sent), or, for a system whose process has died, with no system at
// all, so the bridge drops it unanswered and no later holder of the number gets its reply.
void voidQueued(int system, int terminal, bool senderDied) {
    const std::int32_t mark = senderDied ? -1 : voidedSystem(system);
    withCommandQueue(terminal, [system, mark](TerminalEntry& t) {
        if (headCommand(t) == nullptr) {
            return 0;
        }
        for (int i = t.commandHead; i <= t.commandTail; ++i) {
            if (t.command[i].system == system) {
                t.command[i].system = mark;
            }
        }
        return 1;
    });
}

// Takes the system off its terminal; the terminal goes with its last system, and its bridge is
// told to close, unless it is the one the caller is about to join (keepPath). Under the dispatch
// mutex.
void removeSystem(int system, int terminal, const char* keepPath) {
    Section& s = *library.data;
    TerminalEntry& t = s.terminal[terminal];
    --s.usedSystemCount;
    s.usedSystem[system] = 0;
    --t.systems;
    t.systemFlag[system] = 0;
    if (t.systems > 0 || (keepPath != nullptr && sameText(t.path, keepPath, TextChars))) {
        return;
    }
    t.used = 0;
    --s.terminalCount;
    if (terminal == s.highestTerminal) {
        int i = terminal;
        while (i >= 0 && s.terminal[i].used == 0) {
            --i;
        }
        s.highestTerminal = i;
    }
    notify(readWindow(s.terminalWindow[terminal]), WM_QUIK_COMMAND, 1);
}

// Deletes every system whose process has died, its unread transactions voided first. Under the
// dispatch mutex.
void deleteDeadSystems(const char* joiningPath) {
    Section& s = *library.data;
    for (int system = 0; system < maxSystems(); ++system) {
        if (s.usedSystem[system] == 0 || systemAlive(system)) {
            continue;
        }
        int terminal = -1;
        for (int i = 0; i <= highestTerminal() && terminal < 0; ++i) {
            if (s.terminal[i].used != 0 && s.terminal[i].systemFlag[system] != 0) {
                terminal = i;
            }
        }
        if (terminal < 0) {
            // Not on any terminal: only the number is freed.
            --s.usedSystemCount;
            s.usedSystem[system] = 0;
            continue;
        }
        voidQueued(system, terminal, true);
        removeSystem(system, terminal, joiningPath);
    }
}

struct ReplyValues {
    int commandId, status, replyCode, result;
    double orderNumber;
    const char* message;
    int extendedErrorCode;
    const char* errorMessage;
};

int storeReply(int system, const ReplyValues& v) {
    Section& s = *library.data;
    {
        LibraryLock lock(library.replyMutex.at(system));
        if (!lock.held()) {
            return -2;
        }
        const int capacity = usableCapacity(s.replyCapacity, Section::ReplyCapacity, 1);
        const int slot =
            appendToList(s.replyCount[system], capacity, [&s, system](int to, int from) {
                s.reply[to][system] = s.reply[from][system];
            });
        TransReplyEntry& e = s.reply[slot][system];
        e.commandId = v.commandId;
        e.status = v.status;
        e.replyCode = v.replyCode;
        e.result = v.result;
        e.orderNumber = v.orderNumber;
        copyText(e.message, sizeof e.message, v.message, TextChars);
        e.extendedErrorCode = v.extendedErrorCode;
        copyText(e.errorMessage, sizeof e.errorMessage, v.errorMessage, TextChars);
    }
    if (library.wakes != nullptr) {
        kalvoris::ipc::wakeSleepers(library.wakes->replies[system].word);
    }
    notify(readWindow(s.window[system]), WM_QUIK_REPLY);
    return 1;
}

// Whether a reply to the command waits for the system. A lock that cannot be had says yes: the
// caller's GetReply then tells.
bool replyWaiting(int system, int commandId) {
    const Section& s = *library.data;
    LibraryLock lock(library.replyMutex.at(system));
    if (!lock.held()) {
        return true;
    }
    const int capacity = usableCapacity(s.replyCapacity, Section::ReplyCapacity, 1);
    const int count = std::clamp<int>(s.replyCount[system], 0, capacity);
    for (int i = 0; i < count; ++i) {
        if (s.reply[i][system].commandId == commandId) {
            return true;
        }
    }
    return false;
}

} // namespace

KALVORIS_EXPORT std::int32_t SetRelation(const char* terminalPath, std::int32_t* terminal) {
    if (library.data == nullptr) {
        return -2;
    }
    Section& s = *library.data;
    LibraryLock lock(library.dispatchMutex());
    if (!lock.held()) {
        return -2;
    }
    // Crashed runs never said goodbye: their systems would fill every slot.
    deleteDeadSystems(terminalPath);
    int system = 0;
    while (system < maxSystems() && s.usedSystem[system] != 0) {
        ++system;
    }
    // Checked again under the lock: another process may have taken the last one meanwhile.
    if (system == maxSystems()) {
        return -1;
    }
    int index = findTerminal(terminalPath);
    // Held before the number is handed out, so no checker ever finds it unheld.
    if (index >= 0 || s.terminalCount < T) {
        holdSystem(system);
    }
    if (index < 0) {
        if (s.terminalCount >= T) {
            return -3;
        }
        index = 0;
        while (index < T && s.terminal[index].used != 0) {
            ++index;
        }
        if (index == T) {
            return -3;
        }
        TerminalEntry& t = s.terminal[index];
        ++s.usedSystemCount;
        s.usedSystem[system] = 1;
        copyText(t.path, sizeof t.path, terminalPath, TextChars);
        std::memset(t.systemFlag, 0, sizeof t.systemFlag);
        t.systems = 1;
        t.systemFlag[system] = 1;
        t.commandHead = -1;
        t.commandTail = -1;
        ++s.terminalCount;
        s.highestTerminal = std::max(highestTerminal(), index);
        t.used = 1;
    } else {
        TerminalEntry& t = s.terminal[index];
        ++s.usedSystemCount;
        s.usedSystem[system] = 1;
        ++t.systems;
        t.systemFlag[system] = 1;
    }
    *terminal = index;
    return system;
}

KALVORIS_EXPORT std::int32_t DeleteRelation(std::int32_t system, std::int32_t terminal) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!systemInRange(system)) {
        return -1;
    }
    LibraryLock lock(library.dispatchMutex());
    if (!lock.held()) {
        return -2;
    }
    Section& s = *library.data;
    if (!terminalInUse(terminal) || s.usedSystem[system] == 0 ||
        s.terminal[terminal].systemFlag[system] == 0) {
        return -3;
    }
    // A system that is gone sends nothing more, whoever else still serves the terminal.
    voidQueued(system, terminal, false);
    removeSystem(system, terminal, nullptr);
    releaseSystem(system);
    return 1;
}

KALVORIS_EXPORT std::int32_t SetHandle(std::int32_t system, std::int32_t window) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!systemInRange(system)) {
        return -1;
    }
    LibraryLock lock(library.handleMutex.at(system));
    if (!lock.held()) {
        return -2;
    }
    writeWindow(library.data->window[system], window);
    return 1;
}

KALVORIS_EXPORT std::int32_t SetTerminalHandle(std::int32_t terminal, std::int32_t window) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!terminalKnown(terminal)) {
        return -1;
    }
    LibraryLock lock(library.terminalHandleMutex.at(terminal));
    if (!lock.held()) {
        return -2;
    }
    writeWindow(library.data->terminalWindow[terminal], window);
    return 1;
}

KALVORIS_EXPORT std::int32_t SetCommand(std::int32_t system, std::int32_t terminal,
                                        std::int32_t commandId, const char* transStr) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!systemInRange(system)) {
        return -1;
    }
    // A cut transaction is another order (a quantity of 10 cut to 1): refused, never stored.
    if (transStr != nullptr && std::strlen(transStr) > static_cast<std::size_t>(TextChars)) {
        return -1;
    }
    return withCommandQueue(terminal, [&](TerminalEntry& t) {
        const int slot = appendSlot(t.commandHead, t.commandTail, CommandCapacity, CommandQuarter,
                                    [&t](int to, int from) { t.command[to] = t.command[from]; });
        TransCommandEntry& c = t.command[slot];
        c.system = system;
        c.commandId = commandId;
        copyText(c.transStr, sizeof c.transStr, transStr, TextChars);
        notify(readWindow(library.data->terminalWindow[terminal]), WM_QUIK_COMMAND, 2);
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t NextCommand(std::int32_t terminal) {
    return withCommandQueue(terminal, [](TerminalEntry& t) {
        if (headCommand(t) == nullptr) {
            return 0;
        }
        ++t.commandHead;
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t GetCommand(std::int32_t terminal) {
    return withCommandQueue(terminal, [](TerminalEntry& t) {
        const TransCommandEntry* c = headCommand(t);
        return c == nullptr ? -1 : c->commandId;
    });
}

KALVORIS_EXPORT std::int32_t GetCommandSystemID(std::int32_t terminal) {
    return withCommandQueue(terminal, [](TerminalEntry& t) {
        const TransCommandEntry* c = headCommand(t);
        return c == nullptr ? -1 : c->system;
    });
}

KALVORIS_EXPORT std::int32_t GetCommandTransStr(std::int32_t terminal, char* out) {
    return withCommandQueue(terminal, [out](TerminalEntry& t) {
        const TransCommandEntry* c = headCommand(t);
        if (c == nullptr) {
            return -1;
        }
        const std::size_t n = fieldLength(c->transStr, TextChars);
        std::memcpy(out, c->transStr, n);
        out[n] = '\0';
        return 1;
    });
}

KALVORIS_EXPORT std::int32_t SetReply(std::int32_t system, std::int32_t commandId,
                                      std::int32_t terminal, std::int32_t status,
                                      std::int32_t replyCode, std::int32_t result,
                                      double orderNumber, const char* message,
                                      std::int32_t extendedErrorCode, const char* errorMessage) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!systemInRange(system)) {
        return -1;
    }
    if (!terminalKnown(terminal)) {
        return -3;
    }
    return storeReply(system, {commandId, status, replyCode, result, orderNumber, message,
                               extendedErrorCode, errorMessage});
}

KALVORIS_EXPORT std::int32_t SetReplyAll(std::int32_t commandId, std::int32_t terminal,
                                         std::int32_t status, std::int32_t replyCode,
                                         std::int32_t result, double orderNumber,
                                         const char* message, std::int32_t extendedErrorCode,
                                         const char* errorMessage) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!terminalKnown(terminal)) {
        return -3;
    }
    const ReplyValues values{commandId,   status,  replyCode,         result,
                             orderNumber, message, extendedErrorCode, errorMessage};
    for (int system = 0; system < maxSystems(); ++system) {
        if (library.data->terminal[terminal].systemFlag[system] == 0) {
            continue;
        }
        if (storeReply(system, values) == -2) {
            return -2;
        }
    }
    return 1;
}

KALVORIS_EXPORT std::int32_t GetReply(std::int32_t system, std::int32_t commandId,
                                      TransReplyEntry* out) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!systemInRange(system)) {
        return -1;
    }
    Section& s = *library.data;
    LibraryLock lock(library.replyMutex.at(system));
    if (!lock.held()) {
        return -2;
    }
    const int capacity = usableCapacity(s.replyCapacity, Section::ReplyCapacity, 1);
    const int count = std::clamp<int>(s.replyCount[system], 0, capacity);
    for (int i = 0; i < count; ++i) {
        const TransReplyEntry& e = s.reply[i][system];
        if (e.commandId != commandId) {
            continue;
        }
        out->commandId = e.commandId;
        out->status = e.status;
        out->replyCode = e.replyCode;
        out->result = e.result;
        out->orderNumber = e.orderNumber;
        const std::size_t m = fieldLength(e.message, TextChars);
        std::memcpy(out->message, e.message, m);
        out->message[m] = '\0';
        out->extendedErrorCode = e.extendedErrorCode;
        const std::size_t em = fieldLength(e.errorMessage, TextChars);
        std::memcpy(out->errorMessage, e.errorMessage, em);
        out->errorMessage[em] = '\0';
        s.replyCount[system] = count;
        removeFromList(s.replyCount[system], i, [&s, system](int to, int from) {
            s.reply[to][system] = s.reply[from][system];
        });
        return 1;
    }
    return 0;
}

// Sleeps until a reply to the command waits for the system, at most timeoutMs (negative: without
// limit): 1 when one waits, 0 after the time-out, -1 for a system out of range, -2 when there is
// nothing to sleep on. The reply stays in its list for GetReply. A bridge of an older build wakes
// nobody: a caller that may meet one waits in short turns.
KALVORIS_EXPORT std::int32_t WaitReply(std::int32_t system, std::int32_t commandId,
                                       std::int32_t timeoutMs) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!systemInRange(system)) {
        return -1;
    }
    if (library.wakes == nullptr) {
        return -2;
    }
    auto& word = library.wakes->replies[system].word;
    // Replies to other commands and broadcasts wake it too: it sleeps again until its own comes.
    return kalvoris::ipc::sleepUntilReady(word, timeoutMs,
                                          [&] { return replyWaiting(system, commandId); })
               ? 1
               : 0;
}

KALVORIS_EXPORT std::int32_t TakeCommand(std::int32_t terminal, std::int32_t* system,
                                         std::int32_t* commandId, char* out) {
    return withCommandQueue(terminal, [&](TerminalEntry& t) {
        const TransCommandEntry* c = headCommand(t);
        if (c == nullptr) {
            return -1;
        }
        const bool voided = c->system < -1;
        *system = voided ? voidedSystem(c->system) : c->system;
        // Left by a process that has died: nobody waits for it, nothing is sent or answered.
        if (c->system == -1 || (!voided && systemInRange(c->system) && !systemAlive(c->system))) {
            *system = -1;
            *commandId = c->commandId;
            out[0] = '\0';
            ++t.commandHead;
            return 2;
        }
        *commandId = c->commandId;
        const std::size_t n = voided ? 0 : fieldLength(c->transStr, TextChars);
        std::memcpy(out, c->transStr, n);
        out[n] = '\0';
        ++t.commandHead;
        return voided ? 2 : 1;
    });
}

KALVORIS_EXPORT std::int32_t VoidCommand(std::int32_t system, std::int32_t terminal,
                                         std::int32_t commandId) {
    if (library.data == nullptr) {
        return -2;
    }
    if (!systemInRange(system)) {
        return -1;
    }
    return withCommandQueue(terminal, [&](TerminalEntry& t) {
        if (headCommand(t) == nullptr) {
            return 0;
        }
        for (int i = t.commandHead; i <= t.commandTail; ++i) {
            TransCommandEntry& c = t.command[i];
            if ((c.system == system || c.system == voidedSystem(system)) &&
                c.commandId == commandId) {
                c.system = voidedSystem(system);
                return 1;
            }
        }
        return 0;
    });
}

namespace {

// The folder a path names as a bridge reads it from its command line: without surrounding blanks.
std::string_view folderOf(std::string_view path) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = path.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return path.substr(first, path.find_last_not_of(blanks) - first + 1);
}

// Whether the terminal is in use with the folder. Under the dispatch mutex.
bool servesFolder(int terminal, const char* terminalPath) {
    if (!terminalInUse(terminal) || terminalPath == nullptr) {
        return false;
    }
    const char* path = library.data->terminal[terminal].path;
    const std::string_view stored(path, fieldLength(path, TextChars));
    const std::string_view asked(terminalPath, strnlen(terminalPath, TextChars));
    return folderOf(stored) == folderOf(asked);
}

} // namespace

KALVORIS_EXPORT std::int32_t TakeFolderCommand(std::int32_t terminal, const char* terminalPath,
                                               std::int32_t* system, std::int32_t* commandId,
                                               char* out) {
    if (library.data == nullptr) {
        return -2;
    }
    // Held while the head is taken, so the index cannot pass to another folder in between.
    LibraryLock lock(library.dispatchMutex());
    if (!lock.held()) {
        return -2;
    }
    if (!servesFolder(terminal, terminalPath)) {
        return -3;
    }
    return TakeCommand(terminal, system, commandId, out);
}

KALVORIS_EXPORT std::int32_t ReleaseBridge(std::int32_t terminal, const char* terminalPath,
                                           void (*release)(void*), void* context) {
    if (library.data == nullptr) {
        return -2;
    }
    LibraryLock lock(library.dispatchMutex());
    if (!lock.held()) {
        return -2;
    }
    // A terminal index taken again by another folder belongs to another terminal: its bridge is
    // started for that folder and waits for this one.
    if (servesFolder(terminal, terminalPath)) {
        return 1;
    }
    if (release != nullptr) {
        release(context);
    }
    return 0;
}

namespace {
[[gnu::used]] void* const definedExports[] = {KALVORIS_GORRICK_EXPORTS(KALVORIS_EXCHANGE_ADDRESS)};
} // namespace
