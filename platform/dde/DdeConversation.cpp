/*
 * Client end of a DDE conversation over a Unix stream socket. Connect performs the handshake
 * synchronously, and the constructor then starts a reader thread that owns all receives. The
 * reader hands advise data to the owner's handler through Deliver and the executor. It matches
 * replies by sequence number, either to a Transact waiter in replies_ or to the no-wait poke tally
 * in unanswered_. pendingMutex_ and pendingCv_ guard and signal that bookkeeping together with
 * closed_, and writeMutex_ serializes sends from any thread.
 */
#include "platform/dde/DdeConversation.h"

#include "platform/dde/DdeWire.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvoris::dde {

// Kept in a shared_ptr captured by queued callbacks, so one that runs after the conversation is
// destroyed can still check alive.
struct DdeConversation::Shared {
    // Held while a handler runs on the owner's thread; the destructor clears alive under it.
    std::recursive_mutex runMutex;
    bool alive = true;
    AdviseHandler advise;
    std::function<void()> disconnect;
};

namespace {

void SetTimeouts(int fd, int ms) {
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 us; 0 disables
    // the time-out.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

// Reads one frame with the socket's receive time-out; false on time-out, close or garbage.
bool ReadFrameBlocking(int fd, DdeFrameReader& reader, DdeFrame& frame) {
    uint8_t buffer[4096];
    for (;;) {
        // Bytes from an earlier recv may already hold a complete frame, so the reader is asked
        // first and recv is called only when it needs more.
        auto r = reader.Next(frame);
        if (r == DdeFrameReader::Frame)
            return true;
        if (r == DdeFrameReader::Bad)
            return false;
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // With a receive time-out set, expiry shows up as recv failing and is handled like a
        // close.
        if (n <= 0)
            return false;
        reader.Feed(buffer, static_cast<size_t>(n));
    }
}

} // namespace

std::unique_ptr<DdeConversation> DdeConversation::Connect(const std::string& service,
                                                          const std::string& topic, int timeoutMs,
                                                          DdeExecutor executor) {
    std::string path;
    try {
        // A failure to compute the path is reported as no server.
        path = DdeWire::SocketPath(service);
    } catch (const std::exception&) {
        return nullptr;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A non-positive timeoutMs becomes 1 ms, because 0 would disable the time-out and let the
    // handshake block indefinitely.
    SetTimeouts(fd, timeoutMs > 0 ? timeoutMs : 1);
    // The hello names the topic; only a ConnectReply with status 1 is accepted.
    DdeFrame hello;
    hello.type = DdeMsg::Connect;
    hello.name = topic;
    DdeFrame reply;
    DdeFrameReader reader;
    // The server must be ours too: a socket of another user is never talked to.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        !DdeWire::PeerIsSameUser(fd) || !DdeWire::WriteAll(fd, DdeWire::Encode(hello)) ||
        !ReadFrameBlocking(fd, reader, reply) || reply.type != DdeMsg::ConnectReply ||
        reply.status != 1) {
        close(fd);
        return nullptr;
    }
    // Sends keep a time-out so a stuck server cannot hold us; reads block in the reader.
    SetTimeouts(fd, 0);
    // The zero just set cleared both directions, so only the send time-out is restored, at 2 s.
    timeval send{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof(send));
    return std::unique_ptr<DdeConversation>(
        new DdeConversation(fd, service, topic, std::move(executor)));
}

DdeConversation::DdeConversation(int fd, std::string service, std::string topic,
                                 DdeExecutor executor)
    : fd_(fd), service_(std::move(service)), topic_(std::move(topic)),
      executor_(std::move(executor)), shared_(std::make_shared<Shared>()) {
    // The reader starts after every member it uses is initialized and runs until a receive fails.
    reader_ = std::thread([this] { Read(); });
}

// Order matters: alive is cleared first so no queued handler runs, shutdown makes the reader's
// blocked recv return so join can finish, and the descriptor is closed only once the thread no
// longer uses it.
DdeConversation::~DdeConversation() {
    {
        std::lock_guard<std::recursive_mutex> lock(shared_->runMutex);
        shared_->alive = false;
    }
    shutdown(fd_, SHUT_RDWR);
    reader_.join();
    close(fd_);
}

bool DdeConversation::Connected() const {
    if (closed_)
        return false;
    // The server's end closes before its object is gone: the socket says so at once.
    pollfd hangUp{fd_, POLLRDHUP, 0};
    // A timeout of 0 makes this a non-blocking check; a poll error counts as still connected, and
    // only a reported hang-up or error says otherwise.
    return poll(&hangUp, 1, 0) <= 0 || (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

void DdeConversation::Cancel() {
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        closed_ = true;
        pendingCv_.notify_all();
    }
    shutdown(fd_, SHUT_RDWR);
}

void DdeConversation::SetAdviseHandler(AdviseHandler handler) {
    std::lock_guard<std::recursive_mutex> lock(shared_->runMutex);
    shared_->advise = std::move(handler);
}

void DdeConversation::SetDisconnectHandler(std::function<void()> handler) {
    std::lock_guard<std::recursive_mutex> lock(shared_->runMutex);
    shared_->disconnect = std::move(handler);
}

// Without an executor fn runs at once on the caller's thread, which is the reader here; either way
// it runs under runMutex and only while alive.
void DdeConversation::Deliver(std::function<void()> fn) {
    auto shared = shared_;
    auto run = [shared, fn = std::move(fn)] {
        std::lock_guard<std::recursive_mutex> lock(shared->runMutex);
        if (shared->alive)
            fn();
    };
    if (executor_)
        executor_(std::move(run));
    else
        run();
}

void DdeConversation::Read() {
    DdeFrameReader reader;
    DdeFrame frame;
    while (ReadFrameBlocking(fd_, reader, frame)) {
        if (frame.type == DdeMsg::AdviseData) {
            auto shared = shared_;
            // Moved into a shared_ptr so the callable stays copyable for std::function; frame is
            // then reset so the next read fills a fresh object.
            auto data = std::make_shared<DdeFrame>(std::move(frame));
            Deliver([shared, data] {
                if (shared->advise)
                    shared->advise(data->name, data->format, data->data);
            });
            frame = DdeFrame{};
            continue;
        }
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // A sequence from PokeNoWait is looked up first; a sequence is in either unanswered_ or
        // replies_, never both.
        if (auto sent = unanswered_.find(frame.seq); sent != unanswered_.end()) {
            unanswered_.erase(sent);
            // Any answer other than an acknowledged PokeReply turns Ack into NotProcessed; an
            // earlier failure is kept, so the first failure wins.
            if (frame.type != DdeMsg::PokeReply || frame.status != 1) {
                if (streamResult_ == DdePokeResult::Ack)
                    streamResult_ = DdePokeResult::NotProcessed;
            }
            // Only a caller in AwaitPokes needs to hear of it.
            if (streamWaiting_)
                pendingCv_.notify_all();
            frame = DdeFrame{};
            continue;
        }
        auto it = replies_.find(frame.seq);
        // A reply that came after its time-out has no one waiting: drop it.
        if (it != replies_.end()) {
            it->second = std::make_unique<DdeFrame>(std::move(frame));
            pendingCv_.notify_all();
        }
        frame = DdeFrame{};
    }
    {
        // closed_ is set before notifying, so waiters in Transact or AwaitPokes give up at once.
        std::lock_guard<std::mutex> lock(pendingMutex_);
        closed_ = true;
        pendingCv_.notify_all();
    }
    auto shared = shared_;
    // Read ends only once, so the disconnect handler is delivered once.
    Deliver([shared] {
        if (shared->disconnect)
            shared->disconnect();
    });
}

// After the maximum value the counter wraps to 0, which is skipped: sequences run ..., 4294967295,
// 1, 2.
uint32_t DdeConversation::TakeSeq() {
    const uint32_t seq = nextSeq_++;
    if (nextSeq_ == 0)
        nextSeq_ = 1;
    return seq;
}

bool DdeConversation::Send(const DdeFrame& frame) {
    // Serializes writers so frames from concurrent callers never interleave on the socket.
    std::lock_guard<std::mutex> write(writeMutex_);
    return DdeWire::WriteAll(fd_, DdeWire::Encode(frame));
}

DdeFrame DdeConversation::PokeFrame(const std::string& item, uint32_t format,
                                    const DdeBytes& data) {
    DdeFrame frame;
    frame.type = DdeMsg::Poke;
    frame.name = item;
    frame.format = format;
    frame.data = data;
    return frame;
}

// The reply slot exists before the send, so even an immediate reply finds its waiter. The lock is
// released during the send so the reader can record answers. A failed send skips the wait, and the
// slot is erased on every path, so a late reply is dropped by Read.
bool DdeConversation::Transact(DdeFrame& frame, DdeFrame& reply, int timeoutMs) {
    std::unique_lock<std::mutex> lock(pendingMutex_);
    if (closed_)
        return false;
    frame.seq = TakeSeq();
    uint32_t seq = frame.seq;
    replies_[seq] = nullptr;
    lock.unlock();
    const bool sent = Send(frame);
    lock.lock();
    if (sent) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Wakes when the slot is filled or the link closes; on time-out the slot is still null and
        // the call fails.
        pendingCv_.wait_until(lock, deadline, [&] { return replies_[seq] || closed_; });
    }
    auto owned = std::move(replies_[seq]);
    replies_.erase(seq);
    if (!owned)
        return false;
    reply = std::move(*owned);
    return true;
}

DdePokeResult DdeConversation::Poke(const std::string& item, uint32_t format, const DdeBytes& data,
                                    int timeoutMs) {
    DdeFrame frame = PokeFrame(item, format, data);
    DdeFrame reply;
    if (!Transact(frame, reply, timeoutMs))
        return Connected() ? DdePokeResult::Timeout : DdePokeResult::Disconnected;
    // Only status 1 is an acknowledgement.
    return reply.status == 1 ? DdePokeResult::Ack : DdePokeResult::NotProcessed;
}

bool DdeConversation::PokeNoWait(const std::string& item, uint32_t format, const DdeBytes& data) {
    DdeFrame frame = PokeFrame(item, format, data);
    std::unique_lock<std::mutex> lock(pendingMutex_);
    if (closed_) {
        streamResult_ = DdePokeResult::Disconnected;
        return false;
    }
    frame.seq = TakeSeq();
    // Counted before it is sent, so its answer always finds it.
    unanswered_.insert(frame.seq);
    lock.unlock();
    const bool sent = Send(frame);
    // An unsent poke leaves the tally and fails it: Disconnected if the link has closed, otherwise
    // Timeout.
    if (!sent) {
        lock.lock();
        unanswered_.erase(frame.seq);
        streamResult_ = closed_ ? DdePokeResult::Disconnected : DdePokeResult::Timeout;
    }
    return sent;
}

DdePokeResult DdeConversation::AwaitPokes(int timeoutMs) {
    std::unique_lock<std::mutex> lock(pendingMutex_);
    streamWaiting_ = true;
    // left is the count at the last progress, and each answer restarts the deadline: with a 100 ms
    // time-out, answers 80 ms apart never time out, but a 100 ms gap ends the wait.
    size_t left = unanswered_.size();
    while (!unanswered_.empty() && !closed_) {
        // The time-out runs from the last answer: a long stream is still being answered.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!pendingCv_.wait_until(lock, deadline,
                                   [&] { return unanswered_.size() < left || closed_; }))
            break;
        left = unanswered_.size();
    }
    streamWaiting_ = false;
    DdePokeResult result = streamResult_;
    // A tally still at Ack with pokes outstanding becomes Disconnected or Timeout; an earlier
    // NotProcessed is kept.
    if (!unanswered_.empty() && result == DdePokeResult::Ack)
        result = closed_ ? DdePokeResult::Disconnected : DdePokeResult::Timeout;
    // Forgotten sequences no longer match in Read, so their late answers are dropped.
    unanswered_.clear();
    streamResult_ = DdePokeResult::Ack;
    return result;
}

bool DdeConversation::Request(const std::string& item, uint32_t format, DdeBytes& out,
                              int timeoutMs) {
    DdeFrame frame;
    frame.type = DdeMsg::Request;
    frame.name = item;
    frame.format = format;
    DdeFrame reply;
    // A refused or unanswered request leaves out untouched.
    if (!Transact(frame, reply, timeoutMs) || reply.status != 1)
        return false;
    out = std::move(reply.data);
    return true;
}

bool DdeConversation::AdviseStart(const std::string& item, uint32_t format, int timeoutMs) {
    DdeFrame frame;
    frame.type = DdeMsg::AdviseStart;
    frame.name = item;
    frame.format = format;
    DdeFrame reply;
    return Transact(frame, reply, timeoutMs) && reply.status == 1;
}

bool DdeConversation::AdviseStop(const std::string& item, int timeoutMs) {
    DdeFrame frame;
    frame.type = DdeMsg::AdviseStop;
    frame.name = item;
    DdeFrame reply;
    return Transact(frame, reply, timeoutMs) && reply.status == 1;
}

} // namespace kalvoris::dde
