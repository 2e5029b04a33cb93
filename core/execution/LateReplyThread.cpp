/*
 * Runs on a worker thread. For each late reply it asks the Gorrick or Ostrix entry, and Came is
 * true only when the entry is bound and returns 1. It then hands the list and target back to the
 * dispatch on the main thread.
 */
#include "core/execution/LateReplyThread.h"

#include "core/structure/TerminalKinds.h"

namespace kalvoris {

LateReplyThread::LateReplyThread(PositionDispatch& dispatch)
    : WorkerThread(dispatch.Ctx().Dispatcher), dispatch_(dispatch) {}

void LateReplyThread::Execute() {
    const OrderEntryPoints& entries = dispatch_.Ctx().Entries;
    for (PositionDispatch::LateReply& late : Replies) {
        // Breaking out skips only the reads. Unread replies keep Came false, and LateRepliesRead
        // ignores them.
        if (Terminated())
            break;
        if (late.Terminal == TerminalQuik) {
            late.Came =
                entries.GorrickGetReply != nullptr &&
                entries.GorrickGetReply(late.QuikSystem, late.CommandId, &late.TransReply) == 1;
        } else {
            late.Came = entries.OstrixGetReply != nullptr &&
                        entries.OstrixGetReply(late.SystemID, late.CommandId, late.Account,
                                               &late.Reply) == 1;
        }
    }
    // The dispatch must go on, or the trading panel stays busy.
    Synchronize([this] { dispatch_.LateRepliesRead(Replies, Target); });
}

} // namespace kalvoris
