#pragma once

#include "platform/ipc/WindowRegistry.h"

#include <string>
#include <vector>

namespace kalvoris::ipc {

// A window that other processes can post messages to: a handle from the namespace's window
// registry and a Unix datagram socket named after it in the namespace folder. The owner reads
// its messages from fd() (poll it, or hand it to a Qt socket notifier on the GUI thread) with
// receive(); the socket goes away with the object, after which posts to the handle are lost.
//
// An owner that never asks for fd() reads only through receive() and waitReceive(): it then
// takes the messages it has seen once straight from their pending flags, and posters wake it
// with a datagram only while it sleeps in waitReceive(). One thread owns the object.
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
    // Non-blocking socket to wait on for readability; -1 before create(). From then on every
    // message arrives through the socket.
    int fd() const;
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
    // Starts or ends taking messages from their flags; ending it with `deliver` set sends what
    // is held to the socket, without it drops it (the window goes).
    void startCollecting();
    void stopCollecting(bool deliver) const;
    bool takeHeld(WindowMessage& out);
    bool anyHeld() const;
    bool datagramWaiting() const;
    bool receiveDatagram(WindowMessage& out);

    WindowHandle handle_ = 0;
    int fd_ = -1;
    std::string path_;
    std::string error_;
    WindowRegistry* registry_ = nullptr;
    // The owner state of this window in the registry, and the flags it collects.
    mutable WindowRegistry::Slot* state_ = nullptr;
    mutable std::vector<WindowRegistry::Slot*> collected_;
    mutable bool socketOnly_ = false;
    std::size_t nextCollected_ = 0;
    std::uint32_t datagramsSeen_ = 0;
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
