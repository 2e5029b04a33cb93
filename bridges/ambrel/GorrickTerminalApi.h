#pragma once

#include "exchange/GorrickApi.h"

#include <cstdint>
#include <string>

namespace kalvoris::ambrel {

// The Gorrick entry points that the bridge of a QUIK terminal calls, bound by their export names
// and typed by the library's own header.
struct GorrickTerminalApi {
    Gorrick_SetTerminalHandle* SetTerminalHandle = nullptr;
    Gorrick_GetCommand* GetCommand = nullptr;
    Gorrick_NextCommand* NextCommand = nullptr;
    Gorrick_GetCommandSystemID* GetCommandSystemID = nullptr;
    Gorrick_GetCommandTransStr* GetCommandTransStr = nullptr;
    Gorrick_SetReply* SetReply = nullptr;
    Gorrick_SetReplyAll* SetReplyAll = nullptr;
    Gorrick_TakeCommand* TakeCommand = nullptr;
    // Bound when the library has them; without them the bridge serves the index whatever folder
    // took it and ends on every close.
    Gorrick_ReleaseBridge* ReleaseBridge = nullptr;
    Gorrick_TakeFolderCommand* TakeFolderCommand = nullptr;

    bool Complete() const {
        return SetTerminalHandle && GetCommand && NextCommand && GetCommandSystemID &&
               GetCommandTransStr && SetReply && SetReplyAll && TakeCommand;
    }
};

// Kinds of reply records.
enum QuikReplyStatus : std::int32_t {
    QUIK_REPLY_TRANSACTION = 0,
    QUIK_REPLY_CONNECT_ERROR = 1,
    QUIK_REPLY_CONNECTION_STATUS = 2,
    QUIK_REPLY_TRANSACTION_ERROR = 3,
};

} // namespace kalvoris::ambrel
