#include "platform/ipc/MessageWindow.h"

#include "platform/ipc/RuntimeDir.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <linux/futex.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvoris::ipc {

namespace {

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The namespace folder of the posting process, looked up once per namespace.
std::string cachedNamespaceDir() {
    static std::mutex lock;
    static std::string ns;
    static std::string dir;
    const std::string current = RuntimeDir::ipcNamespace();
    std::lock_guard<std::mutex> guard(lock);
    if (current != ns || dir.empty()) {
        dir = RuntimeDir::namespaceDir();
        ns = current;
    }
    return dir;
}

// One unbound datagram socket per process serves every post.
int senderSocket() {
    static const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd;
}

using Slot = WindowRegistry::Slot;

std::string socketPathIn(const std::string& dir, WindowHandle window) {
    return dir + "/w" + std::to_string(window);
}

// The owner of a collecting window sleeps on its state word; posters wake it only when it says
// it sleeps.
std::uint32_t* futexWord(Slot& owner) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return reinterpret_cast<std::uint32_t*>(&owner.flag);
}

void wakeIfSleeping(Slot& owner) {
    if ((owner.flag.load(std::memory_order_seq_cst) & WindowRegistry::OwnerSleeps) == 0) {
        return;
    }
    if ((owner.flag.fetch_and(~std::uint32_t{WindowRegistry::OwnerSleeps},
                              std::memory_order_seq_cst) &
         WindowRegistry::OwnerSleeps) != 0) {
        syscall(SYS_futex, futexWord(owner), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
}

// Sleeps while the word holds `expected`, at most timeoutMs; false when the time ran out.
bool sleepOnWord(Slot& owner, std::uint32_t expected, int timeoutMs) {
    timespec ts{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
    const long rc = syscall(SYS_futex, futexWord(owner), FUTEX_WAIT, expected, &ts, nullptr, 0);
    return !(rc != 0 && errno == ETIMEDOUT);
}

// Sends one datagram to the socket at `path`, and counts it for an owner that collects, so
// that it reads its socket.
bool sendDatagram(WindowRegistry* registry, const std::string& path, const WindowMessage& m) {
    sockaddr_un addr{};
    const bool sent = fillAddress(path, addr) && senderSocket() >= 0 &&
                      sendto(senderSocket(), &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&addr),
                             sizeof addr) == static_cast<ssize_t>(sizeof m);
    if (sent && registry != nullptr) {
        if (Slot* owner = registry->windowSlot(m.window, false)) {
            owner->aux.fetch_add(1, std::memory_order_seq_cst);
            wakeIfSleeping(*owner);
        }
    }
    return sent;
}

bool sendDatagramTo(WindowRegistry* registry, const std::string& dir, const WindowMessage& m) {
    if (dir.empty()) {
        return false;
    }
    try {
        return sendDatagram(registry, socketPathIn(dir, m.window), m);
    } catch (const std::exception&) {
        return false;
    }
}

bool postTo(WindowRegistry* registry, const std::string& dir, const WindowMessage& m) {
    if (m.window <= 0) {
        return false;
    }
    Slot* slot = registry != nullptr ? registry->slotFor(m, true) : nullptr;
    if (slot == nullptr) {
        return sendDatagramTo(registry, dir, m);
    }
    // An identical message not yet handled: nothing to add (and no write to the shared line).
    if (slot->flag.load(std::memory_order_acquire) != WindowRegistry::PendingNone) {
        return true;
    }
    std::uint32_t expected = WindowRegistry::PendingNone;
    Slot* owner = slot->aux.load(std::memory_order_acquire) != 0
                      ? registry->windowSlot(m.window, false)
                      : nullptr;
    if (owner != nullptr) {
        // The owner collects this message from its flag. It marks itself sleeping before it
        // looks at its flags, and we hold the flag before we look at its state: one of the two
        // sees the other, so a sleeping owner is always woken.
        if (!slot->flag.compare_exchange_strong(expected, WindowRegistry::PendingHeld,
                                                std::memory_order_seq_cst)) {
            return true;
        }
        const std::uint32_t state = owner->flag.load(std::memory_order_seq_cst);
        if ((state & WindowRegistry::OwnerCollects) != 0) {
            wakeIfSleeping(*owner);
            return true;
        }
        expected = WindowRegistry::PendingHeld;
        if (!slot->flag.compare_exchange_strong(expected, WindowRegistry::PendingSent,
                                                std::memory_order_acq_rel)) {
            return true; // collected meanwhile
        }
    } else if (!slot->flag.compare_exchange_strong(expected, WindowRegistry::PendingSent,
                                                   std::memory_order_acq_rel)) {
        return true;
    }
    if (sendDatagramTo(registry, dir, m)) {
        return true;
    }
    slot->flag.store(WindowRegistry::PendingNone, std::memory_order_release);
    return false;
}

} // namespace

WindowPoster::WindowPoster() : registry_(WindowRegistry::current()) {
    try {
        dir_ = RuntimeDir::namespaceDir();
    } catch (const std::exception&) {
        dir_.clear();
    }
}

bool WindowPoster::post(WindowHandle window, std::uint32_t message, std::int64_t wParam,
                        std::int64_t lParam) const {
    return postTo(registry_, dir_, WindowMessage{window, message, wParam, lParam});
}

MessageWindow::~MessageWindow() {
    destroy();
}

std::string MessageWindow::socketPath(WindowHandle window) {
    return socketPathIn(cachedNamespaceDir(), window);
}

int MessageWindow::fd() const {
    if (fd_ >= 0 && !socketOnly_) {
        socketOnly_ = true;
        stopCollecting(true);
    }
    return fd_;
}

void MessageWindow::startCollecting() {
    if (registry_ == nullptr || socketOnly_ || state_ != nullptr) {
        return;
    }
    Slot* state = registry_->windowSlot(handle_, true);
    if (state == nullptr) {
        return;
    }
    // Differs from the count, so the socket is read first.
    datagramsSeen_ = state->aux.load(std::memory_order_acquire) - 1;
    state->flag.store(WindowRegistry::OwnerCollects, std::memory_order_seq_cst);
    state_ = state;
}

void MessageWindow::stopCollecting(bool deliver) const {
    if (state_ == nullptr) {
        return;
    }
    // Posters that see this send again; what is held already goes to the socket (or away).
    state_->flag.store(0, std::memory_order_seq_cst);
    for (Slot* slot : collected_) {
        slot->aux.store(0, std::memory_order_release);
        std::uint32_t expected = WindowRegistry::PendingHeld;
        const std::uint32_t next =
            deliver ? WindowRegistry::PendingSent : WindowRegistry::PendingNone;
        if (slot->flag.compare_exchange_strong(expected, next, std::memory_order_acq_rel) &&
            deliver) {
            const WindowMessage m{slot->window, slot->message, slot->wParam, slot->lParam};
            if (!sendDatagram(registry_, path_, m)) {
                slot->flag.store(WindowRegistry::PendingNone, std::memory_order_release);
            }
        }
    }
    collected_.clear();
    state_ = nullptr;
}
bool MessageWindow::create() {
    destroy();
    WindowRegistry* registry = WindowRegistry::current();
    if (registry == nullptr) {
        error_ = "window registry unreachable";
        return false;
    }
    const WindowHandle handle = registry->newHandle();
    if (handle == 0) {
        error_ = "no window handle left";
        return false;
    }
    std::string path;
    try {
        path = socketPath(handle);
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }
    sockaddr_un addr{};
    if (!fillAddress(path, addr)) {
        error_ = "socket path too long: " + path;
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error_ = "bind " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    chmod(path.c_str(), 0600);
    handle_ = handle;
    fd_ = fd;
    path_ = path;
    registry_ = registry;
    socketOnly_ = false;
    return true;
}

void MessageWindow::destroy() {
    if (fd_ < 0) {
        return;
    }
    stopCollecting(false);
    close(fd_);
    unlink(path_.c_str());
    fd_ = -1;
    handle_ = 0;
    path_.clear();
}

bool MessageWindow::receiveDatagram(WindowMessage& out) {
    for (;;) {
        WindowMessage m{};
        const ssize_t n = recv(fd_, &m, sizeof m, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        // Only whole messages for this window; anything else on the socket is dropped.
        if (n != static_cast<ssize_t>(sizeof m) || m.window != handle_) {
            continue;
        }
        // Cleared before the message is handled, so a post made meanwhile is sent.
        if (Slot* slot = registry_ != nullptr ? registry_->slotFor(m, false) : nullptr) {
            slot->flag.store(WindowRegistry::PendingNone, std::memory_order_release);
            // From now on this message is taken from its flag.
            if (state_ != nullptr && slot->aux.load(std::memory_order_relaxed) == 0) {
                slot->aux.store(1, std::memory_order_release);
                collected_.push_back(slot);
            }
        }
        out = m;
        return true;
    }
}

bool MessageWindow::takeHeld(WindowMessage& out) {
    const std::size_t n = collected_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (nextCollected_ + i) % n;
        Slot* slot = collected_[at];
        if (slot->flag.load(std::memory_order_relaxed) != WindowRegistry::PendingHeld) {
            continue;
        }
        std::uint32_t expected = WindowRegistry::PendingHeld;
        if (slot->flag.compare_exchange_strong(expected, WindowRegistry::PendingNone,
                                               std::memory_order_acq_rel)) {
            // The next look starts after it, so no message starves the others.
            nextCollected_ = (at + 1) % n;
            out = WindowMessage{slot->window, slot->message, slot->wParam, slot->lParam};
            return true;
        }
    }
    return false;
}

bool MessageWindow::anyHeld() const {
    for (const Slot* slot : collected_) {
        if (slot->flag.load(std::memory_order_seq_cst) == WindowRegistry::PendingHeld) {
            return true;
        }
    }
    return false;
}

bool MessageWindow::datagramWaiting() const {
    return state_->aux.load(std::memory_order_seq_cst) != datagramsSeen_;
}

bool MessageWindow::receive(WindowMessage& out) {
    if (fd_ < 0) {
        return false;
    }
    startCollecting();
    if (state_ == nullptr) {
        return receiveDatagram(out);
    }
    // Every datagram counted here is already in the socket: read it only when there are some.
    const std::uint32_t sent = state_->aux.load(std::memory_order_acquire);
    if (sent != datagramsSeen_) {
        if (receiveDatagram(out)) {
            return true;
        }
        datagramsSeen_ = sent;
    }
    return takeHeld(out);
}

bool MessageWindow::waitReceive(WindowMessage& out, int timeoutMs) {
    if (receive(out)) {
        return true;
    }
    if (fd_ < 0) {
        return false;
    }
    if (state_ != nullptr && timeoutMs != 0) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // Sleeps in slices, so that a datagram from a poster that could not count it (one
        // that cannot reach the registry) is still seen.
        constexpr int slice = 10;
        for (;;) {
            int wait = slice;
            if (timeoutMs > 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) {
                    return false;
                }
                wait = static_cast<int>(std::min<long long>(left.count(), slice));
            }
            // Marked sleeping before the last look: a poster either sees the mark and wakes
            // us, or its held flag or datagram is seen here.
            const std::uint32_t sleeping =
                state_->flag.fetch_or(WindowRegistry::OwnerSleeps, std::memory_order_seq_cst) |
                WindowRegistry::OwnerSleeps;
            bool woken = true;
            if (!anyHeld() && !datagramWaiting()) {
                woken = sleepOnWord(*state_, sleeping, wait);
            }
            state_->flag.fetch_and(~std::uint32_t{WindowRegistry::OwnerSleeps},
                                   std::memory_order_seq_cst);
            if (receive(out) || (!woken && receiveDatagram(out))) {
                return true;
            }
        }
    }
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
        rc = poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && receive(out);
}

bool MessageWindow::post(WindowHandle window, std::uint32_t message, std::int64_t wParam,
                         std::int64_t lParam) {
    if (window <= 0) {
        return false;
    }
    std::string dir;
    try {
        dir = cachedNamespaceDir();
    } catch (const std::exception&) {
        dir.clear();
    }
    return postTo(WindowRegistry::current(), dir, WindowMessage{window, message, wParam, lParam});
}

} // namespace kalvoris::ipc
