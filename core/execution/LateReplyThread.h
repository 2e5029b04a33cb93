#pragma once

#include "core/execution/PositionDispatch.h"
#include "platform/thread/WorkerThread.h"

#include <vector>

namespace kalvoris {

// Reads the late replies that blocks wait for (of MetaTrader commands and of QUIK transactions
// of unknown outcome), away from the main thread and with no lock held, then hands them to the
// dispatch on the main thread, which counts them and dispatches Target. Made suspended by the
// dispatch; it frees itself.
class LateReplyThread : public kalvoris::WorkerThread {
public:
    std::vector<PositionDispatch::LateReply> Replies;
    int Target = 0;

protected:
    friend class kalvoris::WorkerThread;
    explicit LateReplyThread(PositionDispatch& dispatch);

    void Execute() override;

private:
    PositionDispatch& dispatch_;
};

} // namespace kalvoris
