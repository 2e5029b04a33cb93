/*
 * Sends numbered commands to a MetaTrader terminal through the Ostrix library and waits for their
 * replies on the main thread. Exchange posts a command under a fresh transaction id and keeps
 * looking for a plain or extended reply, processing window messages between looks, until the reply
 * arrives or CommandTimeoutMs passes. Command maps the outcomes to EErr codes, and the getters
 * pack their arguments into five doubles. Bar queries retry while the terminal reports NotReady.
 * GetMTSerie receives a file-map number, copies the series out of a named shared mapping while
 * holding a named mutex, and then tells the terminal to close that map.
 */
#include "core/marketdata/sources/MTCommandClient.h"

#include "core/services/MainWindowServices.h"
#include "core/structure/TradingStructure.h"
#include "exchange/Ostrix.h"
#include "platform/ipc/FileMapping.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/thread/Clock.h"

#include <cstdint>
#include <cstring>

namespace kalvoris {

namespace {

// The reply error that the retry loops accept and wait through instead of raising.
constexpr int NotReady = 1;

std::string CommandName(int code) {
    switch (code) {
    case MT_COMMAND_GET_TERMINAL_SYMBOL_COUNT:
        return "MT_COMMAND_GET_TERMINAL_SYMBOL_COUNT";
    case MT_COMMAND_GET_TERMINAL_SYMBOL:
        return "MT_COMMAND_GET_TERMINAL_SYMBOL";
    case MT_COMMAND_GET_MARKET_INFO:
        return "MT_COMMAND_GET_MARKET_INFO";
    case MT_COMMAND_GET_SYMBOL_INFO:
        return "MT_COMMAND_GET_SYMBOL_INFO";
    case MT_COMMAND_GET_SERIES_INFO:
        return "MT_COMMAND_GET_SERIES_INFO";
    case MT_COMMAND_GET_BAR_INFO:
        return "MT_COMMAND_GET_BAR_INFO";
    case MT_COMMAND_GET_BAR_INFO_2:
        return "MT_COMMAND_GET_BAR_INFO_2";
    case MT_COMMAND_FILE_MAP_SERIE:
        return "MT_COMMAND_FILE_MAP_SERIE";
    case MT_COMMAND_CLOSE_FILE_MAP:
        return "MT_COMMAND_CLOSE_FILE_MAP";
    default:
        // Codes without a case keep their number, e.g. 103 gives "MT_COMMAND_103".
        return "MT_COMMAND_" + std::to_string(code);
    }
}

std::string SetMessage(int code) {
    return "Set command " + CommandName(code) + " error";
}
std::string TimeoutMessage(int code) {
    return "Timeout command " + CommandName(code) + " response";
}
std::string ErrorMessage(int code, int error) {
    return "Command " + CommandName(code) + " return error " + std::to_string(error);
}

// The longest the wait for a reply goes without letting the window process its messages.
constexpr uint32_t ReplyTurnMs = 10;

// Strictly greater: an elapsed time exactly equal to the limit has not yet timed out.
bool Elapsed(uint32_t start, unsigned int limitMs) {
    return TickDiff(GetTickCount(), start) > limitMs;
}

} // namespace

MTCommandClient::MTCommandClient(exchange::OstrixLibrary& ostrix, int systemId,
                                 MainWindowServices& services, TradingStructure& structure,
                                 Options options)
    : Settings(options), ostrix_(ostrix), systemId_(systemId), services_(services),
      structure_(structure) {}

MTCommandClient::Outcome MTCommandClient::Exchange(int code, const std::string& symbol,
                                                   const double (&p)[5],
                                                   exchange::ExtendedReplyEntry& reply,
                                                   bool extended) {
    // The id is taken from the shared counter even when SetCommand then fails.
    const int id = structure_.NextTransID();
    // Only a return of 1 counts as a successful set.
    if (ostrix_.SetCommand(systemId_, id, Settings.Terminal, symbol.c_str(), code, p[0], p[1], p[2],
                           p[3], p[4]) != 1) {
        return Outcome::SetFailed;
    }
    const uint32_t start = GetTickCount();
    // Cleared before polling, so fields a reply does not fill stay zero, including text for plain
    // replies.
    reply = {};
    for (;;) {
        if (extended) {
            if (ostrix_.GetExtendedReply(systemId_, id, Settings.Terminal, &reply) == 1) {
                return Outcome::Replied;
            }
        } else {
            // Plain replies carry no text; only these four fields are copied into the extended
            // entry.
            exchange::ReplyEntry plain{};
            if (ostrix_.GetReply(systemId_, id, Settings.Terminal, &plain) == 1) {
                reply.commandId = plain.commandId;
                reply.key = plain.key;
                reply.error = plain.error;
                reply.value = plain.value;
                return Outcome::Replied;
            }
        }
        // Checked only after a look has failed, so a reply gets at least one look even with a
        // timeout of 0.
        if (Elapsed(start, Settings.CommandTimeoutMs)) {
            return Outcome::TimedOut;
        }
        services_.ProcessMessages();
        // Asleep until the reply comes, for at most a turn between looks at the window's events;
        // a library without the wake-up is looked at every millisecond.
        PollPause(1, ReplyTurnMs, [&](uint32_t ms) {
            return ostrix_.WaitReply != nullptr &&
                   ostrix_.WaitReply(systemId_, id, Settings.Terminal, static_cast<int>(ms)) >= 0;
        });
    }
}

exchange::ExtendedReplyEntry MTCommandClient::Command(int code, const std::string& symbol,
                                                      const double (&p)[5], bool extended,
                                                      int allowedError) {
    exchange::ExtendedReplyEntry reply{};
    switch (Exchange(code, symbol, p, reply, extended)) {
    case Outcome::SetFailed:
        throw EErr(-1, SetMessage(code));
    case Outcome::TimedOut:
        throw EErr(-2, TimeoutMessage(code));
    case Outcome::Replied:
        break;
    }
    // allowedError lets one error code through to the caller, as the retry loops do with NotReady.
    if (reply.error != 0 && reply.error != allowedError) {
        throw EErr(-3, ErrorMessage(code, reply.error));
    }
    return reply;
}

int MTCommandClient::GetMTMarketInfo(const std::string& symbol, int mode, double& value) {
    // Always returns 0; every failure is raised as EErr by Command.
    value = Command(MT_COMMAND_GET_MARKET_INFO, symbol, {double(mode), 0, 0, 0, 0}, false).value;
    return 0;
}

int MTCommandClient::GetMTSymbolInfo(const std::string& symbol, int field, std::string& text,
                                     double& value) {
    const exchange::ExtendedReplyEntry reply =
        Command(MT_COMMAND_GET_SYMBOL_INFO, symbol, {double(field), 0, 0, 0, 0}, true);
    // The text need not be NUL-terminated; strnlen stops at the end of the array.
    text.assign(reply.text, strnlen(reply.text, sizeof reply.text));
    value = reply.value;
    return 0;
}

int MTCommandClient::GetMTSymbolCount() {
    return static_cast<int>(
        Command(MT_COMMAND_GET_TERMINAL_SYMBOL_COUNT, "", {0, 0, 0, 0, 0}, false).value);
}

std::string MTCommandClient::GetMTSymbol(int index) {
    const exchange::ExtendedReplyEntry reply =
        Command(MT_COMMAND_GET_TERMINAL_SYMBOL, "", {double(index), 0, 0, 0, 0}, true);
    return std::string(reply.text, strnlen(reply.text, sizeof reply.text));
}

// Returns a count once the same nonzero value has come back four times in a row, about 200 ms
// apart. Example: 500, 500, 500, 500 returns 500 on the fourth reply. A different value restarts
// the run. NotReady replies and zeros pause 1 s without resetting the run, so 500, 500, 0, 500,
// 500 also returns. A timeout raises -4.
int MTCommandClient::GetMTBarsCount(const std::string& symbol, int timeFrame) {
    const uint32_t start = GetTickCount();
    int last = -1;
    int same = 0;
    for (;;) {
        const exchange::ExtendedReplyEntry reply = Command(
            MT_COMMAND_GET_SERIES_INFO, symbol, {double(timeFrame), 0, 0, 0, 0}, false, NotReady);
        if (reply.error == NotReady) {
            Sleep(1000);
        } else {
            const int n = static_cast<int>(reply.value);
            // Zero bars is treated like not ready and neither resets nor extends the run.
            if (n == 0) {
                Sleep(1000);
            } else if (n != last) {
                same = 0;
                last = n;
                Sleep(200);
            } else {
                if (++same == 3) {
                    return n;
                }
                Sleep(200);
            }
        }
        // Checked after the pause, so the loop can run up to one pause past DataTimeoutMs.
        if (Elapsed(start, Settings.DataTimeoutMs)) {
            throw EErr(-4, "Timeout GetMTBarsCount function");
        }
        services_.ProcessMessages();
    }
}

// Retries at 1 s intervals while the reply error is NotReady; any other error is raised by
// Command. Unlike the other getters it returns -2 on timeout instead of raising.
int MTCommandClient::NotReadyLoop(int code, const std::string& symbol, const double (&p)[5],
                                  double& value) {
    const uint32_t start = GetTickCount();
    for (;;) {
        const exchange::ExtendedReplyEntry reply = Command(code, symbol, p, false, NotReady);
        if (reply.error == 0) {
            value = reply.value;
            return 0;
        }
        // The pause comes before the timeout check, so every retry waits a full second.
        Sleep(1000);
        if (Elapsed(start, Settings.DataTimeoutMs)) {
            return -2;
        }
        services_.ProcessMessages();
    }
}

int MTCommandClient::GetMTBarInfo(const std::string& symbol, int p1, int p2, int p3, int p4, int p5,
                                  double& value) {
    return NotReadyLoop(MT_COMMAND_GET_BAR_INFO, symbol,
                        {double(p1), double(p2), double(p3), double(p4), double(p5)}, value);
}

int MTCommandClient::GetMTBarIndex(const std::string& symbol, int p1, int p2, int p3, int p4,
                                   double& value) {
    return NotReadyLoop(MT_COMMAND_GET_BAR_INFO_2, symbol,
                        {double(p1), double(p2), double(p3), double(p4), 0}, value);
}

// The codes here differ from Command's: -1 for set, -3 for timeout, -2 for a reply error, -4 for a
// negative map number. count and kind also go to ReadSerie to size and type the copy.
int MTCommandClient::GetMTSerie(const std::string& symbol, int p1, int p2, int count, int p4,
                                int kind, DynArray<double>& values) {
    exchange::ExtendedReplyEntry reply{};
    switch (Exchange(MT_COMMAND_FILE_MAP_SERIE, symbol,
                     {double(p1), double(p2), double(count), double(p4), double(kind)}, reply,
                     false)) {
    case Outcome::SetFailed:
        throw EErr(-1, SetMessage(MT_COMMAND_FILE_MAP_SERIE));
    case Outcome::TimedOut:
        throw EErr(-3, TimeoutMessage(MT_COMMAND_FILE_MAP_SERIE));
    case Outcome::Replied:
        break;
    }
    if (reply.error != 0) {
        throw EErr(-2, ErrorMessage(MT_COMMAND_FILE_MAP_SERIE, reply.error));
    }
    // The reply's value carries the number of the map the terminal created.
    const int map = static_cast<int>(reply.value);
    if (map < 0) {
        throw EErr(-4, "Error FileMap object number");
    }
    // Once a map number has been reported, an EErr from reading or closing still sends a close
    // command before the error is rethrown.
    try {
        ReadSerie(map, count, kind, values);
        CloseReportedMap(symbol, map);
    } catch (const EErr&) {
        // The terminal reported a map: tell it to close it whatever went wrong.
        exchange::ExtendedReplyEntry ignored{};
        // The outcome of this close is ignored so that the original EErr is the one that
        // propagates.
        Exchange(MT_COMMAND_CLOSE_FILE_MAP, symbol, {double(map), 0, 0, 0, 0}, ignored, false);
        throw;
    }
    return 0;
}

void MTCommandClient::CloseReportedMap(const std::string& symbol, int map) {
    exchange::ExtendedReplyEntry reply{};
    switch (Exchange(MT_COMMAND_CLOSE_FILE_MAP, symbol, {double(map), 0, 0, 0, 0}, reply, false)) {
    case Outcome::SetFailed:
        throw EErr(-10, SetMessage(MT_COMMAND_CLOSE_FILE_MAP));
    case Outcome::TimedOut:
        throw EErr(-12, TimeoutMessage(MT_COMMAND_CLOSE_FILE_MAP));
    case Outcome::Replied:
        break;
    }
    if (reply.error != 0) {
        throw EErr(-11, ErrorMessage(MT_COMMAND_CLOSE_FILE_MAP, reply.error));
    }
}

void MTCommandClient::ReadSerie(int map, int count, int kind, DynArray<double>& values) {
    // Example: terminal 3 and map 7 give "OstrixFileMapMutex_3_7" and "OstrixFileMap_3_7".
    const std::string suffix = std::to_string(Settings.Terminal) + "_" + std::to_string(map);
    const std::string mutexName = "OstrixFileMapMutex_" + suffix;
    const std::string mappingName = "OstrixFileMap_" + suffix;
    ipc::NamedMutex* mutex = ipc::NamedMutex::open(mutexName);
    if (mutex == nullptr) {
        throw EErr(-5, "Error create mutex " + mutexName);
    }
    ipc::FileMapping mapping;
    switch (mapping.open(mappingName)) {
    case ipc::FileMapping::Result::Ok:
        break;
    case ipc::FileMapping::Result::NotCreated:
        throw EErr(-6, "Error open file mapping " + mappingName);
    case ipc::FileMapping::Result::NotMapped:
        throw EErr(-7, "Error create map view for " + mappingName);
    }
    // The mutex wait is bounded by DataTimeoutMs, not by CommandTimeoutMs.
    ipc::NamedMutexLock lock(mutex, static_cast<int>(Settings.DataTimeoutMs));
    if (!lock.held()) {
        throw EErr(-8, "Timeout mutex " + mutexName);
    }
    services_.StepProgress();
    services_.ProcessMessages();

    // Kinds 0, 1 and 6 hold 32-bit integers; every other kind holds doubles. Example: count 100
    // needs 400 bytes for kind 0 and 800 for kind 2.
    const bool ints = kind == 0 || kind == 1 || kind == 6;
    const std::size_t elementSize = ints ? sizeof(std::int32_t) : sizeof(double);
    // A zero or negative count reads nothing and leaves values empty.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    // The map's size is what the other side actually made; never read past it.
    if (n > SIZE_MAX / elementSize || !mapping.fits(0, n * elementSize)) {
        throw EErr(-9, "Data reading error");
    }
    values.SetCount(static_cast<int>(n));
    const char* view = static_cast<const char*>(mapping.data());
    for (std::size_t i = 0; i < n; ++i) {
        if (ints) {
            std::int32_t v;
            // memcpy reads from the view whatever its alignment.
            std::memcpy(&v, view + i * elementSize, sizeof v);
            values.Items[i] = v;
        } else {
            std::memcpy(&values.Items[i], view + i * elementSize, sizeof(double));
        }
    }
}

} // namespace kalvoris
