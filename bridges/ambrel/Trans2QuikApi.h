#pragma once

#include <cstdint>

// The entry points of the QUIK terminal's transaction library as Ambrel binds them: plain export
// names, every call ending with the extended error code and an error buffer with its size.
extern "C" {

using Trans2QuikConnectionStatusCallback = void (*)(std::int32_t event,
                                                    std::int32_t extendedErrorCode,
                                                    const char* infoMessage);
using Trans2QuikTransactionReplyCallback = void (*)(std::int32_t result,
                                                    std::int32_t extendedErrorCode,
                                                    std::int32_t replyCode, std::uint32_t transId,
                                                    double orderNumber, const char* replyMessage);

using Trans2QuikSendSyncTransaction = std::int32_t (*)(
    const char* transactionText, std::int32_t* replyCode, std::uint32_t* transId,
    double* orderNumber, char* resultMessage, std::uint32_t resultMessageSize,
    std::int32_t* extendedErrorCode, char* errorMessage, std::uint32_t errorMessageSize);
using Trans2QuikSendAsyncTransaction = std::int32_t (*)(const char* transactionText,
                                                        std::int32_t* extendedErrorCode,
                                                        char* errorMessage,
                                                        std::uint32_t errorMessageSize);
using Trans2QuikConnect = std::int32_t (*)(const char* quikPath, std::int32_t* extendedErrorCode,
                                           char* errorMessage, std::uint32_t errorMessageSize);
using Trans2QuikDisconnect = std::int32_t (*)(std::int32_t* extendedErrorCode, char* errorMessage,
                                              std::uint32_t errorMessageSize);
using Trans2QuikSetConnectionStatusCallback =
    std::int32_t (*)(Trans2QuikConnectionStatusCallback callback, std::int32_t* extendedErrorCode,
                     char* errorMessage, std::uint32_t errorMessageSize);
using Trans2QuikSetTransactionsReplyCallback =
    std::int32_t (*)(Trans2QuikTransactionReplyCallback callback, std::int32_t* extendedErrorCode,
                     char* errorMessage, std::uint32_t errorMessageSize);
using Trans2QuikIsConnected = std::int32_t (*)(std::int32_t* extendedErrorCode, char* errorMessage,
                                               std::uint32_t errorMessageSize);
}

namespace kalvoris::trans2quik {

// Result codes of the library. Connect, disconnect and transactions succeed with Success; the
// connection tests answer QuikConnected/QuikDisconnected and DllConnected/DllDisconnected, which
// are also the event numbers of the connection-status callback.
enum Result : std::int32_t {
    Success = 0,
    Failed = 1,
    TerminalNotFound = 2,
    AlreadyConnected = 4,
    WrongSyntax = 5,
    QuikNotConnected = 6,
    DllNotConnected = 7,
    QuikConnected = 8,
    QuikDisconnected = 9,
    DllConnected = 10,
    DllDisconnected = 11,
};

// The library's file name inside the QUIK folder.
inline constexpr const char* LibraryFileName = "libtrans2quik.so";

} // namespace kalvoris::trans2quik
