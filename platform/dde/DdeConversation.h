#pragma once

#include "platform/dde/DdeTypes.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace kalvoris::dde {

struct DdeFrame;

// The client side of one DDE conversation on (service, topic). Transactions wait for the
// server's answer up to their time-out; data notifications of advise loops arrive on the
// owner's thread through the executor.
class DdeConversation {
public:
    using AdviseHandler =
        std::function<void(const std::string& item, uint32_t format, const DdeBytes& data)>;

    // Null when no server serves the name, it belongs to another user, it refuses the topic
    // or does not answer in time.
    static std::unique_ptr<DdeConversation> Connect(const std::string& service,
                                                    const std::string& topic, int timeoutMs,
                                                    DdeExecutor executor = {});
    ~DdeConversation();
    DdeConversation(const DdeConversation&) = delete;
    DdeConversation& operator=(const DdeConversation&) = delete;

    const std::string& Service() const { return service_; }
    const std::string& Topic() const { return topic_; }
    // False once the server has gone: also before the reader has seen the end, so a caller that
    // connects again afterwards never keeps a dead link.
    bool Connected() const;

    DdePokeResult Poke(const std::string& item, uint32_t format, const DdeBytes& data,
                       int timeoutMs);
    // Sends a poke without waiting for its answer, for a stream of blocks: the server answers
    // each one as ever, and AwaitPokes collects the answers. False when it could not be sent.
    bool PokeNoWait(const std::string& item, uint32_t format, const DdeBytes& data);
    // Waits until every poke sent by PokeNoWait has been answered, at most timeoutMs from its
    // last answer: Ack when all were acknowledged, else the first failure seen. The tally starts
    // afresh afterwards.
    DdePokeResult AwaitPokes(int timeoutMs);
    // False when the server refused or did not answer in time.
    bool Request(const std::string& item, uint32_t format, DdeBytes& out, int timeoutMs);
    bool AdviseStart(const std::string& item, uint32_t format, int timeoutMs);
    bool AdviseStop(const std::string& item, int timeoutMs);

    // From any thread: ends the link, so a transaction waiting for its answer returns at once
    // (false) and no later one is sent. The object stays valid until destroyed.
    void Cancel();

    // Set before the advise loop starts; called on the owner's thread.
    void SetAdviseHandler(AdviseHandler handler);
    // Called on the owner's thread once, when the server goes away.
    void SetDisconnectHandler(std::function<void()> handler);

    struct Shared;

private:
    DdeConversation(int fd, std::string service, std::string topic, DdeExecutor executor);
    void Read();
    // Sends a transaction and waits for its reply; false on time-out or a closed link.
    bool Transact(DdeFrame& frame, DdeFrame& reply, int timeoutMs);
    // The next sequence number, never 0; called under pendingMutex_.
    uint32_t TakeSeq();
    bool Send(const DdeFrame& frame);
    static DdeFrame PokeFrame(const std::string& item, uint32_t format, const DdeBytes& data);
    void Deliver(std::function<void()> fn);

    int fd_;
    std::string service_;
    std::string topic_;
    DdeExecutor executor_;
    std::shared_ptr<Shared> shared_;
    std::mutex writeMutex_;
    std::mutex pendingMutex_;
    std::condition_variable pendingCv_;
    std::map<uint32_t, std::unique_ptr<DdeFrame>> replies_;
    // Pokes sent without waiting: the sequence numbers still unanswered and the outcome so far.
    std::set<uint32_t> unanswered_;
    DdePokeResult streamResult_ = DdePokeResult::Ack;
    bool streamWaiting_ = false;
    uint32_t nextSeq_ = 1;
    std::atomic<bool> closed_{false};
    std::thread reader_;
};

} // namespace kalvoris::dde
