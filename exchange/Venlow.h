#pragma once

// Venlow, the small configuration of Ostrix's source, as the program binds it at run time.

#include "exchange/Ostrix.h"

namespace kalvoris::exchange {

#define KALVORIS_VENLOW_EXPORTS(X)                                                                 \
    X(int, SetRelation, (int system, int key, const char* symbol))                                 \
    X(int, DeleteRelation, (int system, int key, const char* symbol))                              \
    /* out: the caller's buffer must hold at least 320 bytes (20 names of 15 characters, their */  \
    /* commas and the NUL); Venlow does not cut the list */                                        \
    X(int, GetSymbolList, (int key, char* out))                                                    \
    X(int, GetSymbolSubscribersCount, (int key, const char* symbol))                               \
    X(int, SetHandle, (int system, std::int32_t window))                                           \
    X(int, SetCommand, (int system, int commandId, int key, const char* symbol, int type))         \
    X(int, NextCommand, (int key))                                                                 \
    X(int, GetCommand, (int key))                                                                  \
    X(int, GetCommandSystemID, (int key))                                                          \
    X(int, GetCommandSymbol, (int key, char* out))                                                 \
    X(int, GetCommandType, (int key))                                                              \
    X(int, SetDataForSystem,                                                                       \
      (int system, int key, const char* symbol, int day, int month, int year, int hour,            \
       int minute, int second, double price1, double price2, int status))                          \
    X(int, SetData,                                                                                \
      (int key, const char* symbol, int day, int month, int year, int hour, int minute,            \
       int second, double price1, double price2, int status))                                      \
    X(int, GetData, (int system, QuoteEntry* out))                                                 \
    X(int, SetReply, (int system, int commandId, int key, int error, double value))                \
    X(int, GetReply, (int system, int commandId, int key, ReplyEntry* out))

constexpr int VenlowSymbolListBytes = 320;

class VenlowLibrary {
public:
    static constexpr const char* fileName = "libvenlow.so";

    bool load(const std::string& path) {
        if (!library_.load(path)) {
            return false;
        }
        bool ok = true;
        KALVORIS_VENLOW_EXPORTS(KALVORIS_EXCHANGE_BIND)
        if (!ok) {
            library_.unload();
        }
        return ok;
    }
    void unload() { library_.unload(); }
    bool isLoaded() const { return library_.isLoaded(); }
    const std::string& error() const { return library_.error(); }

    KALVORIS_VENLOW_EXPORTS(KALVORIS_EXCHANGE_MEMBER)

private:
    ipc::SharedLibrary library_;
};

} // namespace kalvoris::exchange
