#pragma once

// Gorrick, the transaction exchange library, as the program and the QUIK bridge bind it.

#include "exchange/Ostrix.h"

namespace kalvoris::exchange {

#define KALVORIS_GORRICK_EXPORTS(X)                                                                \
    /* returns the new system number; *terminal gets the terminal index */                         \
    X(int, SetRelation, (const char* terminalPath, int* terminal))                                 \
    X(int, DeleteRelation, (int system, int terminal))                                             \
    X(int, SetHandle, (int system, std::int32_t window))                                           \
    X(int, SetTerminalHandle, (int terminal, std::int32_t window))                                 \
    X(int, SetCommand, (int system, int terminal, int commandId, const char* transStr))            \
    X(int, NextCommand, (int terminal))                                                            \
    X(int, GetCommand, (int terminal))                                                             \
    X(int, GetCommandSystemID, (int terminal))                                                     \
    /* out: at least 255 bytes */                                                                  \
    X(int, GetCommandTransStr, (int terminal, char* out))                                          \
    X(int, SetReply,                                                                               \
      (int system, int commandId, int terminal, int status, int replyCode, int result,             \
       double orderNumber, const char* message, int extendedErrorCode, const char* errorMessage))  \
    X(int, SetReplyAll,                                                                            \
      (int commandId, int terminal, int status, int replyCode, int result, double orderNumber,     \
       const char* message, int extendedErrorCode, const char* errorMessage))                      \
    X(int, GetReply, (int system, int commandId, TransReplyEntry* out))

class GorrickLibrary {
public:
    static constexpr const char* fileName = "libgorrick.so";

    bool load(const std::string& path) {
        if (!library_.load(path)) {
            return false;
        }
        bool ok = true;
        KALVORIS_GORRICK_EXPORTS(KALVORIS_EXCHANGE_BIND)
        if (!ok) {
            library_.unload();
        }
        return ok;
    }
    void unload() { library_.unload(); }
    bool isLoaded() const { return library_.isLoaded(); }
    const std::string& error() const { return library_.error(); }

    KALVORIS_GORRICK_EXPORTS(KALVORIS_EXCHANGE_MEMBER)

private:
    ipc::SharedLibrary library_;
};

} // namespace kalvoris::exchange
