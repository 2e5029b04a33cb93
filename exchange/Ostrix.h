#pragma once

// Ostrix, the full exchange library, as the program binds it at run time. Every export has a
// plain name and returns the result codes of ExchangeRecords.h.

#include "exchange/ExchangeRecords.h"
#include "platform/ipc/SharedLibrary.h"

#include <string>

namespace kalvoris::exchange {

#define KALVORIS_OSTRIX_EXPORTS(X)                                                                 \
    X(int, CreateFileMap, (int key, int size, int* index))                                         \
    X(int, CloseFileMap, (int key, int index))                                                     \
    X(int, FileMapLock, (int key, int index, int timeoutMs))                                       \
    X(int, FileMapUnlock, (int key, int index))                                                    \
    X(int, SetFileMapIntValue, (int key, int index, int value, int column))                        \
    X(int, SetFileMapDoubleValue, (int key, int index, double value, int column))                  \
    X(int, AddActiveTerminal, (int key))                                                           \
    X(int, RemoveActiveTerminal, (int key))                                                        \
    /* out: 20 ints */                                                                             \
    X(int, GetActiveTerminalList, (int* out))                                                      \
    X(int, SetRelation, (int system, int key, const char* symbol))                                 \
    X(int, DeleteRelation, (int system, int key, const char* symbol))                              \
    /* out: at least 256 bytes */                                                                  \
    X(int, GetSymbolList, (int key, char* out))                                                    \
    X(int, GetSymbolSubscribersCount, (int key, const char* symbol))                               \
    X(int, SetHandle, (int system, std::int32_t window))                                           \
    X(int, SetCommand,                                                                             \
      (int system, int commandId, int key, const char* symbol, int type, double volume,            \
       double price, double slippage, double takeProfit, double stopLoss))                         \
    X(int, NextCommand, (int key))                                                                 \
    X(int, GetCommand, (int key))                                                                  \
    X(int, GetCommandSystemID, (int key))                                                          \
    /* out: 16 bytes */                                                                            \
    X(int, GetCommandSymbol, (int key, char* out))                                                 \
    X(int, GetCommandType, (int key))                                                              \
    X(double, GetCommandVolume, (int key))                                                         \
    X(double, GetCommandPrice, (int key))                                                          \
    X(double, GetCommandSlippage, (int key))                                                       \
    X(double, GetCommandTakeProfit, (int key))                                                     \
    X(double, GetCommandStopLoss, (int key))                                                       \
    X(int, GetCommandVolumeInt, (int key))                                                         \
    X(int, GetCommandPriceInt, (int key))                                                          \
    X(int, GetCommandSlippageInt, (int key))                                                       \
    X(int, GetCommandTakeProfitInt, (int key))                                                     \
    X(int, GetCommandStopLossInt, (int key))                                                       \
    X(int, SetDataForSystem,                                                                       \
      (int system, int key, const char* symbol, int day, int month, int year, int hour,            \
       int minute, int second, double price1, double price2, int status))                          \
    X(int, SetData,                                                                                \
      (int key, const char* symbol, int day, int month, int year, int hour, int minute,            \
       int second, double price1, double price2, int status))                                      \
    /* copies 68 bytes: the last 4 of the record are not written */                                \
    X(int, GetData, (int system, QuoteEntry* out))                                                 \
    X(int, SetPosition, (int system, int key, const char* symbol, double position))                \
    X(int, GetPosition, (int system, PositionEntry* out))                                          \
    X(int, SetReply, (int system, int commandId, int key, int error, double value))                \
    X(int, GetReply, (int system, int commandId, int key, ReplyEntry* out))                        \
    /* text: read up to its NUL, at most 20 bytes */                                               \
    X(int, SetExtendedReply,                                                                       \
      (int system, int commandId, int key, int error, double value, const char* text))             \
    X(int, GetExtendedReply, (int system, int commandId, int key, ExtendedReplyEntry* out))

#define KALVORIS_EXCHANGE_MEMBER(ret, name, args) ret(*name) args = nullptr;
#define KALVORIS_EXCHANGE_BIND(ret, name, args) ok = library_.bind(name, #name) && ok;

// Loads libostrix.so by absolute path and binds every export; a missing export fails the load.
class OstrixLibrary {
public:
    static constexpr const char* fileName = "libostrix.so";

    bool load(const std::string& path) {
        if (!library_.load(path)) {
            return false;
        }
        bool ok = true;
        KALVORIS_OSTRIX_EXPORTS(KALVORIS_EXCHANGE_BIND)
        if (!ok) {
            library_.unload();
        }
        return ok;
    }
    void unload() { library_.unload(); }
    bool isLoaded() const { return library_.isLoaded(); }
    const std::string& error() const { return library_.error(); }

    KALVORIS_OSTRIX_EXPORTS(KALVORIS_EXCHANGE_MEMBER)

private:
    ipc::SharedLibrary library_;
};

} // namespace kalvoris::exchange
