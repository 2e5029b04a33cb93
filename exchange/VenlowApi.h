#ifndef KALVORIS_VENLOW_API_H
#define KALVORIS_VENLOW_API_H

/* Venlow, the small configuration of Ostrix's source: one relation, commands without
 * amounts, quotes and replies. Its names are Ostrix's, some with fewer arguments.
 *
 * The list below is the one description of every export. Loaders bind each entry by its name;
 * the library itself, and a program linking it directly, define KALVORIS_VENLOW_PROTOTYPES first
 * and get the declarations, which its definitions must match. */

#include "exchange/ExchangeApi.h"

#define KALVORIS_VENLOW_EXPORTS(X)                                                                 \
    X(int32_t, SetRelation, (int32_t system, int32_t key, const char* symbol))                     \
    X(int32_t, DeleteRelation, (int32_t system, int32_t key, const char* symbol))                  \
    /* out: the caller's buffer must hold at least 320 bytes (20 names of 15 characters, their */  \
    /* commas and the NUL); Venlow does not cut the list */                                        \
    X(int32_t, GetSymbolList, (int32_t key, char* out))                                            \
    X(int32_t, GetSymbolSubscribersCount, (int32_t key, const char* symbol))                       \
    X(int32_t, SetHandle, (int32_t system, int32_t window))                                        \
    X(int32_t, SetCommand,                                                                         \
      (int32_t system, int32_t commandId, int32_t key, const char* symbol, int32_t type))          \
    /* the terminal's side sleeps until a command waits for it: 1, 0 on time-out */                \
    X(int32_t, WaitCommand, (int32_t key, int32_t timeoutMs))                                      \
    X(int32_t, NextCommand, (int32_t key))                                                         \
    X(int32_t, GetCommand, (int32_t key))                                                          \
    X(int32_t, GetCommandSystemID, (int32_t key))                                                  \
    X(int32_t, GetCommandSymbol, (int32_t key, char* out))                                         \
    X(int32_t, GetCommandType, (int32_t key))                                                      \
    X(int32_t, SetDataForSystem,                                                                   \
      (int32_t system, int32_t key, const char* symbol, int32_t day, int32_t month, int32_t year,  \
       int32_t hour, int32_t minute, int32_t second, double price1, double price2,                 \
       int32_t status))                                                                            \
    X(int32_t, SetData,                                                                            \
      (int32_t key, const char* symbol, int32_t day, int32_t month, int32_t year, int32_t hour,    \
       int32_t minute, int32_t second, double price1, double price2, int32_t status))              \
    X(int32_t, GetData, (int32_t system, KalvorisQuoteEntry * out))                                \
    /* sleeps until quotes wait or a writer wakes the readers: 1, 0 on time-out */                 \
    X(int32_t, WaitData, (int32_t system, int32_t timeoutMs))                                      \
    X(int32_t, WakeData, (int32_t system))                                                         \
    /* sleeps until a reply to the command waits (left in its list): 1, 0 on time-out */           \
    X(int32_t, WaitReply, (int32_t system, int32_t commandId, int32_t key, int32_t timeoutMs))     \
    X(int32_t, SetReply,                                                                           \
      (int32_t system, int32_t commandId, int32_t key, int32_t error, double value))               \
    X(int32_t, GetReply, (int32_t system, int32_t commandId, int32_t key, KalvorisReplyEntry * out))

/* The type of each export, Venlow_SetHandle and so on, for a caller that binds only some. */
#define KALVORIS_VENLOW_TYPE(ret, name, args) typedef ret Venlow_##name args;
KALVORIS_VENLOW_EXPORTS(KALVORIS_VENLOW_TYPE)
#undef KALVORIS_VENLOW_TYPE

#if defined(KALVORIS_VENLOW_PROTOTYPES)
#ifdef __cplusplus
extern "C" {
#endif
KALVORIS_VENLOW_EXPORTS(KALVORIS_EXCHANGE_PROTOTYPE)
#ifdef __cplusplus
}
#endif
#endif

#endif
