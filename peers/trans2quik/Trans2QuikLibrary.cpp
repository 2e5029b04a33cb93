// The stand-in for the QUIK terminal's transaction library: connects to the simulated terminal
// of a QUIK folder, sends transactions synchronously and reports connection events from its own
// reader thread, as the real kit calls its callbacks from a thread of its own.
#include "peers/trans2quik/QuikOrderBook.h"
#include "peers/trans2quik/Trans2QuikEntryPoints.h"
#include "peers/trans2quik/Trans2QuikWire.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace kalvoris::quikpeer;

// Process-wide state of the library, with one connection at a time. mutex guards the connection
// fields, the awaited reply and the callbacks. answered wakes a sending thread when the reader
// stores its reply or the connection ends.
struct Library {
    std::mutex mutex;
    std::condition_variable answered;
    int fd = -1;
    std::string folder; // of the terminal connected last
    bool connected = false;
    bool quikConnected = false;
    std::thread reader;

    // Each send takes the next sequence and stores it in awaited. The reader keeps only a reply
    // whose sequence equals awaited, so a late reply to an earlier call is dropped.
    std::uint32_t nextSequence = 1;
    std::uint32_t awaited = 0;
    bool haveAnswer = false;
    Frame answer;

    ConnectionStatusCallback statusCallback = nullptr;
    TransactionReplyCallback replyCallback = nullptr;

    // One synchronous transaction at a time, as the terminal answers them in order.
    std::mutex sendMutex;
    // Serialises connect and disconnect.
    std::mutex connectMutex;

    // Unloaded while still connected: the connection ends and its reader with it.
    ~Library() {
        // shutdown makes the reader's blocked read return so the join can finish. The descriptor
        // is closed only after the reader is gone.
        if (fd >= 0) {
            shutdown(fd, SHUT_RDWR);
        }
        if (reader.joinable()) {
            reader.join();
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

// A function-local static, built on the first call and destroyed when the library is unloaded or
// the process exits.
Library& lib() {
    static Library instance;
    return instance;
}

// Stores value through code and copies text into buffer, cut to size - 1 bytes plus a terminating
// null. Either target may be null, and a size of 0 writes nothing. Example: "hello" into a buffer
// of size 4 gives "hel".
void setError(std::int32_t* code, char* buffer, std::uint32_t size, std::int32_t value,
              const std::string& text) {
    if (code != nullptr) {
        *code = value;
    }
    if (buffer != nullptr && size > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
}

// Stops the calling process at the step of a send that the terminal's behaviour names, so a test
// can kill it there.
void stopIfAsked(const char* step) {
    // The folder is copied under the mutex and the behaviour is read afterwards, so the file read
    // does not happen while the mutex is held.
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(lib().mutex);
        folder = lib().folder;
    }
    // step is "before" or "after" as passed by the send. SIGSTOP freezes the whole process, not
    // just this thread.
    if (QuikTransactionBehaviour::FromFolder(folder).stopInSend == step) {
        raise(SIGSTOP);
    }
}

void notifyStatus(std::int32_t event, const std::string& info) {
    ConnectionStatusCallback callback;
    {
        std::lock_guard<std::mutex> guard(lib().mutex);
        // The callback is copied and called without the mutex, so it can call the library's entry
        // points, which take that mutex.
        callback = lib().statusCallback;
    }
    if (callback != nullptr) {
        callback(event, 0, info.c_str());
    }
}

void readerLoop(int fd) {
    Library& l = lib();
    Frame frame;
    // The loop runs until a read fails, which happens when the terminal closes the socket or
    // dropConnection shuts it down.
    while (ReadFrame(fd, frame)) {
        if (frame.kind == FrameKind::Reply) {
            std::lock_guard<std::mutex> guard(l.mutex);
            if (frame.sequence == l.awaited) {
                l.answer = frame;
                l.haveAnswer = true;
                l.answered.notify_all();
            }
            continue;
        }
        if (frame.kind == FrameKind::Event) {
            {
                std::lock_guard<std::mutex> guard(l.mutex);
                // Only events 8 and 9 change quikConnected, but every event goes on to the status
                // callback.
                if (frame.event == QuikConnected) {
                    l.quikConnected = true;
                } else if (frame.event == QuikDisconnected) {
                    l.quikConnected = false;
                }
            }
            notifyStatus(frame.event, frame.text);
        }
    }
    {
        std::lock_guard<std::mutex> guard(l.mutex);
        // Clearing connected wakes a sender that is waiting for its reply; that sender then
        // reports the lost connection.
        l.connected = false;
        l.quikConnected = false;
        l.answered.notify_all();
    }
    // DllDisconnected is reported from the reader thread each time a connection ends, including
    // one ended by TRANS2QUIK_DISCONNECT.
    notifyStatus(DllDisconnected, "");
}

// Ends the reader of an earlier connection; the caller holds connectMutex.
void dropConnection() {
    Library& l = lib();
    int fd;
    {
        std::lock_guard<std::mutex> guard(l.mutex);
        // fd is cleared under the mutex so no later send picks it up. shutdown rather than close
        // wakes the reader without freeing a descriptor it is still reading.
        fd = l.fd;
        l.fd = -1;
    }
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
    }
    // The reader is joined before close, so the descriptor number cannot be reused while the
    // reader still reads it.
    if (l.reader.joinable()) {
        l.reader.join();
    }
    if (fd >= 0) {
        close(fd);
    }
}

} // namespace

std::int32_t kalvoris::quikpeer::TRANS2QUIK_CONNECT(const char* quikPath,
                                                    std::int32_t* extendedErrorCode,
                                                    char* errorMessage,
                                                    std::uint32_t errorMessageSize) {
    Library& l = lib();
    // connectMutex keeps a connect and a disconnect from joining or replacing the reader at the
    // same time.
    std::lock_guard<std::mutex> connectGuard(l.connectMutex);
    {
        std::lock_guard<std::mutex> guard(l.mutex);
        // Only the reader clears connected, when the link ends, so a connection that has dropped
        // can be replaced without a disconnect.
        if (l.connected) {
            setError(extendedErrorCode, errorMessage, errorMessageSize, 0,
                     "already connected to the QUIK terminal");
            return AlreadyConnected;
        }
    }
    // Joins the reader of a connection that already ended. It must finish before l.reader gets a
    // new thread, because assigning to a joinable std::thread terminates the process.
    dropConnection();
    const std::string path = TerminalSocketPath(quikPath != nullptr ? quikPath : "");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A null quikPath was turned into an empty string above, and here it is refused like an
    // over-long one.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        setError(extendedErrorCode, errorMessage, errorMessageSize, 1,
                 "no QUIK terminal serves this folder");
        return TerminalNotFound;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        setError(extendedErrorCode, errorMessage, errorMessageSize, 1,
                 "no QUIK terminal serves this folder");
        return TerminalNotFound;
    }
    {
        std::lock_guard<std::mutex> guard(l.mutex);
        l.fd = fd;
        l.folder = quikPath;
        l.connected = true;
    }
    setError(extendedErrorCode, errorMessage, errorMessageSize, 0, "");
    // DllConnected is reported on the caller's thread before the reader starts, so it comes before
    // any event the terminal sends, including its greeting.
    notifyStatus(DllConnected, "");
    l.reader = std::thread(readerLoop, fd);
    return Success;
}

