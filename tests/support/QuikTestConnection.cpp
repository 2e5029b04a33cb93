/*
 * Links a test to a QUIK terminal through the Gorrick library and an Ambrel child program. Connect
 * keeps the library pointer, opens the relation and starts Ambrel. Disconnect deletes the relation
 * and reaps Ambrel, and WaitForBroadcast polls replies on the open relation, so it needs a Connect
 * first. A system_ of -1 means no relation is open, so Disconnect and the destructor skip
 * DeleteRelation then.
 */
#include "support/QuikTestConnection.h"

#include <chrono>
#include <thread>

namespace kalvoris::test {

QuikTestConnection::~QuikTestConnection() {
    if (system_ >= 0) {
        Disconnect(5000);
    }
}

bool QuikTestConnection::Connect(exchange::GorrickLibrary& gorrick, const std::string& quikFolder,
                                 std::int32_t window, std::string& error) {
    gorrick_ = &gorrick;
    // SetRelation fills terminal_, and Ambrel's argument is built from it next, so this call has
    // to come first.
    system_ = gorrick.SetRelation(quikFolder.c_str(), &terminal_);
    if (system_ < 0) {
        error = "SetRelation returned " + std::to_string(system_);
        return false;
    }
    if (!ambrel_.Start("ambrel", {std::to_string(terminal_) + "," + quikFolder})) {
        error = "cannot start ambrel";
        return false;
    }
    if (gorrick.SetHandle(system_, window) != 1) {
        error = "SetHandle failed";
        return false;
    }
    return true;
}

int QuikTestConnection::Disconnect(int timeoutMs) {
    if (system_ >= 0 && gorrick_ != nullptr) {
        gorrick_->DeleteRelation(system_, terminal_);
        system_ = -1;
    }
    // Wait gives -1 when Ambrel still runs after timeoutMs; it is then stopped, but -1 is still
    // returned.
    const int status = ambrel_.Wait(timeoutMs);
    if (status == -1 && ambrel_.Running()) {
        ambrel_.Stop();
    }
    return status;
}

bool QuikTestConnection::WaitForBroadcast(int status, int result, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        exchange::TransReplyEntry reply{};
        // After a taken reply the loop tries again at once without sleeping, so a backlog of other
        // broadcasts is drained quickly.
        if (gorrick_->GetReply(system_, 0, &reply) == 1) {
            if (reply.status == status && reply.result == result) {
                return true;
            }
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace kalvoris::test
