/*
 * Loads the QUIK transaction library from the folder in `path` and binds its entry points to
 * function pointers. Each wrapper passes the library an error buffer and leaves the extended code
 * and text in lastExtendedErrorCode and lastErrorMessage. At load, the library's C callbacks are
 * registered as two free trampolines. Each trampoline copies the current process-wide hook under a
 * mutex, then calls it, so SetHooks can swap hooks while the library's thread is calling. Load
 * must come first; any entry left unbound answers with the not-loaded text and code -1.
 */
#include "bridges/ambrel/Trans2Quik.h"

#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace kalvoris::ambrel {

namespace {

// One mutex guards both hooks for every Trans2Quik object, since the hooks are process-wide
// statics.
std::mutex hookMutex;
Trans2Quik::ConnectionStatusHook statusHook;
Trans2Quik::TransactionReplyHook replyHook;

// The hook is copied under the lock and called after the lock is released, so a hook that itself
// calls SetHooks cannot deadlock on the non-recursive mutex; a null info arrives as an empty
// string.
void statusTrampoline(std::int32_t event, std::int32_t extendedErrorCode, const char* info) {
    Trans2Quik::ConnectionStatusHook hook;
    {
        std::lock_guard<std::mutex> guard(hookMutex);
        hook = statusHook;
    }
    if (hook) {
        hook(event, extendedErrorCode, info != nullptr ? info : "");
    }
}

void replyTrampoline(std::int32_t result, std::int32_t extendedErrorCode, std::int32_t replyCode,
                     std::uint32_t transId, double orderNumber, const char* message) {
    Trans2Quik::TransactionReplyHook hook;
    {
        std::lock_guard<std::mutex> guard(hookMutex);
        hook = replyHook;
    }
    if (hook) {
        hook(result, extendedErrorCode, replyCode, transId, orderNumber,
             message != nullptr ? message : "");
    }
}

constexpr std::uint32_t ErrorBufferSize = 256;
constexpr std::uint32_t ResultBufferSize = 1025;

} // namespace

void Trans2Quik::SetHooks(ConnectionStatusHook status, TransactionReplyHook reply) {
    std::lock_guard<std::mutex> guard(hookMutex);
    statusHook = std::move(status);
    replyHook = std::move(reply);
}

Trans2Quik::~Trans2Quik() {
    // Checking the pointer first keeps a never-loaded object's destructor from calling into
    // nothing and from overwriting the error fields through NotBound.
    if (isDllConnected_ != nullptr && IsDllConnected()) {
        Disconnect();
    }
}

bool Trans2Quik::Load() {
    // Only a failed library load returns false; a missing export just leaves its pointer null and
    // is reported when that call is made.
    if (!module_.load(path + "/" + trans2quik::LibraryFileName)) {
        return false;
    }
    module_.bind(sendSync_, "TRANS2QUIK_SEND_SYNC_TRANSACTION");
    module_.bind(sendAsync_, "TRANS2QUIK_SEND_ASYNC_TRANSACTION");
    module_.bind(connect_, "TRANS2QUIK_CONNECT");
    module_.bind(disconnect_, "TRANS2QUIK_DISCONNECT");
    module_.bind(setStatusCallback_, "TRANS2QUIK_SET_CONNECTION_STATUS_CALLBACK");
    module_.bind(setReplyCallback_, "TRANS2QUIK_SET_TRANSACTIONS_REPLY_CALLBACK");
    module_.bind(isQuikConnected_, "TRANS2QUIK_IS_QUIK_CONNECTED");
    module_.bind(isDllConnected_, "TRANS2QUIK_IS_DLL_CONNECTED");
    std::vector<char> error(ErrorBufferSize, '\0');
    if (setStatusCallback_ != nullptr) {
        // The error text of each registration replaces the previous one, so when both are bound
        // lastErrorMessage ends with the reply registration's text.
        setStatusCallback_(statusTrampoline, &lastExtendedErrorCode, error.data(), ErrorBufferSize);
        lastErrorMessage = error.data();
    }
    if (setReplyCallback_ != nullptr) {
        // Cleared so that, if the library writes nothing, the status registration's text is not
        // read a second time.
        std::fill(error.begin(), error.end(), '\0');
        setReplyCallback_(replyTrampoline, &lastExtendedErrorCode, error.data(), ErrorBufferSize);
        lastErrorMessage = error.data();
    }
    return true;
}

// Always false, so a bool wrapper can simply return its result.
bool Trans2Quik::NotBound() {
    lastErrorMessage = NotLoadedText;
    lastExtendedErrorCode = -1;
    return false;
}

bool Trans2Quik::IsDllConnected() {
    if (isDllConnected_ == nullptr) {
        return NotBound();
    }
    std::vector<char> error(ErrorBufferSize, '\0');
    const std::int32_t r = isDllConnected_(&lastExtendedErrorCode, error.data(), ErrorBufferSize);
    lastErrorMessage = error.data();
    // Any answer other than DllConnected, such as DllDisconnected or an error code, reads as not
    // connected.
    return r == trans2quik::DllConnected;
}

bool Trans2Quik::Connect() {
    struct stat info {};
    // Fails before touching the library when info.exe is missing from the folder or is not a
    // regular file.
    if (stat((path + "/info.exe").c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        lastErrorMessage = NoInfoExeText;
        lastExtendedErrorCode = 2;
        return false;
    }
    if (connect_ == nullptr) {
        return NotBound();
    }
    std::vector<char> error(ErrorBufferSize, '\0');
    const std::int32_t r =
        connect_(path.c_str(), &lastExtendedErrorCode, error.data(), ErrorBufferSize);
    lastErrorMessage = error.data();
    // Only Success counts, so AlreadyConnected also comes back as false.
    return r == trans2quik::Success;
}

bool Trans2Quik::Disconnect() {
    if (disconnect_ == nullptr) {
        return NotBound();
    }
    std::vector<char> error(ErrorBufferSize, '\0');
    const std::int32_t r = disconnect_(&lastExtendedErrorCode, error.data(), ErrorBufferSize);
    lastErrorMessage = error.data();
    return r == trans2quik::Success;
}

std::int32_t Trans2Quik::SendSyncTransaction(const std::string& text, std::int32_t& replyCode,
                                             std::uint32_t& transId, double& orderNumber,
                                             std::string& message) {
    if (sendSync_ == nullptr) {
        NotBound();
        // -1 is not one of the library's result codes, so a caller can tell an unbound entry from
        // a library answer.
        return -1;
    }
    std::vector<char> result(ResultBufferSize, '\0');
    std::vector<char> error(ErrorBufferSize, '\0');
    const std::int32_t r =
        sendSync_(text.c_str(), &replyCode, &transId, &orderNumber, result.data(), ResultBufferSize,
                  &lastExtendedErrorCode, error.data(), ErrorBufferSize);
    // The last byte is forced to zero so a library that fills a whole buffer still leaves a
    // terminated string, e.g. at most 1024 characters from the result buffer.
    result.back() = '\0';
    error.back() = '\0';
    message = result.data();
    lastErrorMessage = error.data();
    // The raw result is returned so callers can tell WrongSyntax from QuikNotConnected and the
    // like.
    return r;
}

} // namespace kalvoris::ambrel
