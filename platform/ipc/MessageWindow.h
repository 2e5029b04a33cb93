#pragma once

#include "platform/ipc/WindowRegistry.h"

#include <string>

namespace kalvoris::ipc {

// A window that other processes can post messages to: a handle from the namespace's window
// registry and a Unix datagram socket named after it in the namespace folder. The owner reads
// its messages from fd() (poll it, or hand it to a Qt socket notifier on the GUI thread) with
// receive(); the socket goes away with the object, after which posts to the handle are lost.
class MessageWindow {
public:
    MessageWindow() = default;
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Takes a new handle and binds its socket; false (with error()) when that fails.
    bool create();
    void destroy();

    WindowHandle handle() const { return handle_; }
    // Non-blocking socket to wait on for readability; -1 before create().
    int fd() const { return fd_; }
    const std::string& error() const { return error_; }

    // Takes the next message without blocking; false when none is waiting.
    bool receive(WindowMessage& out);
    // Waits up to timeoutMs (negative: without limit) for a message and takes it.
    bool waitReceive(WindowMessage& out, int timeoutMs);

    // Posts to any window of this namespace. Never blocks. False when the window is gone, its
    // mailbox is full or the message could not be sent; true also when an identical message is
    // still waiting unhandled (it was not sent again). Handle 0 posts nothing and gives false.
    static bool post(WindowHandle window, std::uint32_t message, std::int64_t wParam,
                     std::int64_t lParam);

    // Path of the socket of a handle in this process's namespace.
    static std::string socketPath(WindowHandle window);

private:
    WindowHandle handle_ = 0;
    int fd_ = -1;
    std::string path_;
    std::string error_;
    // The registry of the namespace the window was made in.
    WindowRegistry* registry_ = nullptr;
};

// Posts to the windows of the namespace that was current when it was made. The namespace is
// read once, so posting on a hot path costs no environment lookup.
class WindowPoster {
public:
    WindowPoster();
    // As MessageWindow::post.
    bool post(WindowHandle window, std::uint32_t message, std::int64_t wParam,
              std::int64_t lParam) const;

private:
    WindowRegistry* registry_ = nullptr;
    std::string dir_;
};

} // namespace kalvoris::ipc
