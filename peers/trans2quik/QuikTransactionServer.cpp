/*
 * Serves one folder's Unix socket on a background thread. Serve polls a wake pipe, the listening
 * socket and each client. It greets each accepted client with a connection event and passes each
 * readable client to HandleClient. HandleClient reads a transaction frame, may wait while the
 * folder's behaviour holds it, executes it on the order book, records the orders file when the
 * book's revision changed, and writes the reply. mutex_ guards the client list, socket writes and
 * the callbacks, which are copied out and run without the lock. Start binds before it launches the
 * thread; Stop wakes the thread through the pipe and closes every descriptor.
 */
#include "peers/trans2quik/QuikTransactionServer.h"

#include "peers/trans2quik/QuikOrdersSnapshot.h"
#include "peers/trans2quik/Trans2QuikEntryPoints.h"
#include "peers/trans2quik/Trans2QuikWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvoris::quikpeer {

QuikTransactionServer::QuikTransactionServer(std::string quikFolder)
    : folder_(std::move(quikFolder)) {}

QuikTransactionServer::~QuikTransactionServer() {
    Stop();
}

bool QuikTransactionServer::PrepareFolder(const std::string& quikFolder,
                                          const std::string& libraryPath, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing folder is not an error; a failure shows up only in ec.
    fs::create_directories(quikFolder, ec);
    if (ec) {
        error = "cannot create " + quikFolder + ": " + ec.message();
        return false;
    }
    const fs::path info = fs::path(quikFolder) / "info.exe";
    // An existing info.exe is left as it is; otherwise an empty one is created.
    if (!fs::exists(info)) {
        const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = "cannot create " + info.string();
            return false;
        }
        close(fd);
    }
    const fs::path link = fs::path(quikFolder) / LibraryFileName;
    // An earlier link is removed first because create_symlink fails when the name exists. Any
    // error from the remove is dropped, since create_symlink sets ec again.
    fs::remove(link, ec);
    fs::create_symlink(libraryPath, link, ec);
    if (ec) {
        error = "cannot link " + libraryPath + ": " + ec.message();
        return false;
    }
    return true;
}

bool QuikTransactionServer::RecordOrders() {
    if (!keepOrders_) {
        return true;
    }
    // Write's temporary name differs only per process, so this lock keeps two threads of one
    // process from writing the same temporary at once.
    std::lock_guard<std::mutex> guard(recordMutex_);
    return QuikOrdersSnapshot::Write(folder_, book_.Orders());
}

bool QuikTransactionServer::Start(std::string& error) {
    // Calling Stop first lets Start be called again on a running server.
    Stop();
    if (keepOrders_) {
        std::vector<QuikOrder> kept;
        // A missing file means a fresh book. A file that is present but unreadable fails Start
        // rather than serving an empty book.
        if (QuikOrdersSnapshot::Read(folder_, kept)) {
            book_.Restore(std::move(kept));
        } else if (std::filesystem::exists(QuikOrdersSnapshot::PathIn(folder_))) {
            error = "cannot read " + QuikOrdersSnapshot::PathIn(folder_);
            return false;
        }
    }
    socketPath_ = TerminalSocketPath(folder_);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating null, so a path of sizeof sun_path bytes or
    // more is refused.
    if (socketPath_.empty() || socketPath_.size() >= sizeof addr.sun_path) {
        error = "no socket path for " + folder_;
        return false;
    }
    std::memcpy(addr.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    // Removes a socket file left by an earlier run, because bind fails on a path that already
    // exists.
    unlink(socketPath_.c_str());
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The pipe created here is what Stop writes to in order to wake poll.
    if (listenFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 8) != 0 || pipe2(wakeFds_, O_CLOEXEC) != 0) {
        error = "cannot serve " + socketPath_ + ": " + std::strerror(errno);
        // Stop closes whichever of these descriptors was opened.
        Stop();
        return false;
    }
    // Connecting needs write permission on the socket file, and 0600 gives that only to its owner.
    chmod(socketPath_.c_str(), 0600);
    stopping_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void QuikTransactionServer::Stop() {
    // This is set before the wake, so a HandleClient that is waiting on a held transaction leaves
    // its loop.
    stopping_ = true;
    if (thread_.joinable()) {
        const char byte = 0;
        // One byte makes wakeFds_[0] readable, which Serve takes as the signal to return. The
        // result of the write is ignored.
        [[maybe_unused]] const ssize_t n = write(wakeFds_[1], &byte, 1);
        thread_.join();
    }
    // After the join, no server thread touches clients_.
    std::lock_guard<std::mutex> guard(mutex_);
    for (int fd : clients_) {
        close(fd);
    }
    clients_.clear();
    for (int& fd : wakeFds_) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
        // The socket file is removed only when a listening socket existed.
        unlink(socketPath_.c_str());
    }
}

void QuikTransactionServer::SetOrdersChanged(std::function<void()> callback) {
    std::lock_guard<std::mutex> guard(mutex_);
    ordersChanged_ = std::move(callback);
}

void QuikTransactionServer::SetTransactionReceived(
    std::function<void(const std::string&)> callback) {
    std::lock_guard<std::mutex> guard(mutex_);
    transactionReceived_ = std::move(callback);
}

