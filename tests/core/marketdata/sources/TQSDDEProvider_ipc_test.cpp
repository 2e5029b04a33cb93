// The QuoteSpeed DDE client against a simulated QuoteSpeed server in this process: connect
// results, advise loops and the quotes its callback queues.
#include "core/marketdata/sources/DdeQuoteCallback.h"
#include "core/marketdata/sources/TQSDDEProvider.h"

#include "support/DdeClientTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// Builds the kit with service "SAT" and topic "Realtime", the names the simulated server answers
// to; the "connected" case below reaches it with exactly these two names.
class QuoteSpeedClient : public kalvoris::test::DdeClientTest {
protected:
    QuoteSpeedClient() : DdeClientTest("SAT", "Realtime", TerminalQuoteSpeed, ikQuoteSpeedQuote) {}

    void SetUp() override { feed.Start(); }

    DdeQuoteCallback Callback() {
        // Each disconnect the callback reports bumps the fixture's counter.
        return DdeQuoteCallback(context, provider, [this] { ++disconnects; });
    }

    TQSDDEProvider provider;
};

// Each case breaks one step of Connect, and the expected code is the one that step reports. For
// example, a client with no callback stops at initialisation and never gets as far as the service,
// topic or item names.
TEST_F(QuoteSpeedClient, ConnectGivesTheCodeOfTheFirstFailure) {
    // 300 characters: a name that gets no item handle, just as an empty or null name gets none.
    const std::string tooLong(300, 'x');
    struct Case {
        const char* name;
        std::string service;
        std::string topic;
        const char* bid;
        bool withCallback;
        int expected;
    };
    const Case cases[] = {
        {"connected", "SAT", "Realtime", "EUR.BID", true, DdeConnected},
        {"no callback", "SAT", "Realtime", "EUR.BID", false, DdeInitFailed},
        {"no service name", "", "Realtime", "EUR.BID", true, DdeNoServiceHandle},
        {"no topic name", "SAT", "", "EUR.BID", true, DdeNoTopicHandle},
        {"empty item name", "SAT", "Realtime", "", true, DdeItemHandleFailed},
        {"item name too long", "SAT", "Realtime", tooLong.c_str(), true, DdeItemHandleFailed},
        {"null item name", "SAT", "Realtime", nullptr, true, DdeItemHandleFailed},
        {"no server", "NOSUCH", "Realtime", "EUR.BID", true, DdeConversationFailed},
        {"topic refused", "SAT", "Other", "EUR.BID", true, DdeConversationFailed},
    };
    for (const auto& c : cases) {
        TQSDDEProvider client;
        client.Service = c.service;
        client.Topic = c.topic;
        client.AddItem(c.bid, "EUR.ASK", Leg("EUR"));
        // When withCallback is false the callback stays empty, and Connect then fails with
        // DdeInitFailed.
        DdeClientCallback callback;
        if (c.withCallback)
            callback = DdeQuoteCallback(context, client, {});
        EXPECT_EQ(client.Connect(callback, owner.Executor()), c.expected) << c.name;
        // Only the DdeInitFailed case leaves Instance at zero, so every later failure happens
        // after the DDE instance exists.
        EXPECT_EQ(client.Instance != 0, c.expected != DdeInitFailed) << c.name;
        // Disconnect is called whatever Connect returned, and the next two checks need it to end
        // the instance and every conversation each time.
        client.Disconnect();
        EXPECT_EQ(client.Instance, 0) << c.name;
        EXPECT_EQ(client.OpenConversations(), 0u) << c.name;
    }
}

