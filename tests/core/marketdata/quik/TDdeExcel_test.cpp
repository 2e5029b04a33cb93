/*
 * Tests a DDE server object that takes pokes on named topics and turns each accepted poke into a
 * queued item. Pokes arrive either by a direct call or through a real client conversation in the
 * same process. The fixture's Bind installs an OnPoke handler that chooses accept, pass or reject
 * per topic and points at the fixture's queue, plus an OnData handler that records which topic
 * woke it. The tests then take the queued block back out and check its topic, item, bytes and time
 * stamp. Registering one service name twice must throw with the message shown to the user.
 */
#include "core/base/DateCodes.h"
#include "core/marketdata/quik/TDdeExcel.h"
#include "core/marketdata/quik/TDdeQueItem.h"
#include "peers/quik/XlTableWriter.h"
#include "platform/dde/DdeConversation.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kalvoris;

using kalvoris::quik::XlTableWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

class TDdeExcelTest : public ::testing::Test {
protected:
    kalvoris::test::IpcTestNamespace ns;
    TIncomingQueue params;
    std::vector<std::string> woken;

    // Binds the handlers as the main window does: known topics are queued, others refused; one
    // topic is passed so that the passing path can be seen.
    void Bind(TDdeExcel& dde) {
        // Topics are compared exactly, so a case difference such as "[Kalvoris]params" falls
        // through to the reject branch and its poke answers NotProcessed.
        dde.OnPoke = [this](const std::string& topic, TPokeAction& action, TIncomingQueue*& queue) {
            if (topic == "[Kalvoris]Params") {
                action = paAccept;
                queue = &params;
            } else if (topic == "[Kalvoris]Passed") {
                // The queue is set here too, yet the test shows a passed poke is only
                // acknowledged: nothing is queued and OnData is not called.
                action = paPass;
                queue = &params;
            } else {
                action = paReject;
            }
        };
        // Records every topic OnData is called with, so the tests can check it fires once per
        // queued poke and never for passed or refused ones.
        dde.OnData = [this](const std::string& topic) { woken.push_back(topic); };
    }
};

TEST_F(TDdeExcelTest, PokeIsQueuedForAKnownTopicOnly) {
    TDdeExcel dde("Kalvoris");
    Bytes data = {1, 2, 3};
    // No handler yet: acknowledged and dropped.
    EXPECT_EQ(dde.Poke("[Kalvoris]Params", "R1C1", data), kalvoris::dde::DdePokeResult::Ack);
    EXPECT_EQ(params.Count(), 0);
    EXPECT_TRUE(woken.empty());

    Bind(dde);
    EXPECT_EQ(dde.Poke("[Kalvoris]params", "R1C1", data),
              kalvoris::dde::DdePokeResult::NotProcessed);
    EXPECT_TRUE(woken.empty());
    // Passed: acknowledged, neither queued nor handed to the data handler.
    EXPECT_EQ(dde.Poke("[Kalvoris]Passed", "R1C1", data), kalvoris::dde::DdePokeResult::Ack);
    EXPECT_EQ(params.Count(), 0);
    EXPECT_TRUE(woken.empty());
    EXPECT_EQ(dde.Poke("[Kalvoris]Params", "R2C1:R2C6", data), kalvoris::dde::DdePokeResult::Ack);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(woken, std::vector<std::string>{"[Kalvoris]Params"});
    int count = 0;
    // With exactly one queued block, TakeFirst sets count to 1 and returns that block.
    auto item = params.TakeFirst(count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(item->Kind, ikQuikBlock);
    EXPECT_GT(item->Time, 0.0);
    // Converting the stamp to a date code and comparing it with a recent date shows that the
    // clock's current time was used, not a small offset like the 1.0 and 2.0 used elsewhere.
    EXPECT_GE(DateToCode(item->Time), 20000101); // stamped with the clock now
    auto* block = item->DataAs<TDdeQueItem>();
    EXPECT_EQ(block->Topic, "[Kalvoris]Params");
    EXPECT_EQ(block->Item, "R2C1:R2C6");
    EXPECT_EQ(block->Data, (Bytes{1, 2, 3}));
    EXPECT_EQ(block->Size(), 3u);
}

TEST_F(TDdeExcelTest, ClientPokeReachesTheQueue) {
    TDdeExcel dde("QuikExport");
    Bind(dde);
    auto conv = kalvoris::dde::DdeConversation::Connect("QuikExport", "[Kalvoris]Params", 2000);
    ASSERT_TRUE(conv);
    auto block = XlTableWriter(1, 2).String("SBER").Float(1).Bytes();
    EXPECT_EQ(conv->Poke("R2C1:R2C2", kalvoris::dde::DdeFormatXlTable, block, 2000),
              kalvoris::dde::DdePokeResult::Ack);
    auto other = kalvoris::dde::DdeConversation::Connect("QuikExport", "[Kalvoris]Nope", 2000);
    ASSERT_TRUE(other); // any topic connects; its pokes are refused
    EXPECT_EQ(other->Poke("R1C1", kalvoris::dde::DdeFormatXlTable, block, 2000),
              kalvoris::dde::DdePokeResult::NotProcessed);
    ASSERT_EQ(params.Count(), 1);
    int count;
    EXPECT_EQ(params.TakeFirst(count)->DataAs<TDdeQueItem>()->Data, block);
}

TEST_F(TDdeExcelTest, OnlyConnectAndPokeAreServed) {
    TDdeExcel dde("QuikExport");
    Bind(dde);
    auto conv = kalvoris::dde::DdeConversation::Connect("QuikExport", "[Kalvoris]Params", 2000);
    ASSERT_TRUE(conv);
    kalvoris::dde::DdeBytes out;
    // Only connect and poke are served, so starting an advise loop and a request both fail, and
    // the request leaves out empty.
    EXPECT_FALSE(conv->AdviseStart("R1C1", kalvoris::dde::DdeFormatXlTable, 2000));
    EXPECT_FALSE(conv->Request("R1C1", kalvoris::dde::DdeFormatXlTable, out, 2000));
    EXPECT_TRUE(out.empty());
    // The server still answers pokes on the same conversation afterwards.
    auto block = XlTableWriter(1, 1).Float(1).Bytes();
    EXPECT_EQ(conv->Poke("R2C1", kalvoris::dde::DdeFormatXlTable, block, 2000),
              kalvoris::dde::DdePokeResult::Ack);
    EXPECT_EQ(params.Count(), 1);
    EXPECT_EQ(woken, std::vector<std::string>{"[Kalvoris]Params"});
}

TEST_F(TDdeExcelTest, TakenServiceNameGivesTheUsersMessage) {
    TDdeExcel first("Kalvoris");
    try {
        // The constructor throws, so second is never built; first keeps holding the name until the
        // test ends.
        TDdeExcel second("Kalvoris");
        FAIL() << "the name was registered twice";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Не удалось зарегистрировать имя DDE-сервиса 'Kalvoris'");
    }
}

} // namespace
