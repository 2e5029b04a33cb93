/*
 * Server end of a DDE service over Unix stream sockets. The constructor claims the service with an
 * exclusive flock on a lock file, then binds, listens and starts one worker thread running Serve.
 * Serve polls an eventfd, the listener and every conversation, decodes incoming frames and passes
 * each to HandleFrame. HandleFrame runs the user's handlers on the owner's thread through
 * RunOnOwner and queues replies, which Flush writes once per read. conversations_ is shared under
 * convMutex_ with PostAdvise and the counters, which run on other threads, and State's alive flag
 * keeps handlers from starting once destruction has begun.
 */
#include "platform/dde/DdeServer.h"

#include "platform/dde/DdeWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvoris::dde {

namespace {

// A stuck client must not hold the server: sends give up after this long.
constexpr int SendTimeoutMs = 2000;

// With no descriptor left for a new conversation, the pending clients wait in the backlog while
// the existing conversations are served; accepting is tried again after a growing pause, or at
// once when a conversation has ended.
constexpr int AcceptRetryFirstMs = 10;
constexpr int AcceptRetryLastMs = 1000;

// Splits milliseconds into seconds and microseconds for the socket option: 2000 gives 2 s and 0
// us.
void SetSendTimeout(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

// Topics match without regard to case, as advised items do through Upper.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

// Kept in a shared_ptr so work queued through the executor can still check alive after the server
// is gone.
struct DdeServer::State {
    // Held while a handler runs; the destructor takes it to mark the server gone, so a handler
    // queued on the owner's thread never runs after the server was destroyed.
    std::recursive_mutex runMutex;
    bool alive = true;
    Handlers handlers;
};

// One accepted client. Writes from the worker and from PostAdvise are serialized by writeMutex,
// and Close sets fd to -1 under that lock, so a later Send fails instead of writing to a closed
// descriptor.
struct DdeServer::Conversation {
    int fd = -1;
    bool connected = false;
    std::string topic;
    DdeFrameReader reader;
    std::mutex writeMutex;
    std::mutex adviseMutex;
    std::set<std::string> advised; // items in upper case

    // Replies to the frames of one read, sent together by Flush: one write for a batch.
    DdeBytes replies;

    bool Send(const DdeFrame& frame) {
        std::lock_guard<std::mutex> lock(writeMutex);
        return fd >= 0 && DdeWire::WriteAll(fd, DdeWire::Encode(frame));
    }

    // Only the worker calls Reply and Flush, so replies needs no lock.
    void Reply(const DdeFrame& frame) {
        DdeBytes bytes = DdeWire::Encode(frame);
        replies.insert(replies.end(), bytes.begin(), bytes.end());
    }

    // The batch is cleared even when the write fails, and the caller then drops the conversation.
    bool Flush() {
        if (replies.empty())
            return true;
        std::lock_guard<std::mutex> lock(writeMutex);
        bool sent = fd >= 0 && DdeWire::WriteAll(fd, replies);
        replies.clear();
        return sent;
    }

    void Close() {
        std::lock_guard<std::mutex> lock(writeMutex);
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

namespace {

// Converts through unsigned char so bytes above 127 are valid arguments to std::toupper.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Completion flag for one call queued by RunOnOwner, held by shared_ptr so the queued work can
// still signal it after RunOnOwner has returned.
struct OwnerCall {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

} // namespace

DdeServer::DdeServer(const std::string& service, Handlers handlers, DdeExecutor executor)
    : service_(service), state_(std::make_shared<State>()), executor_(std::move(executor)) {
    state_->handlers = std::move(handlers);
    if (service.empty() || service.size() > DdeMaxName)
        throw DdeError(DdeError::Register, "bad service name");
    // A DdeError from SocketPath passes through unchanged; any other exception becomes an Init
    // error.
    try {
        path_ = DdeWire::SocketPath(service);
    } catch (const DdeError&) {
        throw;
    } catch (const std::exception& e) {
        throw DdeError(DdeError::Init, e.what());
    }
    // Closes whatever is open so far and throws; descriptors still at -1 are skipped, and no
    // destructor runs for a constructor that throws.
    auto fail = [this](DdeError::Kind kind, const std::string& what) {
        if (listenFd_ >= 0)
            close(listenFd_);
        if (lockFd_ >= 0)
            close(lockFd_);
        if (wakeFd_ >= 0)
            close(wakeFd_);
        throw DdeError(kind, what);
    };
    // Non-blocking eventfd that the destructor writes to wake Serve's poll.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        fail(DdeError::Init, std::string("eventfd: ") + std::strerror(errno));
    // The lock file says who serves the name; it is released when the process dies, so a
    // crashed server's socket is taken over.
    std::string lockPath = path_ + ".lock";
    lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        fail(DdeError::Init, lockPath + ": " + std::strerror(errno));
    // LOCK_NB makes a second server fail at once instead of waiting for the first.
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
        fail(DdeError::Register, "service " + service + " is served already");
    // A leftover socket file is removed only after the lock is held, so a live server's socket is
    // never unlinked.
    unlink(path_.c_str());
    // Non-blocking, so Accept's loop ends with EAGAIN once the backlog is empty.
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        fail(DdeError::Init, std::string("socket: ") + std::strerror(errno));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        fail(DdeError::Register, path_ + ": " + std::strerror(errno));
    // The file mode limits connections to the owner, and Accept checks the peer's user as well.
    chmod(path_.c_str(), 0600);
    if (listen(listenFd_, 64) != 0)
        fail(DdeError::Register, path_ + ": " + std::strerror(errno));
    try {
        // If creating the worker throws, the bound socket file is removed before fail closes the
        // descriptors.
        worker_ = std::thread([this] { Serve(); });
    } catch (const std::exception& e) {
        unlink(path_.c_str());
        fail(DdeError::Init, e.what());
    }
}

// alive is cleared first so no handler starts afterwards. stopping_ and the eventfd write wake
// Serve, and join waits for it, so conversations are closed only after the worker has finished
// with them.
DdeServer::~DdeServer() {
    {
        std::lock_guard<std::recursive_mutex> lock(state_->runMutex);
        state_->alive = false;
    }
    stopping_ = true;
    uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof(one));
    worker_.join();
    {
        std::lock_guard<std::mutex> lock(convMutex_);
        for (auto& conv : conversations_)
            conv->Close();
        conversations_.clear();
    }
    unlink(path_.c_str());
    close(listenFd_);
    close(lockFd_);
    close(wakeFd_);
}

size_t DdeServer::ConversationCount() const {
    std::lock_guard<std::mutex> lock(convMutex_);
    return conversations_.size();
}

size_t DdeServer::AdviseLoopCount() const {
    std::lock_guard<std::mutex> lock(convMutex_);
    size_t count = 0;
    for (const auto& conv : conversations_) {
        // Each adviseMutex is taken inside convMutex_, the same order PostAdvise uses.
        std::lock_guard<std::mutex> advise(conv->adviseMutex);
        count += conv->advised.size();
    }
    return count;
}

// Runs fn on the owner's thread and waits for it, or directly on the calling thread without an
// executor. It returns false once destruction has begun, and HandleFrame then drops the
// conversation.
bool DdeServer::RunOnOwner(const std::function<void()>& fn) {
    auto state = state_;
    if (!executor_) {
        std::lock_guard<std::recursive_mutex> lock(state->runMutex);
        if (!state->alive)
            return false;
        fn();
        return true;
    }
    auto call = std::make_shared<OwnerCall>();
    bool ran = false;
    // fn refers to this frame's locals: it runs only while the server is alive, and the
    // server cannot be destroyed before this wait ends.
    executor_([state, call, &fn, &ran] {
        {
            std::lock_guard<std::recursive_mutex> lock(state->runMutex);
            if (state->alive) {
                fn();
                ran = true;
            }
        }
        std::lock_guard<std::mutex> lock(call->mutex);
        call->done = true;
        call->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(call->mutex);
    // Wakes every 50 ms to check stopping_. A destructor running on the owner's thread, where the
    // queued call cannot run, still lets the worker return and be joined.
    while (!call->done) {
        if (stopping_)
            return false;
        call->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return ran;
}

// Runs the poke handler directly on the caller's thread under runMutex; NotProcessed without a
// handler or once destruction has begun.
DdePokeResult DdeServer::Poke(const std::string& topic, const std::string& item, uint32_t format,
                              DdeBytes data) {
    std::lock_guard<std::recursive_mutex> lock(state_->runMutex);
    if (!state_->alive || !state_->handlers.poke)
        return DdePokeResult::NotProcessed;
    return state_->handlers.poke(topic, item, format, data);
}

int DdeServer::PostAdvise(const std::string& topic, const std::string& item, uint32_t format,
                          const DdeBytes& data) {
    // Targets are collected under convMutex_ and sent to after it is released, so a slow client's
    // send does not hold up Serve or Accept.
    std::vector<std::shared_ptr<Conversation>> targets;
    std::string key = Upper(item);
    {
        std::lock_guard<std::mutex> lock(convMutex_);
        for (auto& conv : conversations_) {
            if (!conv->connected || !SameName(conv->topic, topic))
                continue;
            std::lock_guard<std::mutex> advise(conv->adviseMutex);
            // Items are stored in upper case, so this lookup ignores case.
            if (conv->advised.count(key))
                targets.push_back(conv);
        }
    }
    int sent = 0;
    DdeFrame frame;
    frame.type = DdeMsg::AdviseData;
    frame.format = format;
    frame.name = item;
    frame.data = data;
    for (auto& conv : targets) {
        // A failed send only lowers the count; the conversation is not removed here.
        if (conv->Send(frame))
            ++sent;
    }
    return sent;
}

// Drains the backlog until accept4 fails. It returns false only for the resource errors, which
// make Serve pause accepting; EAGAIN on an empty backlog returns true.
bool DdeServer::Accept() {
    for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Errors that concern only one connection are skipped, and the next one is tried.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
        }
        // Only the same user may talk to us, also when the folder's mode was loosened.
        if (!DdeWire::PeerIsSameUser(fd)) {
            close(fd);
            continue;
        }
        // Accepted sockets are blocking, so sends need the time-out, and Serve reads them with
        // MSG_DONTWAIT.
        SetSendTimeout(fd, SendTimeoutMs);
        auto conv = std::make_shared<Conversation>();
        // Starts unconnected; HandleFrame requires a Connect frame first.
        conv->fd = fd;
        std::lock_guard<std::mutex> lock(convMutex_);
        conversations_.push_back(conv);
    }
}

// Returns false to drop the conversation in these cases: a first frame other than Connect, a
// refused topic, a handler that could not run because the server is going, or a frame type a
// client must not send. Each handled frame queues one reply carrying the request's sequence, name
// and format.
bool DdeServer::HandleFrame(Conversation& conv, DdeFrame& frame) {
    DdeFrame reply;
    reply.seq = frame.seq;
    reply.name = frame.name;
    reply.format = frame.format;
    Handlers& h = state_->handlers;
    if (!conv.connected) {
        if (frame.type != DdeMsg::Connect)
            return false;
        bool accept = true;
        // Without a connect handler every topic is accepted; a refusal still sends status 0 before
        // the conversation ends.
        if (h.connect && !RunOnOwner([&] { accept = h.connect(frame.name); }))
            return false;
        reply.type = DdeMsg::ConnectReply;
        reply.status = accept ? 1 : 0;
        conv.connected = accept;
        conv.topic = frame.name;
        conv.Reply(reply);
        return accept;
    }
    switch (frame.type) {
    case DdeMsg::Poke: {
        // Without a poke handler the answer is NotProcessed; only Ack maps to status 1.
        DdePokeResult result = DdePokeResult::NotProcessed;
        if (h.poke &&
            !RunOnOwner([&] { result = h.poke(conv.topic, frame.name, frame.format, frame.data); }))
            return false;
        reply.type = DdeMsg::PokeReply;
        reply.status = result == DdePokeResult::Ack ? 1 : 0;
        conv.Reply(reply);
        return true;
    }
    case DdeMsg::Request: {
        bool ok = false;
        if (h.request &&
            !RunOnOwner([&] { ok = h.request(conv.topic, frame.name, frame.format, reply.data); }))
            return false;
        reply.type = DdeMsg::RequestReply;
        reply.status = ok ? 1 : 0;
        // A refused request sends no data, whatever the handler left in reply.data.
        if (!ok)
            reply.data.clear();
        conv.Reply(reply);
        return true;
    }
    case DdeMsg::AdviseStart: {
        // Without an adviseStart handler every advise start is accepted and recorded.
        bool ok = true;
        if (h.adviseStart &&
            !RunOnOwner([&] { ok = h.adviseStart(conv.topic, frame.name, frame.format); }))
            return false;
        if (ok) {
            std::lock_guard<std::mutex> lock(conv.adviseMutex);
            conv.advised.insert(Upper(frame.name));
        }
        reply.type = DdeMsg::AdviseReply;
        reply.status = ok ? 1 : 0;
        conv.Reply(reply);
        return true;
    }
    case DdeMsg::AdviseStop: {
        bool had = false;
        {
            std::lock_guard<std::mutex> lock(conv.adviseMutex);
            had = conv.advised.erase(Upper(frame.name)) > 0;
        }
        // The stop handler runs only for an item that was advised; stopping an unknown item
        // replies with status 0 without calling it.
        if (had && h.adviseStop && !RunOnOwner([&] { h.adviseStop(conv.topic, frame.name); }))
            return false;
        reply.type = DdeMsg::AdviseReply;
        reply.status = had ? 1 : 0;
        conv.Reply(reply);
        return true;
    }
    default:
        return false; // a client does not send replies or data notifications
    }
}

void DdeServer::Serve() {
    using Clock = std::chrono::steady_clock;
    // fds index 0 is the eventfd, index 1 the listener, and index i + 2 is conversation i of
    // convs.
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Conversation>> convs;
    uint8_t buffer[64 * 1024];
    // 0 while accepting; else the pause before the next try.
    int acceptPauseMs = 0;
    Clock::time_point acceptAgainAt;
    while (!stopping_) {
        {
            std::lock_guard<std::mutex> lock(convMutex_);
            // The list is copied each round, so Accept and PostAdvise may change conversations_
            // while this round polls and reads.
            convs = conversations_;
        }
        int timeoutMs = -1;
        // While paused, poll's time-out is the time left, so the loop wakes to try accepting
        // again.
        const bool accepting = acceptPauseMs == 0 || Clock::now() >= acceptAgainAt;
        if (!accepting) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(acceptAgainAt - Clock::now());
            // Rounded up and kept at least 1 so poll does not return before the deadline and spin:
            // 0.4 ms left waits 1 ms.
            timeoutMs = static_cast<int>(std::max<std::int64_t>(1, left.count()));
        }
        // A negative descriptor is left out of the poll: the backlog waits meanwhile.
        fds.assign({{wakeFd_, POLLIN, 0}, {accepting ? listenFd_ : -1, POLLIN, 0}});
        for (auto& conv : convs)
            fds.push_back({conv->fd, POLLIN, 0});
        // Any poll error other than EINTR ends the worker.
        if (poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (stopping_)
            break;
        if (fds[0].revents) {
            // Reading the eventfd resets it, so the next poll blocks again.
            uint64_t count;
            (void)!read(wakeFd_, &count, sizeof(count));
        }
        if (accepting && (fds[1].revents & POLLIN)) {
            if (Accept()) {
                acceptPauseMs = 0;
            } else {
                // Pauses double from 10 ms up to 1000 ms: 10, 20, 40, ..., 640, 1000; an Accept
                // without a resource error resets them to 0.
                acceptPauseMs = acceptPauseMs == 0 ? AcceptRetryFirstMs
                                                   : std::min(acceptPauseMs * 2, AcceptRetryLastMs);
                acceptAgainAt = Clock::now() + std::chrono::milliseconds(acceptPauseMs);
            }
        }
        std::vector<std::shared_ptr<Conversation>> dead;
        for (size_t i = 0; i < convs.size(); ++i) {
            if (!fds[i + 2].revents)
                continue;
            Conversation& conv = *convs[i];
            // A wakeup with nothing to read yields EAGAIN and keeps the conversation; 0 means the
            // client closed, and any other error drops it.
            ssize_t n = recv(conv.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            bool keep = n > 0;
            if (keep) {
                conv.reader.Feed(buffer, static_cast<size_t>(n));
                DdeFrame frame;
                for (;;) {
                    auto r = conv.reader.Next(frame);
                    if (r == DdeFrameReader::NeedMore)
                        break;
                    // A malformed stream, a refused frame or a stop request ends the conversation,
                    // and later frames from the same read are not handled.
                    if (r == DdeFrameReader::Bad || !HandleFrame(conv, frame) || stopping_) {
                        keep = false;
                        break;
                    }
                }
                // The answers of everything handled so far go out, also a refusal before the
                // conversation ends.
                if (!conv.Flush())
                    keep = false;
            }
            if (!keep)
                dead.push_back(convs[i]);
        }
        if (dead.empty())
            continue;
        // Their descriptors are free again for the clients waiting.
        acceptAgainAt = Clock::now();
        std::lock_guard<std::mutex> lock(convMutex_);
        for (auto& conv : dead) {
            // The find skips a conversation that is no longer in the list before it is closed.
            auto it = std::find(conversations_.begin(), conversations_.end(), conv);
            if (it == conversations_.end())
                continue;
            conversations_.erase(it);
            conv->Close();
        }
    }
}

} // namespace kalvoris::dde