std::int32_t kalvoris::quikpeer::TRANS2QUIK_DISCONNECT(std::int32_t* extendedErrorCode,
                                                       char* errorMessage,
                                                       std::uint32_t errorMessageSize) {
    Library& l = lib();
    std::lock_guard<std::mutex> connectGuard(l.connectMutex);
    // connected is read before dropConnection, because the ending reader clears it.
    bool wasConnected;
    {
        std::lock_guard<std::mutex> guard(l.mutex);
        wasConnected = l.connected;
    }
    // dropConnection also runs when the library is not connected, to join a reader whose
    // connection has already ended.
    dropConnection();
    if (!wasConnected) {
        setError(extendedErrorCode, errorMessage, errorMessageSize, 0,
                 "not connected to the QUIK terminal");
        return DllNotConnected;
    }
    setError(extendedErrorCode, errorMessage, errorMessageSize, 0, "");
    return Success;
}

std::int32_t kalvoris::quikpeer::TRANS2QUIK_IS_DLL_CONNECTED(std::int32_t* extendedErrorCode,
                                                             char* errorMessage,
                                                             std::uint32_t errorMessageSize) {
    setError(extendedErrorCode, errorMessage, errorMessageSize, 0, "");
    std::lock_guard<std::mutex> guard(lib().mutex);
    return lib().connected ? DllConnected : DllDisconnected;
}

std::int32_t kalvoris::quikpeer::TRANS2QUIK_IS_QUIK_CONNECTED(std::int32_t* extendedErrorCode,
                                                              char* errorMessage,
                                                              std::uint32_t errorMessageSize) {
    setError(extendedErrorCode, errorMessage, errorMessageSize, 0, "");
    std::lock_guard<std::mutex> guard(lib().mutex);
    // DllNotConnected takes precedence over the terminal's server state.
    if (!lib().connected) {
        return DllNotConnected;
    }
    return lib().quikConnected ? QuikConnected : QuikDisconnected;
}