// Seven legs with a bid and an ask item each give 14 items, and so the 14 advise loops checked
// below.
TEST_F(QuoteSpeedClient, AdviseOnOneItemQueuesEveryLegWhoseTextsParse) {
    struct Case {
        const char* code;
        const char* bid; // nullptr: the server has no data for it
        const char* ask;
        bool queued;
        double expectedBid;
        double expectedOffer;
    };
    const Case cases[] = {
        {"COMMA", "1,2345", "1,2350", true, 1.2345, 1.2350},
        {"POINT", "1.2345", "1.2351", true, 1.2345, 1.2351},
        {"EMPTYBID", "-", "2", false, 0, 0},
        {"EMPTYASK", "2", "-", false, 0, 0},
        {"NOASK", "3", nullptr, false, 0, 0},
        {"WORDS", "abc", "1", false, 0, 0},
        {"LATE", "7.5", "7.75", true, 7.5, 7.75},
    };
    // The legs expected in the queue, in case order. The quotes are later matched to them by
    // position.
    std::vector<TradeInstrument*> queuedLegs;
    for (const auto& c : cases) {
        const std::string bidItem = std::string(c.code) + ".BID";
        const std::string askItem = std::string(c.code) + ".ASK";
        // A null text leaves the item unset on the server, which is the "no data" case.
        if (c.bid != nullptr)
            feed.Set("Realtime", bidItem, c.bid);
        if (c.ask != nullptr)
            feed.Set("Realtime", askItem, c.ask);
        TradeInstrument* leg = Leg(c.code);
        provider.AddItem(bidItem.c_str(), askItem.c_str(), leg);
        if (c.queued)
            queuedLegs.push_back(leg);
    }
    ASSERT_EQ(provider.Connect(Callback(), owner.Executor()), DdeConnected);
    ASSERT_TRUE(provider.StartAdvise());
    EXPECT_EQ(feed.AdviseLoops(), 14);

    locks.DDEUpdateEvent.Reset();
    // The server serves one advise loop for COMMA.BID, yet the callback reads every leg.
    ASSERT_EQ(feed.Advise("Realtime", "COMMA.BID"), 1);
    // One callback queues the quotes of every leg at once.
    ASSERT_TRUE(owner.ServeUntil([&] { return history.Count() > 0; }, 20000));
    EXPECT_TRUE(locks.DDEUpdateEvent.IsSet());
    const auto quotes = Quotes();
    // "LATE" comes after four legs that fail to parse and is still queued, so one failing leg does
    // not stop the legs after it.
    ASSERT_EQ(quotes.size(), queuedLegs.size());
    size_t next = 0;
    for (const auto& c : cases) {
        if (!c.queued)
            continue;
        EXPECT_EQ(quotes[next].FindLeg(structure), queuedLegs[next]) << c.code;
        EXPECT_DOUBLE_EQ(quotes[next].Bid, c.expectedBid) << c.code;
        EXPECT_DOUBLE_EQ(quotes[next].Offer, c.expectedOffer) << c.code;
        ++next;
    }

    // StopAdvise ends every loop that StartAdvise began.
    EXPECT_TRUE(provider.StopAdvise());
    EXPECT_EQ(feed.AdviseLoops(), 0);
}

// The first leg has an empty bid name. Connect therefore reports DdeItemHandleFailed, but the
// conversation stays open for the other items.
TEST_F(QuoteSpeedClient, AdviseFailsForAnItemWithoutHandleButTheOthersRun) {
    provider.AddItem("", "BAD.ASK", Leg("BAD"));
    provider.AddItem("GOOD.BID", "GOOD.ASK", Leg("GOOD"));
    ASSERT_EQ(provider.Connect(Callback(), owner.Executor()), DdeItemHandleFailed);
    // StartAdvise reports false because one item failed, even though the remaining items still get
    // loops.
    EXPECT_FALSE(provider.StartAdvise());
    // Four items minus the one without a handle leave 3 loops: BAD.ASK, GOOD.BID and GOOD.ASK.
    EXPECT_EQ(feed.AdviseLoops(), 3);
    // Without a conversation nothing starts.
    provider.Disconnect();
    EXPECT_FALSE(provider.StartAdvise());
    // After Disconnect, StopAdvise also reports false.
    EXPECT_FALSE(provider.StopAdvise());
}

} // namespace