void QuikTransactionServer::SendEvent(std::int32_t event, const std::string& info) {
    Frame frame;
    frame.kind = FrameKind::Event;
    frame.event = event;
    frame.text = info;
    // Writing under mutex_ keeps an event frame from interleaving with a reply or greeting on the
    // same socket.
    std::lock_guard<std::mutex> guard(mutex_);
    for (int fd : clients_) {
        WriteFrame(fd, frame);
    }
}

void QuikTransactionServer::SetServerConnected(bool connected) {
    // The state is stored before the event goes out, so a client accepted meanwhile gets the new
    // state in its greeting.
    serverConnected_ = connected;
    SendEvent(connected ? QuikConnected : QuikDisconnected,
              connected ? "connected to the server" : "connection to the server lost");
}

void QuikTransactionServer::Serve() {
    for (;;) {
        // The poll set is rebuilt on each pass because clients come and go. Index 0 is the wake
        // pipe, index 1 the listener, and clients start at index 2.
        std::vector<pollfd> fds;
        fds.push_back({wakeFds_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        {
            std::lock_guard<std::mutex> guard(mutex_);
            for (int fd : clients_) {
                fds.push_back({fd, POLLIN, 0});
            }
        }
        // Held rows are reported once the behaviour no longer holds them, also when no further
        // transaction comes: it is looked at every few milliseconds meanwhile.
        const int ready = poll(fds.data(), fds.size(), rowsHeld_ ? 5 : -1);
        // An interrupted poll is retried; any other poll error ends the thread.
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // A timeout happens only while rows are held, after 5 ms, and triggers a fresh look at the
        // behaviour.
        if (ready == 0) {
            ReportRows(QuikTransactionBehaviour::FromFolder(folder_));
            continue;
        }
        // Any event on the wake pipe, data or hangup, ends the thread before clients are handled.
        if (fds[0].revents != 0) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Frame hello;
                hello.kind = FrameKind::Event;
                hello.event = serverConnected_ ? QuikConnected : QuikDisconnected;
                std::lock_guard<std::mutex> guard(mutex_);
                clients_.push_back(client);
                WriteFrame(client, hello);
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            // A client is closed when HandleClient returns false, that is on a read failure, a
            // frame that is not a transaction, or a failed reply write.
            if (fds[i].revents == 0 || HandleClient(fds[i].fd)) {
                continue;
            }
            std::lock_guard<std::mutex> guard(mutex_);
            clients_.erase(std::remove(clients_.begin(), clients_.end(), fds[i].fd),
                           clients_.end());
            close(fds[i].fd);
        }
    }
}

void QuikTransactionServer::ReportRows(const QuikTransactionBehaviour& how) {
    // Nothing happens when no change is pending or the behaviour still holds rows.
    if (!rowsHeld_ || how.holdRows) {
        return;
    }
    rowsHeld_ = false;
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The callback is copied so it runs without mutex_; it can then call SendEvent or the
        // setters, which lock mutex_.
        changed = ordersChanged_;
    }
    if (changed) {
        changed();
    }
}

bool QuikTransactionServer::HandleClient(int fd) {
    Frame request;
    if (!ReadFrame(fd, request) || request.kind != FrameKind::Transaction) {
        return false;
    }
    // The count rises before anything else, so unanswered transactions are counted too. arrival is
    // this transaction's 1-based number and is passed to the behaviour.
    const std::uint64_t arrival = ++transactions_;
    {
        std::function<void(const std::string&)> received;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            received = transactionReceived_;
        }
        if (received) {
            received(request.text);
        }
    }
    // The behaviour is read from the folder again for each transaction, and every millisecond
    // while it holds this one, so it can be changed from outside during a run.
    QuikTransactionBehaviour how = QuikTransactionBehaviour::FromFolder(folder_);
    ReportRows(how);
    // stopping_ lets Stop end the wait; the transaction is still executed afterwards.
    while (how.Holds(request.text, arrival) && !stopping_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        how = QuikTransactionBehaviour::FromFolder(folder_);
        ReportRows(how);
    }
    // Comparing revisions shows whether Execute changed the book. Only then is the file written
    // and a notice due.
    const std::uint64_t before = book_.Revision();
    const QuikTransactionAnswer answer = book_.Execute(request.text, how);
    if (book_.Revision() != before) {
        // Recorded before the answer goes out: a terminal that dies now still has the order.
        RecordOrders();
        // This marks the notice as pending. ReportRows sends it at once unless holdRows defers it
        // to the 5 ms polls.
        rowsHeld_ = true;
        ReportRows(how);
    }
    // An unanswered transaction keeps the client connected but sends no reply.
    if (!answer.answered) {
        return true;
    }
    Frame reply;
    reply.kind = FrameKind::Reply;
    reply.sequence = request.sequence;
    reply.transId = answer.transId;
    reply.result = answer.result;
    reply.replyCode = answer.replyCode;
    reply.orderNumber = answer.orderNumber;
    reply.text = answer.message;
    std::lock_guard<std::mutex> guard(mutex_);
    // The reply carries the request's sequence, so the library can match it to the call that is
    // waiting.
    return WriteFrame(fd, reply);
}

} // namespace kalvoris::quikpeer
