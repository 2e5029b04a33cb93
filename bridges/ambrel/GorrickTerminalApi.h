#pragma once

#include <cstdint>
#include <string>

namespace kalvoris::ambrel {

// The Gorrick entry points that the bridge of a QUIK terminal calls, bound by their export names.
struct GorrickTerminalApi {
    std::int32_t (*SetTerminalHandle)(std::int32_t terminal, std::int32_t window) = nullptr;
    std::int32_t (*GetCommand)(std::int32_t terminal) = nullptr;
    std::int32_t (*NextCommand)(std::int32_t terminal) = nullptr;
    std::int32_t (*GetCommandSystemID)(std::int32_t terminal) = nullptr;
    std::int32_t (*GetCommandTransStr)(std::int32_t terminal, char* out) = nullptr;
    std::int32_t (*SetReply)(std::int32_t system, std::int32_t commandId, std::int32_t terminal,
                             std::int32_t status, std::int32_t replyCode, std::int32_t result,
                             double orderNumber, const char* message,
                             std::int32_t extendedErrorCode, const char* errorMessage) = nullptr;
    std::int32_t (*SetReplyAll)(std::int32_t commandId, std::int32_t terminal, std::int32_t status,
                                std::int32_t replyCode, std::int32_t result, double orderNumber,
                                const char* message, std::int32_t extendedErrorCode,
                                const char* errorMessage) = nullptr;

    bool Complete() const {
        return SetTerminalHandle && GetCommand && NextCommand && GetCommandSystemID &&
               GetCommandTransStr && SetReply && SetReplyAll;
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
