#pragma once

#include "core/marketdata/DdeQuote.h"
#include "core/marketdata/QuoteSourceContext.h"
#include "peers/ddequotes/DdeQuoteFeed.h"
#include "support/ChildProcess.h"
#include "support/OwnerLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvoris {

namespace test {

// What the quote DDE client tests share: a simulated quote server in this process, the owner's
// loop the callbacks run on, the history queue they fill and the legs of a structure.
class DdeClientTest : public ::testing::Test {
protected:
    DdeClientTest(const char* service, const char* fixedTopic, uint8_t terminal, int kind)
        : feed(service, fixedTopic), terminal_(terminal), kind_(kind) {}

    // A long leg of the client's terminal.
    TradeInstrument* Leg(const std::string& code) {
        auto* leg = new TradeInstrument();
        leg->SecCode = code;
        leg->Terminal = terminal_;
        structure.Instruments.Push(leg);
        structure.LongLegs.Push(leg);
        return leg;
    }

    // The quotes queued so far, in order.
    std::vector<DdeQuote> Quotes() {
        std::vector<DdeQuote> quotes;
        int count = 0;
        while (auto item = history.TakeFirst(count)) {
            EXPECT_EQ(item->Kind, kind_);
            quotes.push_back(*item->DataAs<DdeQuote>());
        }
        return quotes;
    }

    IpcTestNamespace ns;
    OwnerLoop owner;
    kalvoris::SharedLocks locks;
    TIncomingQueue history;
    TradingStructure structure;
    QuoteSourceContext context{&locks, [this] { return &history; }, &structure, nullptr};
    peers::DdeQuoteFeed feed;
    int disconnects = 0;

private:
    uint8_t terminal_;
    int kind_;
};

} // namespace test

} // namespace kalvoris
