/*
 * Keeps a window tree as files in the namespace's "desktop" folder, one per numeric handle. Each
 * file holds the parent handle, the writer's pid, a newline and then the text. Read skips any file
 * whose writer process no longer exists, so those windows drop out of every lookup and
 * enumeration. The enumerators list numeric file names in ascending order and read each file to
 * filter by parent, stopping when the callback returns false.
 */
#include "platform/ipc/Desktop.h"

#include "platform/ipc/RuntimeDir.h"
#include "platform/text/AtomicFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvoris::ipc {

namespace {

// Texts longer than this are cut when read, so a broken file never costs more.
constexpr std::size_t MaxTextBytes = 4096;

struct WindowFile {
    WindowHandle parent = 0;
    long owner = 0;
    std::string text;
};

std::string Folder() {
    const std::string folder = RuntimeDir::namespaceDir() + "/desktop";
    // mkdir runs on every call and its result is unchecked, so an existing folder is fine.
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::string PathOf(WindowHandle window) {
    return Folder() + "/" + std::to_string(window);
}

bool OwnerAlive(long pid) {
    // EPERM means the process exists but belongs to another user.
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool Read(WindowHandle window, WindowFile& file) {
    if (window <= 0) {
        return false;
    }
    std::ifstream in(PathOf(window), std::ios::binary);
    // The owner must be followed directly by '\n'; anything else fails the read.
    if (!in || !(in >> file.parent >> file.owner) || in.get() != '\n') {
        return false;
    }
    if (!OwnerAlive(file.owner)) {
        return false;
    }
    // The text is the rest of the file, capped at 4096 bytes.
    file.text.resize(MaxTextBytes);
    in.read(file.text.data(), static_cast<std::streamsize>(MaxTextBytes));
    file.text.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

bool Write(WindowHandle window, WindowHandle parent, const std::string& text) {
    // Example: window 7 under 3, written by pid 500, holds "3 500\n" followed by the text.
    return SaveFileAtomically(PathOf(window), std::to_string(parent) + " " +
                                                  std::to_string(static_cast<long>(getpid())) +
                                                  "\n" + text);
}

std::vector<WindowHandle> Windows() {
    std::vector<WindowHandle> handles;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), error)) {
        const std::string name = entry.path().filename().string();
        // Only names of 1 to 10 digits count as windows; other files in the folder are skipped.
        if (name.empty() || name.size() > 10 ||
            name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        handles.push_back(static_cast<WindowHandle>(std::stol(name)));
    }
    std::sort(handles.begin(), handles.end());
    return handles;
}

bool EnumUnder(WindowHandle parent, const std::vector<WindowHandle>& all,
               const std::function<bool(WindowHandle)>& callback) {
    for (WindowHandle w : all) {
        WindowFile file;
        if (!Read(w, file) || file.parent != parent) {
            continue;
        }
        // A false from the callback, at any depth, ends the whole depth-first walk.
        if (!callback(w) || !EnumUnder(w, all, callback)) {
            return false;
        }
    }
    return true;
}

} // namespace

WindowHandle Desktop::CreateWindow(WindowHandle parent, const std::string& text) {
    WindowRegistry* registry = WindowRegistry::current();
    // Without a registry there is no handle, and 0 means failure.
    const WindowHandle window = registry == nullptr ? 0 : registry->newHandle();
    if (window == 0 || !Write(window, parent, text)) {
        return 0;
    }
    return window;
}

bool Desktop::SetWindowText(WindowHandle window, const std::string& text) {
    WindowFile file;
    // The parent is kept, but the owner becomes the calling process.
    return Read(window, file) && Write(window, file.parent, text);
}

void Desktop::DestroyWindow(WindowHandle window) {
    if (window > 0) {
        std::remove(PathOf(window).c_str());
    }
}

void Desktop::EnumWindows(const std::function<bool(WindowHandle)>& callback) {
    for (WindowHandle w : Windows()) {
        WindowFile file;
        // Only top-level windows, with parent 0, reach the callback; children are not visited.
        if (Read(w, file) && file.parent == 0 && !callback(w)) {
            return;
        }
    }
}

void Desktop::EnumChildWindows(WindowHandle parent,
                               const std::function<bool(WindowHandle)>& callback) {
    if (parent <= 0) {
        return;
    }
    EnumUnder(parent, Windows(), callback);
}

std::string Desktop::GetWindowText(WindowHandle window, std::size_t maxChars) {
    WindowFile file;
    if (!Read(window, file)) {
        return {};
    }
    // maxChars counts bytes, not characters.
    return file.text.substr(0, std::min(maxChars, file.text.size()));
}

WindowHandle Desktop::GetParent(WindowHandle window) {
    WindowFile file;
    return Read(window, file) ? file.parent : 0;
}

int Desktop::GetText(WindowHandle window, char* buffer, int bufferBytes) {
    if (buffer == nullptr || bufferBytes <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    WindowFile file;
    if (!Read(window, file)) {
        return 0;
    }
    // Example: text "hello world" with bufferBytes 5 copies "hell", adds the NUL and returns 4.
    const std::size_t n = std::min(file.text.size(), static_cast<std::size_t>(bufferBytes - 1));
    std::memcpy(buffer, file.text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

} // namespace kalvoris::ipc
