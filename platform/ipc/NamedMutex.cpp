#include "platform/ipc/NamedMutex.h"

#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define KALVORIS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALVORIS_TSAN 1
#endif
#endif

namespace kalvoris::ipc {

namespace {

constexpr int standardWaitMs = 60000;
constexpr std::uint32_t registryMagic = 0x4b4d5458; // "KMTX"
constexpr std::uint32_t registryCapacity = 4096;

struct RegistryEntry {
    // 0 free, 1 ready; set last, so a creator that dies half-way leaves a free slot.
    std::atomic<std::uint32_t> state;
    char name[NamedMutex::maxNameLength + 1];
    pthread_mutex_t mutex;
};

struct RegistryImage {
    std::uint32_t magic;
    std::uint32_t capacity;
    pthread_mutex_t lock;
    std::uint32_t count;
    RegistryEntry entries[registryCapacity];
};

std::uint32_t hashName(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

timespec deadlineAfter(clockid_t clock, int timeoutMs) {
    timespec ts{};
    clock_gettime(clock, &ts);
    ts.tv_sec += timeoutMs / 1000;
    ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// One namespace's registry as this process sees it: the shared table plus the handles opened.
class MutexRegistry {
public:
    bool open() {
        const bool opened =
            section_.open(sectionName, sizeof(RegistryImage), [](void* data, std::size_t) {
                auto* image = static_cast<RegistryImage*>(data);
                image->magic = registryMagic;
                image->capacity = registryCapacity;
                initSharedMutex(&image->lock);
            });
        if (!opened) {
            return false;
        }
        image_ = mapForLife();
        if (image_ == nullptr) {
            return false;
        }
        // Each user of a slot holds a read lock on its byte of this file; the kernel drops the
        // locks of a process that ends, so a full registry can tell the slots nobody uses. The
        // second description probes: our own locks conflict with it too.
        try {
            const std::string users = RuntimeDir::objectPath("mutexes.users");
            holdFd_ = RuntimeDir::openObject(users, O_RDWR | O_CREAT);
            probeFd_ = RuntimeDir::openObject(users, O_RDWR);
        } catch (const std::exception&) {
            return false;
        }
        return holdFd_ >= 0 && probeFd_ >= 0;
    }

    NamedMutex* find(const std::string& name) {
        std::lock_guard<std::mutex> guard(localLock_);
        auto it = handles_.find(name);
        if (it != handles_.end()) {
            return it->second.get();
        }
        pthread_mutex_t* mutex = findOrCreateShared(name);
        if (mutex == nullptr) {
            return nullptr;
        }
        auto handle = std::make_unique<NamedMutex>(mutex, name);
        NamedMutex* result = handle.get();
        handles_.emplace(name, std::move(handle));
        return result;
    }

private:
    static constexpr const char* sectionName = "mutexes";

    // The mutexes are used through a second mapping of the registry that is never unmapped. A
    // thread may still hold one when the process exits and its static objects (this registry's
    // section among them) go; the kernel records the owner's death for the other processes
    // only in memory still mapped, and unmapped the mutex would stay locked for ever. The
    // section keeps the object and its name alive while this process uses it.
    RegistryImage* mapForLife() {
        int fd = -1;
        try {
            fd = RuntimeDir::openObject(RuntimeDir::objectPath(sectionName), O_RDWR);
        } catch (const std::exception&) {
            return nullptr;
        }
        if (fd < 0) {
            return nullptr;
        }
        struct stat st {};
        void* data = MAP_FAILED;
        if (fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) == sizeof(RegistryImage)) {
            data = mmap(nullptr, sizeof(RegistryImage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        ::close(fd);
        return data == MAP_FAILED ? nullptr : static_cast<RegistryImage*>(data);
    }

    static flock ByteOf(std::uint32_t slot, short type) {
        flock lock{};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(slot);
        lock.l_len = 1;
        return lock;
    }

    // Marks the slot as used by this process for the rest of its life.
    bool holdSlot(std::uint32_t slot) {
        flock lock = ByteOf(slot, F_RDLCK);
        return fcntl(holdFd_, F_OFD_SETLK, &lock) == 0;
    }

    bool slotUnused(std::uint32_t slot) {
        flock lock = ByteOf(slot, F_WRLCK);
        return fcntl(probeFd_, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    }

    // The slot of the name, or a free one from the name's hash on; capacity when neither.
    std::uint32_t slotFor(RegistryImage* image, const std::string& name, bool& found) {
        std::uint32_t free = registryCapacity;
        const std::uint32_t start = hashName(name) % registryCapacity;
        // Slots are freed, so a name may sit past a free slot: search the whole table.
        for (std::uint32_t i = 0; i < registryCapacity; ++i) {
            const std::uint32_t slot = (start + i) % registryCapacity;
            RegistryEntry& entry = image->entries[slot];
            if (entry.state.load(std::memory_order_acquire) == 0) {
                free = std::min(free, i);
            } else if (std::strncmp(entry.name, name.c_str(), sizeof entry.name) == 0) {
                found = true;
                return slot;
            }
        }
        found = false;
        return free == registryCapacity ? registryCapacity : (start + free) % registryCapacity;
    }

    // Frees the slots that no living process uses; false when there is none.
    bool reclaim(RegistryImage* image) {
        bool any = false;
        for (std::uint32_t slot = 0; slot < registryCapacity; ++slot) {
            RegistryEntry& entry = image->entries[slot];
            if (entry.state.load(std::memory_order_acquire) != 0 && slotUnused(slot)) {
                entry.state.store(0, std::memory_order_release);
                --image->count;
                any = true;
            }
        }
        return any;
    }

    pthread_mutex_t* findOrCreateShared(const std::string& name) {
        RegistryImage* image = image_;
        if (image->magic != registryMagic || image->capacity != registryCapacity) {
            return nullptr;
        }
        if (!acquired(lockRobustMutex(&image->lock, NamedMutex::defaultWaitMs()))) {
            return nullptr;
        }
        pthread_mutex_t* result = nullptr;
        bool found = false;
        std::uint32_t slot = slotFor(image, name, found);
        if (slot == registryCapacity && reclaim(image)) {
            slot = slotFor(image, name, found);
        }
        if (slot != registryCapacity) {
            RegistryEntry& entry = image->entries[slot];
            if (found) {
                result = &entry.mutex;
            } else {
                std::memset(entry.name, 0, sizeof entry.name);
                std::memcpy(entry.name, name.data(), name.size());
                if (initSharedMutex(&entry.mutex)) {
                    entry.state.store(1, std::memory_order_release);
                    ++image->count;
                    result = &entry.mutex;
                }
            }
            // Taken under the registry's lock, so no reclaim frees the slot in between.
            if (result != nullptr && !holdSlot(slot)) {
                result = nullptr;
            }
        }
        pthread_mutex_unlock(&image->lock);
        return result;
    }

    SharedSection section_;
    RegistryImage* image_ = nullptr;
    int holdFd_ = -1;
    int probeFd_ = -1;
    std::mutex localLock_;
    std::unordered_map<std::string, std::unique_ptr<NamedMutex>> handles_;
};

// Registries by namespace; a process normally uses one, tests may switch namespaces.
class Registries {
public:
    MutexRegistry* current() {
        const std::string ns = RuntimeDir::ipcNamespace();
        std::lock_guard<std::mutex> guard(lock_);
        auto it = byNamespace_.find(ns);
        if (it != byNamespace_.end()) {
            return it->second.get();
        }
        auto registry = std::make_unique<MutexRegistry>();
        if (!registry->open()) {
            return nullptr;
        }
        return byNamespace_.emplace(ns, std::move(registry)).first->second.get();
    }

private:
    std::mutex lock_;
    std::map<std::string, std::unique_ptr<MutexRegistry>> byNamespace_;
};

Registries& registries() {
    static Registries instance;
    return instance;
}

} // namespace

bool initSharedMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return false;
    }
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

namespace {

// Waits for a mutex that another thread holds: an error number as pthread_mutex_lock gives.
int waitContended(pthread_mutex_t* mutex, int timeoutMs) {
    if (timeoutMs < 0) {
        return pthread_mutex_lock(mutex);
    }
    const timespec deadline = deadlineAfter(CLOCK_MONOTONIC, timeoutMs);
#ifdef KALVORIS_TSAN
    // ThreadSanitizer understands an owner's death only through lock and trylock, so poll.
    for (;;) {
        const int rc = pthread_mutex_trylock(mutex);
        if (rc != EBUSY) {
            return rc;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec ||
            (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
            return ETIMEDOUT;
        }
        const timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
#else
    // No spin: a waiter that sleeps at once lets the holder go on without sharing the lock's
    // cache line, which between two busy processes costs less than the wake-up it spares.
    return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
#endif
}

} // namespace

LockResult lockRobustMutex(pthread_mutex_t* mutex, int timeoutMs, int spinTries) {
    // Uncontended, the lock costs no clock reading.
    int rc = pthread_mutex_trylock(mutex);
    for (int i = 0; rc == EBUSY && i < spinTries; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        rc = pthread_mutex_trylock(mutex);
    }
    if (rc == EBUSY) {
        rc = waitContended(mutex, timeoutMs);
    }
    if (rc == 0) {
        return LockResult::Acquired;
    }
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(mutex);
        return LockResult::Abandoned;
    }
    return LockResult::TimedOut;
}

int NamedMutex::defaultWaitMs() {
    if (!RuntimeDir::namespaceIsExplicit()) {
        return standardWaitMs;
    }
    const char* text = std::getenv("KALVORIS_IPC_WAIT_MS");
    if (text == nullptr || *text == '\0') {
        return standardWaitMs;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0) {
        return standardWaitMs;
    }
    return static_cast<int>(std::min<long>(value, standardWaitMs));
}

NamedMutex* NamedMutex::open(const std::string& name) {
    if (name.empty() || name.size() > static_cast<std::size_t>(maxNameLength) ||
        name.find('\0') != std::string::npos) {
        return nullptr;
    }
    MutexRegistry* registry = registries().current();
    return registry == nullptr ? nullptr : registry->find(name);
}

bool NamedMutex::holdRegistry() {
    return registries().current() != nullptr;
}

namespace {

// How often the calling thread holds each mutex, so that a release by a thread that does not
// hold it fails here, as it must, without reaching the mutex. Kept trivially destructible: a
// thread-local with a destructor would pin an exchange library that links this file, and a
// library unloaded and loaded again must start afresh.
struct HeldCount {
    pthread_mutex_t* mutex;
    int count;
};
// A thread holds a few library mutexes at a time, nested.
constexpr std::size_t heldCapacity = 32;
struct HeldByThread {
    std::array<HeldCount, heldCapacity> entries;
    std::size_t size;

    HeldCount* begin() { return entries.data(); }
    HeldCount* end() { return entries.data() + size; }
};
thread_local HeldByThread heldByThisThread{};
static_assert(std::is_trivially_destructible_v<HeldByThread>);

} // namespace

LockResult NamedMutex::lock(int timeoutMs) {
    const LockResult r = lockRobustMutex(mutex_, timeoutMs);
    if (!acquired(r)) {
        return r;
    }
    HeldByThread& held = heldByThisThread;
    const auto found = std::find_if(held.begin(), held.end(),
                                    [this](const HeldCount& h) { return h.mutex == mutex_; });
    if (found != held.end()) {
        ++found->count;
        return r;
    }
    if (held.size == heldCapacity) {
        pthread_mutex_unlock(mutex_);
        return LockResult::TimedOut;
    }
    held.entries[held.size++] = {mutex_, 1};
    return r;
}

bool NamedMutex::unlock() {
    HeldByThread& held = heldByThisThread;
    const auto found = std::find_if(held.begin(), held.end(),
                                    [this](const HeldCount& h) { return h.mutex == mutex_; });
    if (found == held.end()) {
        return false;
    }
    if (--found->count == 0) {
        std::copy(found + 1, held.end(), found);
        --held.size;
    }
    return pthread_mutex_unlock(mutex_) == 0;
}

} // namespace kalvoris::ipc
