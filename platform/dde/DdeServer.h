#pragma once

#include "platform/dde/DdeTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalvoris::dde {

// A DDE server: registers a service name in the user's runtime folder and serves conversations
// of clients of the same user. The handlers run on the owner's thread through the executor; a
// conversation waits for the handler's answer.
class DdeServer {
public:
    struct Handlers {
        // Empty: every topic is accepted.
        std::function<bool(const std::string& topic)> connect;
        // Empty: pokes are not processed. The handler may move the data out.
        std::function<DdePokeResult(const std::string& topic, const std::string& item,
                                    uint32_t format, DdeBytes& data)>
            poke;
        // Empty: requests are refused.
        std::function<bool(const std::string& topic, const std::string& item, uint32_t format,
                           DdeBytes& out)>
            request;
        // Empty: advise loops are accepted.
        std::function<bool(const std::string& topic, const std::string& item, uint32_t format)>
            adviseStart;
        std::function<void(const std::string& topic, const std::string& item)> adviseStop;
    };

    // Throws DdeError (Init when the runtime folder or the worker cannot be set up, Register
    // when the name is served already or cannot be bound).
    DdeServer(const std::string& service, Handlers handlers, DdeExecutor executor = {});
    ~DdeServer();
    DdeServer(const DdeServer&) = delete;
    DdeServer& operator=(const DdeServer&) = delete;

    const std::string& Service() const { return service_; }

    // Sends data to every conversation with an advise loop on (topic, item); gives their count.
    int PostAdvise(const std::string& topic, const std::string& item, uint32_t format,
                   const DdeBytes& data);

    // Hands a poke to the server in-process, on the caller's thread, as if a client sent it.
    DdePokeResult Poke(const std::string& topic, const std::string& item, uint32_t format,
                       DdeBytes data);

    size_t ConversationCount() const;
    // Advise loops running, once their start has been answered.
    size_t AdviseLoopCount() const;

    struct Conversation;
    struct State;

private:
    void Serve();
    // Takes every client waiting; false when the process has no descriptor left for one.
    bool Accept();
    bool HandleFrame(Conversation& conv, struct DdeFrame& frame);
    bool RunOnOwner(const std::function<void()>& fn);

    std::string service_;
    std::string path_;
    std::shared_ptr<State> state_;
    DdeExecutor executor_;
    int listenFd_ = -1;
    int lockFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex convMutex_;
    std::vector<std::shared_ptr<Conversation>> conversations_;
    std::thread worker_;
};

} // namespace kalvoris::dde