std::int32_t kalvoris::quikpeer::TRANS2QUIK_SEND_SYNC_TRANSACTION(
    const char* transactionText, std::int32_t* replyCode, std::uint32_t* transId,
    double* orderNumber, char* resultMessage, std::uint32_t resultMessageSize,
    std::int32_t* extendedErrorCode, char* errorMessage, std::uint32_t errorMessageSize) {
    Library& l = lib();
    // sendMutex keeps one call waiting at a time, since awaited holds a single sequence.
    std::lock_guard<std::mutex> sendGuard(l.sendMutex);
    Frame request;
    request.kind = FrameKind::Transaction;
    request.text = transactionText != nullptr ? transactionText : "";
    request.transId = transId != nullptr ? *transId : 0;
    std::unique_lock<std::mutex> lock(l.mutex);
    if (!l.connected) {
        lock.unlock();
        setError(extendedErrorCode, errorMessage, errorMessageSize, 0,
                 "not connected to the QUIK terminal");
        return DllNotConnected;
    }
    // The first send uses sequence 1. awaited holds 1 until the reply arrives and is then reset to
    // 0.
    request.sequence = l.nextSequence++;
    l.awaited = request.sequence;
    l.haveAnswer = false;
    const int fd = l.fd;
    // The mutex is released before the write and before stopIfAsked, so the reader can take it in
    // the meantime.
    lock.unlock();
    stopIfAsked("before");
    if (!WriteFrame(fd, request)) {
        setError(extendedErrorCode, errorMessage, errorMessageSize, 0,
                 "the transaction could not be passed to the QUIK terminal");
        return Failed;
    }
    lock.lock();
    // The terminal answers or the connection ends; a terminal that keeps silent keeps us waiting.
    l.answered.wait(lock, [&] { return l.haveAnswer || !l.connected; });
    // The wait ends with no answer only when the reader has cleared connected.
    if (!l.haveAnswer) {
        lock.unlock();
        setError(extendedErrorCode, errorMessage, errorMessageSize, 0,
                 "the connection to the QUIK terminal was lost");
        return DllNotConnected;
    }
    const Frame answer = l.answer;
    l.awaited = 0;
    lock.unlock();
    stopIfAsked("after");
    if (replyCode != nullptr) {
        *replyCode = answer.replyCode;
    }
    if (transId != nullptr) {
        *transId = answer.transId;
    }
    if (orderNumber != nullptr) {
        *orderNumber = answer.orderNumber;
    }
    // On success the reply text goes to resultMessage and errorMessage is emptied. On failure the
    // text goes to errorMessage and resultMessage is emptied.
    setError(nullptr, resultMessage, resultMessageSize, 0,
             answer.result == Success ? answer.text : "");
    setError(extendedErrorCode, errorMessage, errorMessageSize, answer.extendedErrorCode,
             answer.result == Success ? "" : answer.text);
    // The terminal's result code is returned as it came.
    return answer.result;
}

std::int32_t kalvoris::quikpeer::TRANS2QUIK_SEND_ASYNC_TRANSACTION(const char*,
                                                                   std::int32_t* extendedErrorCode,
                                                                   char* errorMessage,
                                                                   std::uint32_t errorMessageSize) {
    // Ambrel answers every transaction synchronously; the asynchronous path is not served.
    setError(extendedErrorCode, errorMessage, errorMessageSize, 0,
             "asynchronous transactions are not supported");
    return Failed;
}

std::int32_t kalvoris::quikpeer::TRANS2QUIK_SET_CONNECTION_STATUS_CALLBACK(
    ConnectionStatusCallback callback, std::int32_t* extendedErrorCode, char* errorMessage,
    std::uint32_t errorMessageSize) {
    {
        std::lock_guard<std::mutex> guard(lib().mutex);
        // A null callback clears it; notifyStatus checks for null before calling.
        lib().statusCallback = callback;
    }
    setError(extendedErrorCode, errorMessage, errorMessageSize, 0, "");
    return Success;
}

std::int32_t kalvoris::quikpeer::TRANS2QUIK_SET_TRANSACTIONS_REPLY_CALLBACK(
    TransactionReplyCallback callback, std::int32_t* extendedErrorCode, char* errorMessage,
    std::uint32_t errorMessageSize) {
    {
        std::lock_guard<std::mutex> guard(lib().mutex);
        lib().replyCallback = callback;
    }
    setError(extendedErrorCode, errorMessage, errorMessageSize, 0, "");
    return Success;
}
