#pragma once

#include <atomic>
#include <cstdint>

namespace kalvoris::ipc {

// A 32-bit window handle, never reused within a namespace; 0 is "no window".
using WindowHandle = std::int32_t;

struct WindowMessage {
    WindowHandle window;
    std::uint32_t message;
    std::int64_t wParam;
    std::int64_t lParam;
};

// The namespace's shared window registry: the handle counter and one "pending" flag per
// (window, message, wParam, lParam), set by the poster and cleared by the receiver, so that an
// identical message that is still unhandled is not sent again. The registry lives while any
// process has it open; every window owner and every loaded exchange library holds it, so a
// stored handle can never be handed out again.
//
// A window whose owner reads it only through MessageWindow::receive (never through its socket)
// collects the messages it already knows from their flags itself: a post then only marks the
// flag "held", and a datagram is sent only while the owner sleeps, so a busy reader costs the
// poster no system call.
class WindowRegistry {
public:
    // The registry of this process's namespace, opened on first use; nullptr when unreachable.
    static WindowRegistry* current();

    // A new handle, or 0 when none can be made.
    WindowHandle newHandle();

    // One entry of the shared table: a message's flag, or (under `windowState`) the state of a
    // window's owner.
    struct Slot {
        std::atomic<std::uint32_t> state;
        // Message entry: Pending... below. Window entry: Owner... bits below.
        std::atomic<std::uint32_t> flag;
        // Message entry: 1 while the owner collects this message from its flag. Window entry:
        // datagrams sent to the window, so the owner knows when to read its socket.
        std::atomic<std::uint32_t> aux;
        WindowHandle window;
        std::uint32_t message;
        std::int64_t wParam;
        std::int64_t lParam;
    };

    enum : std::uint32_t {
        PendingNone = 0,
        PendingSent = 1, // a datagram is on its way
        PendingHeld = 2, // waiting in the flag for the owner to collect
    };
    enum : std::uint32_t {
        OwnerCollects = 1, // the owner reads only through receive() and looks at held flags
        OwnerSleeps = 2,   // the owner waits in poll for a datagram
    };
    // The message number under which a window's owner state is kept; no real message uses it.
    static constexpr std::uint32_t windowState = 0xffffffffu;

    // The entry of a message, made when `create` is set; nullptr when there is none (or the
    // table is full).
    Slot* slotFor(const WindowMessage& m, bool create);
    Slot* windowSlot(WindowHandle window, bool create) {
        return slotFor(WindowMessage{window, windowState, 0, 0}, create);
    }

    struct Image;
    explicit WindowRegistry(Image* image) : image_(image) {}

private:
    Image* image_;
};

} // namespace kalvoris::ipc
