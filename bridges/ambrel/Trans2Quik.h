#pragma once

#include "bridges/ambrel/Trans2QuikApi.h"
#include "platform/ipc/SharedLibrary.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kalvoris::ambrel {

// Ambrel's wrapper of the QUIK terminal's transaction library, loaded from the QUIK folder.
class Trans2Quik {
public:
    // The process-wide hooks that the library's callbacks forward to. They run on the
    // library's own thread.
    using ConnectionStatusHook =
        std::function<void(std::int32_t event, std::int32_t extendedErrorCode, std::string info)>;
    using TransactionReplyHook = std::function<void(
        std::int32_t result, std::int32_t extendedErrorCode, std::int32_t replyCode,
        std::uint32_t transId, double orderNumber, std::string message)>;
    static void SetHooks(ConnectionStatusHook status, TransactionReplyHook reply);

    static constexpr const char* NotLoadedText = "Не загружена TRANS2QUIK.dll";
    static constexpr const char* NoInfoExeText = "Не задан путь к info.exe";

    Trans2Quik() = default;
    // Disconnects when the library reports itself connected.
    ~Trans2Quik();
    Trans2Quik(const Trans2Quik&) = delete;
    Trans2Quik& operator=(const Trans2Quik&) = delete;

    // Loads the library from `path` and binds its entries; false when it is missing.
    bool Load();
    bool IsDllConnected();
    bool Connect();
    bool Disconnect();
    std::int32_t SendSyncTransaction(const std::string& text, std::int32_t& replyCode,
                                     std::uint32_t& transId, double& orderNumber,
                                     std::string& message);

    std::string path;
    std::string lastErrorMessage;
    std::int32_t lastExtendedErrorCode = 0;

private:
    bool NotBound();

    ipc::SharedLibrary module_;
    Trans2QuikSendSyncTransaction sendSync_ = nullptr;
    Trans2QuikSendAsyncTransaction sendAsync_ = nullptr;
    Trans2QuikConnect connect_ = nullptr;
    Trans2QuikDisconnect disconnect_ = nullptr;
    Trans2QuikSetConnectionStatusCallback setStatusCallback_ = nullptr;
    Trans2QuikSetTransactionsReplyCallback setReplyCallback_ = nullptr;
    Trans2QuikIsConnected isQuikConnected_ = nullptr;
    Trans2QuikIsConnected isDllConnected_ = nullptr;
};

} // namespace kalvoris::ambrel
