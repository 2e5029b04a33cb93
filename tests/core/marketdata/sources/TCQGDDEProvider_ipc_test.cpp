// The CQG DDE client against a simulated CQG server in this process: a conversation per leg,
// connect results that never hide a failed conversation, and the quotes its callback queues.
#include "core/marketdata/sources/DdeQuoteCallback.h"
#include "core/marketdata/sources/TCQGDDEProvider.h"

#include "support/DdeClientTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

class CqgClient : public kalvoris::test::DdeClientTest {
protected:
    CqgClient() : DdeClientTest("CQGPC", "", TerminalCqg, ikCQGQuote) {}

    void SetUp() override {
        for (const char* topic : {"EP", "NQ", "ZB"})
            feed.AcceptTopic(topic);
        feed.Start();
    }

    void Add(const std::string& topic, const std::string& bid = "Bid",
             const std::string& ask = "Ask") {
        provider.AddItem(bid.c_str(), ask.c_str(), topic.c_str(), Leg(topic));
    }

    DdeQuoteCallback Callback() {
        return DdeQuoteCallback(context, provider, [this] { ++disconnects; });
    }

    TCQGDDEProvider provider;
};

TEST_F(CqgClient, ConnectKeepsTheMostSevereResultOfItsItems) {
    struct Item {
        std::string topic, bid;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        int expected;
    };
    // "XX" is no instrument of the server: its conversation fails.
    const Case cases[] = {
        {"all served", {{"EP", "Bid"}, {"NQ", "Bid"}}, DdeConnected},
        {"no items", {}, DdeConnected},
        {"failed conversation first", {{"XX", "Bid"}, {"EP", "Bid"}}, DdeConversationFailed},
        {"failed conversation last", {{"EP", "Bid"}, {"XX", "Bid"}}, DdeConversationFailed},
        {"missing item name", {{"EP", ""}, {"NQ", "Bid"}}, DdeItemHandleFailed},
        {"missing name, then failed conversation",
         {{"EP", ""}, {"XX", "Bid"}},
         DdeConversationFailed},
        {"failed conversation, then missing name",
         {{"XX", "Bid"}, {"EP", ""}},
         DdeConversationFailed},
        {"missing topic after missing name", {{"EP", ""}, {"", "Bid"}}, DdeNoTopicHandle},
        {"missing topic before missing name", {{"", "Bid"}, {"EP", ""}}, DdeNoTopicHandle},
    };
    for (const auto& c : cases) {
        TCQGDDEProvider client;
        for (const auto& item : c.items)
            client.AddItem(item.bid.c_str(), "Ask", item.topic.c_str(), Leg(item.topic));
        EXPECT_EQ(client.Connect(DdeQuoteCallback(context, client, {}), owner.Executor()),
                  c.expected)
            << c.name;
        client.Disconnect();
        EXPECT_EQ(client.Instance, 0) << c.name;
    }
}

TEST_F(CqgClient, AdviseOnATopicQueuesTheQuoteOfTheFirstLegOnIt) {
    feed.Set("EP", "Bid", "4510,25");
    feed.Set("EP", "Ask", "4510.5");
    feed.Set("NQ", "Bid", "15000");
    feed.Set("NQ", "Ask", "15001");
    Add("EP");
    Add("NQ");
    Add("EP"); // a second leg on the same code is never served
    ASSERT_EQ(provider.Connect(Callback(), owner.Executor()), DdeConnected);
    ASSERT_TRUE(provider.StartAdvise());
    EXPECT_EQ(feed.AdviseLoops(), 6);

    // Both EP conversations get the advise; each serves the first EP leg only.
    ASSERT_EQ(feed.Advise("EP", "Ask"), 2);
    ASSERT_TRUE(owner.ServeUntil([&] { return history.Count() == 2; }, 20000));
    auto quotes = Quotes();
    for (const auto& quote : quotes) {
        EXPECT_EQ(quote.FindLeg(structure), provider.Items[0]->Leg);
        EXPECT_DOUBLE_EQ(quote.Bid, 4510.25);
        EXPECT_DOUBLE_EQ(quote.Offer, 4510.5);
    }

    locks.DDEUpdateEvent.Reset();
    ASSERT_EQ(feed.Advise("NQ", "Bid"), 1);
    ASSERT_TRUE(owner.ServeUntil([&] { return history.Count() == 1; }, 20000));
    EXPECT_TRUE(locks.DDEUpdateEvent.IsSet());
    quotes = Quotes();
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_EQ(quotes[0].FindLeg(structure), provider.Items[1]->Leg);
    EXPECT_DOUBLE_EQ(quotes[0].Offer, 15001);

    // An empty or missing text gives no quote, and the callback still wakes the market data.
    feed.Set("NQ", "Bid", "-");
    feed.Clear("EP", "Ask");
    locks.DDEUpdateEvent.Reset();
    ASSERT_EQ(feed.Advise("NQ", "Bid"), 1);
    ASSERT_TRUE(owner.ServeUntil([&] { return locks.DDEUpdateEvent.IsSet(); }, 20000));
    locks.DDEUpdateEvent.Reset();
    ASSERT_EQ(feed.Advise("EP", "Bid"), 2);
    ASSERT_TRUE(owner.ServeUntil([&] { return locks.DDEUpdateEvent.IsSet(); }, 20000));
    owner.Serve(50);
    EXPECT_EQ(history.Count(), 0);
}

} // namespace
