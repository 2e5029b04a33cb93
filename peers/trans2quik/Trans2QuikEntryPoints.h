#pragma once

// The transaction library's entry points as the stand-in library defines them and the simulated
// terminal installs it. Declared here on their own rather than taken from the bridge that loads
// the library, so that a bridge declaring a call differently fails against the real thing.

#include <cstdint>

#define KALVORIS_T2Q_EXPORT __attribute__((visibility("default")))

namespace kalvoris::quikpeer {

extern "C" {

// Event number, extended error code, info text.
typedef void (*ConnectionStatusCallback)(std::int32_t event, std::int32_t extendedErrorCode,
                                         const char* infoMessage);
// Result, extended error code, reply code, transaction id, order number, reply text.
typedef void (*TransactionReplyCallback)(std::int32_t result, std::int32_t extendedErrorCode,
                                         std::int32_t replyCode, std::uint32_t transId,
                                         double orderNumber, const char* replyMessage);

// Every call ends with the extended error code and an error buffer with its size.
KALVORIS_T2Q_EXPORT std::int32_t TRANS2QUIK_CONNECT(const char* quikPath,
                                                    std::int32_t* extendedErrorCode,
                                                    char* errorMessage,
                                                    std::uint32_t errorMessageSize);
KALVORIS_T2Q_EXPORT std::int32_t TRANS2QUIK_DISCONNECT(std::int32_t* extendedErrorCode,
                                                       char* errorMessage,
                                                       std::uint32_t errorMessageSize);
KALVORIS_T2Q_EXPORT std::int32_t TRANS2QUIK_IS_DLL_CONNECTED(std::int32_t* extendedErrorCode,
                                                             char* errorMessage,
                                                             std::uint32_t errorMessageSize);
KALVORIS_T2Q_EXPORT std::int32_t TRANS2QUIK_IS_QUIK_CONNECTED(std::int32_t* extendedErrorCode,
                                                              char* errorMessage,
                                                              std::uint32_t errorMessageSize);
// transId comes in holding the caller's id; resultMessage receives the terminal's reply text.
KALVORIS_T2Q_EXPORT std::int32_t
TRANS2QUIK_SEND_SYNC_TRANSACTION(const char* transactionText, std::int32_t* replyCode,
                                 std::uint32_t* transId, double* orderNumber, char* resultMessage,
                                 std::uint32_t resultMessageSize, std::int32_t* extendedErrorCode,
                                 char* errorMessage, std::uint32_t errorMessageSize);
KALVORIS_T2Q_EXPORT std::int32_t TRANS2QUIK_SEND_ASYNC_TRANSACTION(const char* transactionText,
                                                                   std::int32_t* extendedErrorCode,
                                                                   char* errorMessage,
                                                                   std::uint32_t errorMessageSize);
KALVORIS_T2Q_EXPORT std::int32_t
TRANS2QUIK_SET_CONNECTION_STATUS_CALLBACK(ConnectionStatusCallback callback,
                                          std::int32_t* extendedErrorCode, char* errorMessage,
                                          std::uint32_t errorMessageSize);
KALVORIS_T2Q_EXPORT std::int32_t
TRANS2QUIK_SET_TRANSACTIONS_REPLY_CALLBACK(TransactionReplyCallback callback,
                                           std::int32_t* extendedErrorCode, char* errorMessage,
                                           std::uint32_t errorMessageSize);

} // extern "C"

// Results of the calls. The connection tests answer QuikConnected/QuikDisconnected and
// DllConnected/DllDisconnected, which are also the events of the connection-status callback.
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

} // namespace kalvoris::quikpeer
