/*
 * Keeps a table in the namespace's shared "windows" section that lets processes post a window
 * message only when an identical one is not already pending, and hands out window handles from a
 * shared counter. current() opens the section once per namespace and caches a registry over it;
 * flagFor finds or claims a slot by linear probing from a hash of the message's four fields;
 * markPending sets the slot's flag and tells the caller whether to post, and clearPending resets
 * it once the message is handled.
 */
#include "platform/ipc/WindowRegistry.h"

#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalvoris::ipc {

namespace {

constexpr std::uint32_t registryMagic = 0x4b574e44; // "KWND"
constexpr std::uint32_t flagCapacity = 8192;

enum : std::uint32_t { SlotFree = 0, SlotWriting = 1, SlotReady = 2 };

struct PendingSlot {
    std::atomic<std::uint32_t> state;
    std::atomic<std::uint32_t> pending;
    WindowHandle window;
    std::uint32_t message;
    std::int64_t wParam;
    std::int64_t lParam;
};

} // namespace

struct WindowRegistry::Image {
    std::uint32_t magic;
    std::atomic<std::int32_t> nextHandle;
    PendingSlot slots[flagCapacity];
};

namespace {

class Entry {
public:
    bool open() {
        // The initialiser runs only for a sole user, so the magic and the counter starting at 1
        // are written only into a fresh image.
        const bool ok = section_.open("windows", sizeof(WindowRegistry::Image), [](void* d, auto) {
            auto* image = static_cast<WindowRegistry::Image*>(d);
            image->magic = registryMagic;
            image->nextHandle.store(1);
        });
        if (ok) {
            // The registry points into the section's mapping, so the Entry owning both must
            // outlive it; current() keeps every Entry in a static map.
            registry_ = std::make_unique<WindowRegistry>(
                static_cast<WindowRegistry::Image*>(section_.data()));
        }
        return ok;
    }
    WindowRegistry* registry() { return registry_.get(); }

private:
    SharedSection section_;
    std::unique_ptr<WindowRegistry> registry_;
};

std::uint64_t hashMessage(const WindowMessage& m) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(static_cast<std::uint32_t>(m.window));
    mix(m.message);
    mix(static_cast<std::uint64_t>(m.wParam));
    mix(static_cast<std::uint64_t>(m.lParam));
    return h;
}

bool sameKey(const PendingSlot& s, const WindowMessage& m) {
    return s.window == m.window && s.message == m.message && s.wParam == m.wParam &&
           s.lParam == m.lParam;
}

} // namespace

// The registry last asked for, keyed by the raw KALVORIS_IPC_NS value, so that posting on the
// quote path costs no lock and no allocation.
struct LastUsed {
    std::string rawNamespace;
    WindowRegistry* registry;
};
std::atomic<const LastUsed*> lastUsed{nullptr};

WindowRegistry* WindowRegistry::current() {
    const char* env = std::getenv("KALVORIS_IPC_NS");
    const char* raw = env != nullptr ? env : "";
    // The acquire load pairs with the release store below, so a record's fields are visible once
    // its pointer is.
    if (const LastUsed* last = lastUsed.load(std::memory_order_acquire)) {
        if (last->rawNamespace == raw) {
            return last->registry;
        }
    }
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<Entry>> byNamespace;
    // Records are only added, so a pointer another thread just loaded stays valid after lastUsed
    // moves on.
    static std::vector<std::unique_ptr<LastUsed>> keys;
    const std::string ns = RuntimeDir::ipcNamespace();
    std::lock_guard<std::mutex> guard(lock);
    auto it = byNamespace.find(ns);
    if (it == byNamespace.end()) {
        auto entry = std::make_unique<Entry>();
        if (!entry->open()) {
            return nullptr;
        }
        it = byNamespace.emplace(ns, std::move(entry)).first;
    }
    // Raw values that sanitise alike, such as "a b" and "a_b", get separate records but share one
    // Entry.
    keys.push_back(std::make_unique<LastUsed>(LastUsed{raw, it->second->registry()}));
    lastUsed.store(keys.back().get(), std::memory_order_release);
    return it->second->registry();
}

WindowHandle WindowRegistry::newHandle() {
    if (image_->magic != registryMagic) {
        return 0;
    }
    // The counter starts at 1, so handles run 1, 2, 3 and so on; once the atomic wraps past the
    // int32 maximum, the negative values map to 0.
    const std::int32_t h = image_->nextHandle.fetch_add(1);
    return h > 0 ? h : 0;
}

std::atomic<std::uint32_t>* WindowRegistry::flagFor(const WindowMessage& m, bool create) {
    const std::uint32_t start = static_cast<std::uint32_t>(hashMessage(m) % flagCapacity);
    for (std::uint32_t i = 0; i < flagCapacity; ++i) {
        PendingSlot& slot = image_->slots[(start + i) % flagCapacity];
        std::uint32_t state = slot.state.load(std::memory_order_acquire);
        if (state == SlotFree) {
            // A lookup stops at the first free slot, as a poster of the same message would have
            // claimed that slot.
            if (!create) {
                return nullptr;
            }
            // On a lost race the CAS writes the slot's current state into state, so the checks
            // below look at the slot the winner is filling.
            if (slot.state.compare_exchange_strong(state, SlotWriting)) {
                slot.window = m.window;
                slot.message = m.message;
                slot.wParam = m.wParam;
                slot.lParam = m.lParam;
                slot.state.store(SlotReady, std::memory_order_release);
                return &slot.pending;
            }
        }
        if (state == SlotWriting) {
            // Another poster is filling this slot; wait briefly, then give the flag up (a
            // poster that died half-way must not stall everyone).
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
            while ((state = slot.state.load(std::memory_order_acquire)) == SlotWriting) {
                if (std::chrono::steady_clock::now() > until) {
                    return nullptr;
                }
            }
        }
        if (state == SlotReady && sameKey(slot, m)) {
            return &slot.pending;
        }
    }
    return nullptr;
}

bool WindowRegistry::markPending(const WindowMessage& m) {
    auto* flag = flagFor(m, true);
    if (flag == nullptr) {
        // No flag could be found or claimed, so the message is posted without deduplication.
        return true;
    }
    // An identical message still unhandled: seen without writing the shared line.
    if (flag->load(std::memory_order_acquire) != 0) {
        return false;
    }
    // Only the caller that turns 0 into 1 is told to post; a racing poster of the same message
    // gets 1 back and is not.
    return flag->exchange(1, std::memory_order_acq_rel) == 0;
}

void WindowRegistry::clearPending(const WindowMessage& m) {
    auto* flag = flagFor(m, false);
    if (flag != nullptr) {
        flag->store(0, std::memory_order_release);
    }
}

} // namespace kalvoris::ipc
