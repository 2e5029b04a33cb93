#include "bridges/ambrel/AmbrelBridge.h"

#include <cstring>

namespace kalvoris::ambrel {

namespace {

// TRANS2QUIK's connection event "connected to QUIK".
constexpr std::int32_t QuikConnectedEvent = 10;

} // namespace

AmbrelBridge::AmbrelBridge(AmbrelCommandLine commandLine, Trans2Quik& trans2Quik, Post post)
    : commandLine_(std::move(commandLine)), trans2Quik_(trans2Quik), post_(std::move(post)) {
    // The library calls back on its own thread; the error fields belong to the GUI thread, so
    // only the event number travels and the GUI thread does the rest.
    Trans2Quik::SetHooks(
        [this](std::int32_t event, std::int32_t, std::string) {
            post_([this, event] { OnConnectionStatus(event); });
        },
        // Transactions are answered synchronously; the asynchronous reply needs nothing.
        [](std::int32_t, std::int32_t, std::int32_t, std::uint32_t, double, std::string) {});
}

AmbrelBridge::~AmbrelBridge() {
    Trans2Quik::SetHooks(nullptr, nullptr);
}

bool AmbrelBridge::Create(const std::string& gorrickPath, std::int32_t window) {
    GorrickTerminalApi api;
    if (gorrickLibrary_.load(gorrickPath)) {
        gorrickLibrary_.bind(api.SetTerminalHandle, "SetTerminalHandle");
        gorrickLibrary_.bind(api.GetCommand, "GetCommand");
        gorrickLibrary_.bind(api.NextCommand, "NextCommand");
        gorrickLibrary_.bind(api.GetCommandSystemID, "GetCommandSystemID");
        gorrickLibrary_.bind(api.GetCommandTransStr, "GetCommandTransStr");
        gorrickLibrary_.bind(api.SetReply, "SetReply");
        gorrickLibrary_.bind(api.SetReplyAll, "SetReplyAll");
        gorrickLibrary_.bind(api.TakeCommand, "TakeCommand");
        gorrickLibrary_.bind(api.ReleaseBridge, "ReleaseBridge");
        gorrickLibrary_.bind(api.TakeFolderCommand, "TakeFolderCommand");
    }
    return Create(api, window);
}

bool AmbrelBridge::Create(const GorrickTerminalApi& gorrick, std::int32_t window) {
    trans2Quik_.path = commandLine_.quikPath;
    trans2Quik_.Load();
    // A library without every entry is as good as none: a half-bound one would crash on use.
    gorrickBound_ = gorrick.Complete();
    if (!gorrickBound_) {
        return false;
    }
    gorrick_ = gorrick;
    gorrick_.SetTerminalHandle(commandLine_.terminal, window);
    // The last system may have left before the window was registered: its close went nowhere.
    bool letGo = false;
    LetGoUnlessServed(letGo);
    return true;
}

void AmbrelBridge::ReleaseInstance(void* bridge) {
    auto* self = static_cast<AmbrelBridge*>(bridge);
    self->ending_ = true;
    if (self->releaseInstance) {
        self->releaseInstance();
    }
}

bool AmbrelBridge::LetGoUnlessServed(bool& letGo) {
    letGo = ending_;
    if (ending_) {
        return true;
    }
    if (!gorrickBound_ || gorrick_.ReleaseBridge == nullptr) {
        return false;
    }
    const std::int32_t served = gorrick_.ReleaseBridge(
        commandLine_.terminal, commandLine_.quikPath.c_str(), &AmbrelBridge::ReleaseInstance, this);
    if (served < 0) {
        return false;
    }
    letGo = served == 0;
    return true;
}

void AmbrelBridge::SetConnected(bool connected) {
    connectEnabled_ = !connected;
    disconnectEnabled_ = connected;
    if (actionsChanged) {
        actionsChanged();
    }
}

void AmbrelBridge::BroadcastConnectError() {
    // The terminal's systems now may be another folder's.
    if (!gorrickBound_ || ending_) {
        return;
    }
    gorrick_.SetReplyAll(0, commandLine_.terminal, QUIK_REPLY_CONNECT_ERROR, 0, 0, 0.0, nullptr,
                         trans2Quik_.lastExtendedErrorCode, trans2Quik_.lastErrorMessage.c_str());
}

void AmbrelBridge::Connect() {
    SetConnected(true);
    if (trans2Quik_.Connect()) {
        // What was queued while the terminal was out of reach has waited long enough.
        ProcessCommands();
        return;
    }
    BroadcastConnectError();
    SetConnected(false);
}

void AmbrelBridge::Disconnect() {
    SetConnected(false);
    if (trans2Quik_.Disconnect()) {
        return;
    }
    BroadcastConnectError();
    SetConnected(true);
}

void AmbrelBridge::ProcessCommands() {
    if (!gorrickBound_ || ending_) {
        return;
    }
    const std::int32_t terminal = commandLine_.terminal;
    const char* folder = commandLine_.quikPath.c_str();
    char buffer[256];
    // Each transaction leaves the queue before it is sent, so a bridge that dies while the
    // terminal executes it never sends it again.
    for (;;) {
        std::int32_t system = -1;
        std::int32_t id = 0;
        std::memset(buffer, 0, sizeof buffer);
        // Taken only while the index is still this folder's: one taken again by another folder
        // while a transaction was being sent holds that terminal's orders.
        const std::int32_t taken =
            gorrick_.TakeFolderCommand != nullptr
                ? gorrick_.TakeFolderCommand(terminal, folder, &system, &id, buffer)
                : gorrick_.TakeCommand(terminal, &system, &id, buffer);
        if (taken == -3 && gorrick_.TakeFolderCommand != nullptr) {
            bool letGo = false;
            LetGoUnlessServed(letGo);
        }
        if (taken < 0) {
            return;
        }
        if (system < 0) {
            continue;
        }
        if (taken != 1) {
            // Its sender has reported it failed: it must never reach the terminal.
            gorrick_.SetReply(system, id, terminal, QUIK_REPLY_TRANSACTION_ERROR, 0, 0, 0.0,
                              nullptr, 0, TransactionErrorText);
            continue;
        }
        buffer[sizeof buffer - 1] = '\0';
        std::int32_t replyCode = 0;
        std::uint32_t transId = static_cast<std::uint32_t>(id);
        double orderNumber = 0.0;
        std::string message;
        const bool connected = trans2Quik_.IsDllConnected();
        const std::int32_t result =
            trans2Quik_.SendSyncTransaction(buffer, replyCode, transId, orderNumber, message);
        const std::int32_t extendedErrorCode = trans2Quik_.lastExtendedErrorCode;
        const std::string errorMessage = trans2Quik_.lastErrorMessage;
        // The connection lost during the send: the terminal may have executed it. A failure
        // written here would let it be placed again, so its sender gets no reply and waits for
        // the terminal's Orders table as for any transaction of unknown outcome.
        if (result != 0 && connected && !trans2Quik_.IsDllConnected()) {
            continue;
        }
        gorrick_.SetReply(system, id, terminal, QUIK_REPLY_TRANSACTION, replyCode, result,
                          orderNumber, message.c_str(), extendedErrorCode, errorMessage.c_str());
    }
}

AmbrelBridge::CommandAction AmbrelBridge::HandleCommandMessage(std::int64_t wParam) {
    if (wParam == 2) {
        ProcessCommands();
        return ending_ ? CommandAction::Close : CommandAction::Processed;
    }
    if (wParam == 1) {
        bool letGo = true;
        if (LetGoUnlessServed(letGo) && !letGo) {
            // A stale close: a system of the folder joined the terminal before it came. It hears
            // what an Ambrel started for it would have told it, and a connection the terminal
            // dropped meanwhile (a terminal started again) is made again as that one would.
            if (trans2Quik_.IsDllConnected()) {
                OnConnectionStatus(QuikConnectedEvent);
            } else {
                Connect();
            }
            return CommandAction::Ignored;
        }
        return CommandAction::Close;
    }
    return CommandAction::Ignored;
}

std::string AmbrelBridge::ConnectionStatusText(std::int32_t event) {
    switch (event) {
    case 8:
        return "Соединение Quik с сервером установлено";
    case 9:
        return "Соединение Quik с сервером разорвано";
    case 10:
        return "Соединение с Quik установлено";
    case 11:
        return "Соединение с Quik разорвано";
    default:
        return "";
    }
}

void AmbrelBridge::OnConnectionStatus(std::int32_t event) {
    if (!gorrickBound_ || ending_) {
        return;
    }
    gorrick_.SetReplyAll(0, commandLine_.terminal, QUIK_REPLY_CONNECTION_STATUS, 0, event, 0.0,
                         ConnectionStatusText(event).c_str(), trans2Quik_.lastExtendedErrorCode,
                         trans2Quik_.lastErrorMessage.c_str());
}

} // namespace kalvoris::ambrel
