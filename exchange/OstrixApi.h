#ifndef KALVORIS_OSTRIX_API_H
#define KALVORIS_OSTRIX_API_H

/* Ostrix, the full exchange library: relations, commands, quotes, positions, replies, active
 * terminals and file maps. Every export has a plain name and returns the result codes of the
 * callers' headers.
 *
 * The list below is the one description of every export. Loaders bind each entry by its name;
 * the library itself, and a program linking it directly, define KALVORIS_OSTRIX_PROTOTYPES first
 * and get the declarations, which its definitions must match. */

#include "exchange/ExchangeApi.h"

#define KALVORIS_OSTRIX_EXPORTS(X)                                                                 \
    X(int32_t, CreateFileMap, (int32_t key, int32_t size, int32_t * index))                        \
    X(int32_t, CloseFileMap, (int32_t key, int32_t index))                                         \
    X(int32_t, FileMapLock, (int32_t key, int32_t index, int32_t timeoutMs))                       \
    X(int32_t, FileMapUnlock, (int32_t key, int32_t index))                                        \
    X(int32_t, SetFileMapIntValue, (int32_t key, int32_t index, int32_t value, int32_t column))    \
    X(int32_t, SetFileMapDoubleValue, (int32_t key, int32_t index, double value, int32_t column))  \
    X(int32_t, AddActiveTerminal, (int32_t key))                                                   \
    X(int32_t, RemoveActiveTerminal, (int32_t key))                                                \
    /* out: 20 ints */                                                                             \
    X(int32_t, GetActiveTerminalList, (int32_t * out))                                             \
    X(int32_t, SetRelation, (int32_t system, int32_t key, const char* symbol))                     \
    X(int32_t, DeleteRelation, (int32_t system, int32_t key, const char* symbol))                  \
    /* out: at least 256 bytes */                                                                  \
    X(int32_t, GetSymbolList, (int32_t key, char* out))                                            \
    X(int32_t, GetSymbolSubscribersCount, (int32_t key, const char* symbol))                       \
    X(int32_t, SetHandle, (int32_t system, int32_t window))                                        \
    X(int32_t, SetCommand,                                                                         \
      (int32_t system, int32_t commandId, int32_t key, const char* symbol, int32_t type,           \
       double volume, double price, double slippage, double takeProfit, double stopLoss))          \
    /* the terminal's side sleeps until a command waits for it: 1, 0 on time-out */                \
    X(int32_t, WaitCommand, (int32_t key, int32_t timeoutMs))                                      \
    X(int32_t, NextCommand, (int32_t key))                                                         \
    X(int32_t, GetCommand, (int32_t key))                                                          \
    X(int32_t, GetCommandSystemID, (int32_t key))                                                  \
    /* out: 16 bytes */                                                                            \
    X(int32_t, GetCommandSymbol, (int32_t key, char* out))                                         \
    X(int32_t, GetCommandType, (int32_t key))                                                      \
    X(double, GetCommandVolume, (int32_t key))                                                     \
    X(double, GetCommandPrice, (int32_t key))                                                      \
    X(double, GetCommandSlippage, (int32_t key))                                                   \
    X(double, GetCommandTakeProfit, (int32_t key))                                                 \
    X(double, GetCommandStopLoss, (int32_t key))                                                   \
    X(int32_t, GetCommandVolumeInt, (int32_t key))                                                 \
    X(int32_t, GetCommandPriceInt, (int32_t key))                                                  \
    X(int32_t, GetCommandSlippageInt, (int32_t key))                                               \
    X(int32_t, GetCommandTakeProfitInt, (int32_t key))                                             \
    X(int32_t, GetCommandStopLossInt, (int32_t key))                                               \
    X(int32_t, SetDataForSystem,                                                                   \
      (int32_t system, int32_t key, const char* symbol, int32_t day, int32_t month, int32_t year,  \
       int32_t hour, int32_t minute, int32_t second, double price1, double price2,                 \
       int32_t status))                                                                            \
    X(int32_t, SetData,                                                                            \
      (int32_t key, const char* symbol, int32_t day, int32_t month, int32_t year, int32_t hour,    \
       int32_t minute, int32_t second, double price1, double price2, int32_t status))              \
    /* copies 68 bytes: the last 4 of the record are not written */                                \
    X(int32_t, GetData, (int32_t system, KalvorisQuoteEntry * out))                                \
    X(int32_t, SetPosition, (int32_t system, int32_t key, const char* symbol, double position))    \
    X(int32_t, GetPosition, (int32_t system, KalvorisPositionEntry * out))                         \
    /* sleeps until quotes or positions wait, or a writer wakes the readers: 1, 0 on time-out */   \
    X(int32_t, WaitData, (int32_t system, int32_t timeoutMs))                                      \
    X(int32_t, WakeData, (int32_t system))                                                         \
    /* sleeps until a reply to the command waits (left in its list): 1, 0 on time-out */           \
    X(int32_t, WaitReply, (int32_t system, int32_t commandId, int32_t key, int32_t timeoutMs))     \
    X(int32_t, SetReply,                                                                           \
      (int32_t system, int32_t commandId, int32_t key, int32_t error, double value))               \
    X(int32_t, GetReply,                                                                           \
      (int32_t system, int32_t commandId, int32_t key, KalvorisReplyEntry * out))                  \
    /* text: read up to its NUL, at most 20 bytes */                                               \
    X(int32_t, SetExtendedReply,                                                                   \
      (int32_t system, int32_t commandId, int32_t key, int32_t error, double value,                \
       const char* text))                                                                          \
    X(int32_t, GetExtendedReply,                                                                   \
      (int32_t system, int32_t commandId, int32_t key, KalvorisExtendedReplyEntry * out))

/* The type of each export, Ostrix_SetHandle and so on, for a caller that binds only some. */
#define KALVORIS_OSTRIX_TYPE(ret, name, args) typedef ret Ostrix_##name args;
KALVORIS_OSTRIX_EXPORTS(KALVORIS_OSTRIX_TYPE)
#undef KALVORIS_OSTRIX_TYPE

#if defined(KALVORIS_OSTRIX_PROTOTYPES)
#ifdef __cplusplus
extern "C" {
#endif
KALVORIS_OSTRIX_EXPORTS(KALVORIS_EXCHANGE_PROTOTYPE)
#ifdef __cplusplus
}
#endif
#endif

#endif
