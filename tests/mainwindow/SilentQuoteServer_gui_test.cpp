// A CQG quote server that is slow to answer the client's requests never holds up the window: the
// requests wait on a thread of their own while the window goes on serving its events.
#include "MainFormFixture.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "platform/dde/DdeServer.h"

#include <QAction>

#include <condition_variable>
#include <mutex>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

// Answers "Ask" at once and holds every "Bid" request until the test lets it go.
class StallingQuoteServer {
public:
    StallingQuoteServer() : server_("CQGPC", Handlers()) {}
    ~StallingQuoteServer() { Release(); }

    int Advise() {
        return server_.PostAdvise("EP", "Bid", dde::DdeFormatText, dde::DdeBytes{'1', 0});
    }
    bool BidRequested() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bidRequests_ > 0;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    dde::DdeServer::Handlers Handlers() {
        dde::DdeServer::Handlers handlers;
        handlers.request = [this](const std::string&, const std::string& item, uint32_t,
                                  dde::DdeBytes& out) { return Answer(item, out); };
        return handlers;
    }
    bool Answer(const std::string& item, dde::DdeBytes& out) {
        std::string text = "4510.5";
        if (item == "Bid") {
            std::unique_lock<std::mutex> lock(mutex_);
            ++bidRequests_;
            changed_.wait(lock, [this] { return released_; });
            text = "4510.25";
        }
        out.assign(text.begin(), text.end());
        out.push_back(0);
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int bidRequests_ = 0;
    bool released_ = false;
    dde::DdeServer server_;
};

using SilentQuoteServer = MainFormFixture;

TEST_F(SilentQuoteServer, TheWindowAnswersWhileTheClientWaitsForTheServer) {
    StallingQuoteServer server;
    TMainForm& f = Create();
    auto* leg = new TradeInstrument;
    leg->Terminal = TerminalCqg;
    leg->SecCode = "EP";
    leg->BidDDEItem = "Bid";
    leg->AskDDEItem = "Ask";
    leg->SpredSide = 1;
    TradingStructure& s = f.engine().Structure();
    s.Instruments.Append(leg);
    s.LongLegs.Push(leg);

    f.ConnectAction(TerminalCqg)->trigger();
    ASSERT_TRUE(f.engine().Connections().Connected(TerminalCqg));
    ASSERT_EQ(server.Advise(), 1);
    // The window serves its events while the request is held; it lets the server answer only
    // from here, before the client gives up on it, so the quote arrives only when the request
    // waits elsewhere than on this thread.
    ASSERT_TRUE(ServeUntil([&] { return server.BidRequested(); }));
    server.Release();
    ASSERT_TRUE(ServeUntil([&] {
        leg->Lock();
        const bool quoted = leg->Bid == 4510.25 && leg->Offer == 4510.5;
        leg->Unlock();
        return quoted;
    }));

    f.DisconnectAction(TerminalCqg)->trigger();
    EXPECT_FALSE(f.engine().Connections().Connected(TerminalCqg));
    leg->Lock();
    EXPECT_EQ(leg->Bid, 0);
    leg->Unlock();
}

} // namespace
