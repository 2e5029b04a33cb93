#include "platform/ipc/MessageWindow.h"

#include "platform/ipc/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// One unbound datagram socket per process serves every post that has no connected socket.
int senderSocket() {
    static const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd;
}

enum class SendResult { Sent, NotSent, NoSocket };

// Sockets connected to the windows posted to lately: a post through one of them costs the
// kernel no lookup of the socket's path. A window that went away, or a path bound anew, drops
// its socket; only a few are kept, each closed when its slot is taken for another window.
class ConnectedSenders {
public:
    ConnectedSenders() = default;
    ConnectedSenders(const ConnectedSenders&) = delete;
    ConnectedSenders& operator=(const ConnectedSenders&) = delete;
    // A library unloaded leaves no descriptor behind.
    ~ConnectedSenders() {
        for (Slot& slot : slots_) {
            drop(slot);
        }
    }

    SendResult send(const sockaddr_un& addr, const WindowMessage& m) {
        std::lock_guard<std::mutex> guard(lock_);
        for (Slot& slot : slots_) {
            if (slot.fd < 0 || std::strcmp(slot.path, addr.sun_path) != 0) {
                continue;
            }
            if (sendOn(slot.fd, m)) {
                return SendResult::Sent;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The mailbox is full; the socket stays good.
                return SendResult::NotSent;
            }
            drop(slot);
            break;
        }
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return SendResult::NoSocket;
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            // Nobody bound there (any more): the window is gone.
            const bool gone = errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR;
            close(fd);
            return gone ? SendResult::NotSent : SendResult::NoSocket;
        }
        const bool sent = sendOn(fd, m);
        Slot& slot = slots_[next_];
        next_ = (next_ + 1) % slotCount;
        drop(slot);
        slot.fd = fd;
        std::memcpy(slot.path, addr.sun_path, sizeof slot.path);
        return sent ? SendResult::Sent : SendResult::NotSent;
    }

private:
    struct Slot {
        char path[sizeof(sockaddr_un::sun_path)] = {};
        int fd = -1;
    };
    static constexpr unsigned slotCount = 8;

    static bool sendOn(int fd, const WindowMessage& m) {
        ssize_t n;
        do {
            n = ::send(fd, &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n == static_cast<ssize_t>(sizeof m);
    }

    static void drop(Slot& slot) {
        if (slot.fd >= 0) {
            close(slot.fd);
        }
        slot.fd = -1;
        slot.path[0] = '\0';
    }

    std::mutex lock_;
    Slot slots_[slotCount];
    unsigned next_ = 0;
};

ConnectedSenders& connectedSenders() {
    static ConnectedSenders senders;
    return senders;
}

} // namespace

MessageWindow::~MessageWindow() {
    destroy();
}

std::string MessageWindow::socketPath(WindowHandle window) {
    return cachedNamespaceDir() + "/w" + std::to_string(window);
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
    registry_ = registry;
    handle_ = handle;
    fd_ = fd;
    path_ = path;
    return true;
}

void MessageWindow::destroy() {
    if (fd_ < 0) {
        return;
    }
    close(fd_);
    unlink(path_.c_str());
    fd_ = -1;
    handle_ = 0;
    path_.clear();
}

bool MessageWindow::receive(WindowMessage& out) {
    if (fd_ < 0) {
        return false;
    }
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
        if (registry_ != nullptr) {
            registry_->clearPending(m);
        }
        out = m;
        return true;
    }
}

bool MessageWindow::waitReceive(WindowMessage& out, int timeoutMs) {
    if (fd_ < 0) {
        return false;
    }
    // Polled first: an owner that waits has mostly caught up already, and a message already
    // there makes poll return at once.
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
        rc = poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && receive(out);
}

namespace {

// Sends unless an identical message is still unhandled; the flag is given back when the
// message could not be sent.
bool postTo(WindowRegistry* registry, const std::string& dir, const WindowMessage& m) {
    if (m.window <= 0) {
        return false;
    }
    if (registry != nullptr && !registry->markPending(m)) {
        return true;
    }
    sockaddr_un addr{};
    bool sent = false;
    try {
        const std::string path =
            dir.empty() ? std::string() : dir + "/w" + std::to_string(m.window);
        if (!path.empty() && fillAddress(path, addr)) {
            const SendResult r = connectedSenders().send(addr, m);
            // Short of descriptors, the shared unconnected socket still serves.
            sent = r == SendResult::Sent ||
                   (r == SendResult::NoSocket && senderSocket() >= 0 &&
                    sendto(senderSocket(), &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&addr),
                           sizeof addr) == static_cast<ssize_t>(sizeof m));
        }
    } catch (const std::exception&) {
        sent = false;
    }
    if (!sent && registry != nullptr) {
        registry->clearPending(m);
    }
    return sent;
}

} // namespace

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

} // namespace kalvoris::ipc
