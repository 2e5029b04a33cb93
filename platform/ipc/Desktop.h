#pragma once

#include "platform/ipc/WindowRegistry.h"

#include <functional>
#include <string>

namespace kalvoris::ipc {

// The desktop of one IPC namespace: programs publish windows with their parent and text, and
// others enumerate them and read their texts, as with top-level and child window enumeration and
// WM_GETTEXT. A window is a small file in the namespace's "desktop" folder; a window whose owner
// process has ended counts as gone.
class Desktop {
public:
    // A new window under parent (0: top level); 0 when it cannot be made.
    static WindowHandle CreateWindow(WindowHandle parent, const std::string& text);
    static bool SetWindowText(WindowHandle window, const std::string& text);
    static void DestroyWindow(WindowHandle window);

    // Top-level windows in handle order; the callback returns false to stop.
    static void EnumWindows(const std::function<bool(WindowHandle)>& callback);
    // Every descendant of parent, depth first in handle order.
    static void EnumChildWindows(WindowHandle parent,
                                 const std::function<bool(WindowHandle)>& callback);

    // The window's text, at most maxChars characters; "" for a window that is gone.
    static std::string GetWindowText(WindowHandle window, std::size_t maxChars);
    // 0 for a top-level window or one that is gone.
    static WindowHandle GetParent(WindowHandle window);
    // WM_GETTEXT into a buffer of bufferBytes: the characters copied (at most bufferBytes - 1),
    // 0 for a window that is gone.
    static int GetText(WindowHandle window, char* buffer, int bufferBytes);
};

} // namespace kalvoris::ipc
