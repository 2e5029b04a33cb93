#pragma once

#include "bridges/ambrel/AmbrelCommandLine.h"
#include "bridges/ambrel/GorrickTerminalApi.h"
#include "bridges/ambrel/Trans2Quik.h"
#include "platform/ipc/SharedLibrary.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kalvoris::ambrel {

// Ambrel's work without its window: binding Gorrick and TRANS2QUIK, connecting, serving the
// terminal's transaction queue and broadcasting connection events. Everything runs on the GUI
// thread; the library's status callbacks are handed to it through `post`.
class AmbrelBridge {
public:
    static constexpr const char* GorrickMissingText = "Gorrick.dll не найден!";
    static constexpr const char* TransactionErrorText = "Ошибка передачи тразакции в Ambrel";
    static constexpr const char* BaseCaption = "Ambrel 1.0";

    // Gorrick's file name in the program's folder.
    static constexpr const char* GorrickFileName = "libgorrick.so";

    // Hands a call to the GUI thread and returns at once.
    using Post = std::function<void(std::function<void()>)>;

    AmbrelBridge(AmbrelCommandLine commandLine, Trans2Quik& trans2Quik, Post post);
    ~AmbrelBridge();
    AmbrelBridge(const AmbrelBridge&) = delete;
    AmbrelBridge& operator=(const AmbrelBridge&) = delete;

    // Loads TRANS2QUIK from the QUIK folder and binds Gorrick from `gorrickPath`; false when
    // Gorrick is missing (the caller shows GorrickMissingText), after which no Gorrick call is
    // made. Registers `window` as the terminal's window.
    bool Create(const std::string& gorrickPath, std::int32_t window);
    // The same with entry points given directly (tests).
    bool Create(const GorrickTerminalApi& gorrick, std::int32_t window);

    void Connect();
    void Disconnect();
    // Serves the terminal's transaction queue until it is empty (or unreachable). A terminal no
    // longer in use with the bridge's folder ends the serving for good (see Ending).
    void ProcessCommands();

    // What a WM_QUIK_COMMAND asks for: wParam 2 serves the queue; wParam 1 means close, unless
    // the terminal has been taken again by its folder since (a quick reconnect): then the
    // bridge serves on.
    enum class CommandAction { Ignored, Processed, Close };
    CommandAction HandleCommandMessage(std::int64_t wParam);

    // Whether the bridge has let its terminal go: it serves and broadcasts nothing more, and its
    // window closes.
    bool Ending() const { return ending_; }

    // Lets the single-instance locks go. Run under Gorrick's dispatch mutex once the bridge is
    // to end, so a bridge started for a system joining the terminal afterwards finds them free.
    std::function<void()> releaseInstance;

    // A connection event of the library, on the GUI thread.
    void OnConnectionStatus(std::int32_t event);
    static std::string ConnectionStatusText(std::int32_t event);

    const AmbrelCommandLine& CommandLine() const { return commandLine_; }
    std::string Caption() const { return commandLine_.Caption(BaseCaption); }
    bool ConnectEnabled() const { return connectEnabled_; }
    bool DisconnectEnabled() const { return disconnectEnabled_; }
    bool GorrickBound() const { return gorrickBound_; }

    // Runs after the enabled states of the connect and disconnect actions changed.
    std::function<void()> actionsChanged;

private:
    void SetConnected(bool connected);
    void BroadcastConnectError();
    // Asks Gorrick whether the terminal is still in use with the folder; when not, the locks are
    // let go and the bridge is ending. False when the question cannot be asked (-2, or a library
    // without it): the caller keeps its old rule.
    bool LetGoUnlessServed(bool& letGo);
    static void ReleaseInstance(void* bridge);

    AmbrelCommandLine commandLine_;
    Trans2Quik& trans2Quik_;
    Post post_;
    ipc::SharedLibrary gorrickLibrary_;
    GorrickTerminalApi gorrick_;
    bool gorrickBound_ = false;
    bool connectEnabled_ = true;
    bool disconnectEnabled_ = false;
    bool ending_ = false;
};

} // namespace kalvoris::ambrel
