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
class WindowRegistry {
public:
    // The registry of this process's namespace, opened on first use; nullptr when unreachable.
    static WindowRegistry* current();

    // A new handle, or 0 when none can be made.
    WindowHandle newHandle();

    // Sets the flag; false when it was already set (an identical message is on its way). True
    // also when the table is full: the flag is then not kept and every post is sent.
    bool markPending(const WindowMessage& m);
    void clearPending(const WindowMessage& m);

    struct Image;
    explicit WindowRegistry(Image* image) : image_(image) {}

private:
    std::atomic<std::uint32_t>* flagFor(const WindowMessage& m, bool create);

    Image* image_;
};

} // namespace kalvoris::ipc
