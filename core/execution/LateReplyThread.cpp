#include "core/execution/LateReplyThread.h"

namespace kalvoris {

LateReplyThread::LateReplyThread(PositionDispatch& dispatch)
    : WorkerThread(dispatch.Ctx().Dispatcher), dispatch_(dispatch) {}

void LateReplyThread::Execute() {
    const auto getReply = dispatch_.Ctx().Entries.OstrixGetReply;
    for (PositionDispatch::LateReply& late : Replies) {
        if (getReply == nullptr || Terminated())
            break;
        late.Came = getReply(late.SystemID, late.CommandId, late.Account, &late.Reply) == 1;
    }
    // The dispatch must go on, or the trading panel stays busy.
    Synchronize([this] { dispatch_.LateRepliesRead(Replies, Target); });
}

} // namespace kalvoris
