#ifndef KALVORIS_GORRICK_API_H
#define KALVORIS_GORRICK_API_H

/* Gorrick, the transaction exchange library between the program and the QUIK bridge.
 *
 * The list below is the one description of every export. Loaders bind each entry by its name;
 * the library itself, and a program linking it directly, define KALVORIS_GORRICK_PROTOTYPES first
 * and get the declarations, which its definitions must match. */

#include "exchange/ExchangeApi.h"

#define KALVORIS_GORRICK_EXPORTS(X)                                                                \
    /* returns the new system number; *terminal gets the terminal index. The systems of            \
     * processes that have died are deleted first, their unread transactions voided */             \
    X(int32_t, SetRelation, (const char* terminalPath, int32_t* terminal))                         \
    /* the system's unread transactions are voided: they are never sent */                         \
    X(int32_t, DeleteRelation, (int32_t system, int32_t terminal))                                 \
    X(int32_t, SetHandle, (int32_t system, int32_t window))                                        \
    X(int32_t, SetTerminalHandle, (int32_t terminal, int32_t window))                              \
    X(int32_t, SetCommand,                                                                         \
      (int32_t system, int32_t terminal, int32_t commandId, const char* transStr))                 \
    X(int32_t, NextCommand, (int32_t terminal))                                                    \
    X(int32_t, GetCommand, (int32_t terminal))                                                     \
    X(int32_t, GetCommandSystemID, (int32_t terminal))                                             \
    /* out: at least 255 bytes */                                                                  \
    X(int32_t, GetCommandTransStr, (int32_t terminal, char* out))                                  \
    X(int32_t, SetReply,                                                                           \
      (int32_t system, int32_t commandId, int32_t terminal, int32_t status, int32_t replyCode,     \
       int32_t result, double orderNumber, const char* message, int32_t extendedErrorCode,         \
       const char* errorMessage))                                                                  \
    X(int32_t, SetReplyAll,                                                                        \
      (int32_t commandId, int32_t terminal, int32_t status, int32_t replyCode, int32_t result,     \
       double orderNumber, const char* message, int32_t extendedErrorCode,                         \
       const char* errorMessage))                                                                  \
    X(int32_t, GetReply, (int32_t system, int32_t commandId, KalvorisTransReplyEntry * out))       \
    /* sleeps until a reply to the command waits (left in its list): 1, 0 on time-out */           \
    X(int32_t, WaitReply, (int32_t system, int32_t commandId, int32_t timeoutMs))                  \
    /* Takes the head transaction off the queue in one step: 1 with its system, id and text        \
     * (out: at least 255 bytes) to be sent, 2 for one its sender gave up on (answer it with an    \
     * error, never send it; system -1: its sender's process has died, drop it unanswered), -1     \
     * empty, -2, -3 */                                                                            \
    X(int32_t, TakeCommand, (int32_t terminal, int32_t * system, int32_t * commandId, char* out))  \
    /* The sender gives up on an unread transaction: 1 it will not be sent, 0 not waiting in the   \
     * queue (already taken), -1 system out of range, -2, -3 */                                    \
    X(int32_t, VoidCommand, (int32_t system, int32_t terminal, int32_t commandId))                 \
    /* Asked by a terminal's bridge that was told to close, and once it has registered: 1 while    \
     * the terminal is in use with the bridge's folder (it serves on, the close is stale); else 0  \
     * after release(context) ran under the dispatch mutex, so no system joins the terminal until  \
     * the bridge has let its single-instance locks go; -2 */                                      \
    X(int32_t, ReleaseBridge,                                                                      \
      (int32_t terminal, const char* terminalPath, void (*release)(void*), void* context))         \
    /* TakeCommand for the bridge of a folder: -3 when the terminal is not in use with it (taken   \
     * again by another folder, whose transactions this bridge must never send) */                 \
    X(int32_t, TakeFolderCommand,                                                                  \
      (int32_t terminal, const char* terminalPath, int32_t* system, int32_t* commandId,            \
       char* out))

/* The type of each export, Gorrick_SetHandle and so on, for a caller that binds only some. */
#define KALVORIS_GORRICK_TYPE(ret, name, args) typedef ret Gorrick_##name args;
KALVORIS_GORRICK_EXPORTS(KALVORIS_GORRICK_TYPE)
#undef KALVORIS_GORRICK_TYPE

#if defined(KALVORIS_GORRICK_PROTOTYPES)
#ifdef __cplusplus
extern "C" {
#endif
KALVORIS_GORRICK_EXPORTS(KALVORIS_EXCHANGE_PROTOTYPE)
#ifdef __cplusplus
}
#endif
#endif

#endif
