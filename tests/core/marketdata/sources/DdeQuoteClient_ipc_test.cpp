// What the CQG and QuoteSpeed DDE clients share, against each terminal's simulated server in this
// process: connect failures before any conversation, a reconnect that replaces the conversations
// and the server's end running the disconnect command once.
#include "core/marketdata/sources/DdeQuoteCallback.h"
#include "core/marketdata/sources/TCQGDDEProvider.h"
#include "core/marketdata/sources/TQSDDEProvider.h"

#include "support/DdeClientTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace kalvoris;

namespace {

// One parameter row per terminal: its simulated server's service, how topics are chosen, the
// terminal and item-kind codes passed to the test kit, and a factory for that terminal's client.
struct Terminal {
    const char* name;
    const char* service;
    const char* fixedTopic; // empty: each leg's code is its topic
    uint8_t terminal;
    int kind;
    size_t conversations; // opened for the legs EP and NQ
    std::function<std::unique_ptr<DdeQuoteClient>()> make;
};

// The CQG client opens one conversation per leg, because each leg's code is its topic, while
// QuoteSpeed shares one conversation on its fixed topic. Both end up with four advise loops: BID
// and ASK for each of the two legs.
const Terminal kTerminals[] = {
    {"Cqg", "CQGPC", "", TerminalCqg, ikCQGQuote, 2,
     [] { return std::make_unique<TCQGDDEProvider>(); }},
    {"QuoteSpeed", "SAT", "Realtime", TerminalQuoteSpeed, ikQuoteSpeedQuote, 1,
     [] { return std::make_unique<TQSDDEProvider>(); }},
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const Terminal& terminal, std::ostream* os) {
    *os << terminal.name;
}

class DdeQuoteClients : public kalvoris::test::DdeClientTest,
                        public ::testing::WithParamInterface<Terminal> {
protected:
    // GetParam is usable in the constructor, so the base kit and the client are built from the
    // same terminal row.
    DdeQuoteClients()
        : DdeClientTest(GetParam().service, GetParam().fixedTopic, GetParam().terminal,
                        GetParam().kind),
          client(GetParam().make()) {}

    // The server must accept the leg topics before Start, and the items are added only afterwards;
    // each leg adds a BID and an ASK item with the leg code as its topic.
    void SetUp() override {
        for (const char* code : {"EP", "NQ"})
            feed.AcceptTopic(code);
        feed.Start();
        // The loop variable is a std::string so that code + ".BID" concatenates; with const char*
        // the expression would not compile.
        for (const std::string code : {"EP", "NQ"})
            client->AddItem((code + ".BID").c_str(), (code + ".ASK").c_str(), code.c_str(),
                            Leg(code));
    }

    std::unique_ptr<DdeQuoteClient> client;
};

TEST_P(DdeQuoteClients, ConnectFailsBeforeAnyConversationWithoutCallbackOrService) {
    // A 300-character service name, expected to be refused with DdeNoServiceHandle like the empty
    // one.
    const std::string tooLong(300, 'x');
    struct Case {
        const char* name;
        std::string service;
        bool withCallback;
        bool withExecutor;
        int expected;
    };
    const Case cases[] = {
        {"no callback", GetParam().service, false, true, DdeInitFailed},
        {"no executor", GetParam().service, true, false, DdeInitFailed},
        {"no service name", "", true, true, DdeNoServiceHandle},
        {"service name too long", tooLong, true, true, DdeNoServiceHandle},
    };
    for (const auto& c : cases) {
        client->Service = c.service;
        DdeClientCallback callback;
        if (c.withCallback)
            callback = DdeQuoteCallback(context, *client, {});
        // Left default-constructed in the "no executor" case.
        kalvoris::dde::DdeExecutor executor;
        if (c.withExecutor)
            executor = owner.Executor();
        EXPECT_EQ(client->Connect(callback, executor), c.expected) << c.name;
        EXPECT_EQ(client->Instance != 0, c.expected != DdeInitFailed) << c.name;
        EXPECT_EQ(client->OpenConversations(), 0u) << c.name;
        EXPECT_FALSE(client->StartAdvise()) << c.name;
        EXPECT_EQ(feed.AdviseLoops(), 0) << c.name;
    }
}

TEST_P(DdeQuoteClients, ReconnectReplacesTheConversations) {
    ASSERT_EQ(client->Connect(DdeQuoteCallback(context, *client, {}), owner.Executor()),
              DdeConnected);
    ASSERT_TRUE(client->StartAdvise());
    EXPECT_EQ(client->OpenConversations(), GetParam().conversations);
    // Four loops, two legs times BID and ASK, whatever the number of conversations.
    EXPECT_EQ(feed.AdviseLoops(), 4);

    // The advise loops end with the conversations they ran on.
    ASSERT_EQ(client->Connect(DdeQuoteCallback(context, *client, {}), owner.Executor()),
              DdeConnected);
    EXPECT_EQ(client->OpenConversations(), GetParam().conversations);
    // The old loops end asynchronously when their conversations are replaced, so the owner serves
    // messages until the server counts none, giving up after 20000.
    ASSERT_TRUE(owner.ServeUntil([&] { return feed.AdviseLoops() == 0; }, 20000));
    ASSERT_TRUE(client->StartAdvise());
    EXPECT_EQ(feed.AdviseLoops(), 4);

    // With no conversations left, both starting and stopping advise report failure.
    client->Disconnect();
    EXPECT_EQ(client->OpenConversations(), 0u);
    EXPECT_FALSE(client->StartAdvise());
    EXPECT_FALSE(client->StopAdvise());
}

TEST_P(DdeQuoteClients, ServerEndingTheConversationsRunsTheDisconnectCommandOnce) {
    // The disconnect command as the main window runs it, from inside the callback; once the
    // client is disconnected it does nothing.
    bool connected = true;
    // The connected flag makes a repeated call do nothing, so if the server ends several
    // conversations the command still runs only once.
    auto disconnectCommand = [this, &connected] {
        if (!connected)
            return;
        connected = false;
        ++disconnects;
        client->StopAdvise();
        client->Disconnect();
        client->Items.SetCount(0);
    };
    ASSERT_EQ(
        client->Connect(DdeQuoteCallback(context, *client, disconnectCommand), owner.Executor()),
        DdeConnected);
    ASSERT_TRUE(client->StartAdvise());
    feed.Disconnect();
    ASSERT_TRUE(owner.ServeUntil([&] { return disconnects == 1; }, 20000));
    // Serves a little longer so that any late disconnect callbacks get to run before the count is
    // checked again.
    owner.Serve(50);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(client->Instance, 0);
    EXPECT_EQ(client->Items.Count, 0);
    EXPECT_EQ(client->OpenConversations(), 0u);
    // History stays empty, so no quote was recorded during the disconnect.
    EXPECT_EQ(history.Count(), 0);
}

// Uses each terminal's name as the suffix in the instantiated test names.
INSTANTIATE_TEST_SUITE_P(Terminals, DdeQuoteClients, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
