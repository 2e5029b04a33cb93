/*
 * Tests quote handling by calling DDEUpdateThread's Process methods and RunPass on the test thread
 * without starting it. With a null dispatcher, its window calls land at once in services. A quote
 * matched to a leg sets the leg's prices and the spread. It adds a point only when the spread is
 * valid, the quote is newer than the last point and it falls within the session. Only such a point
 * wakes the script through ScriptEvent. LastQuoteTime holds the arrival time as hhmmss, for
 * example 12:30:45 → 123045.
 */
#include "core/marketdata/DDEUpdateThread.h"

#include "DDEUpdateThreadFixture.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// ---- Quotes of the exchange libraries and the DDE clients

class QuoteProcessing : public MarketDataTest {
protected:
    // A short leg with account 7, which quotes with symbol SBER and key 7 match.
    TradeInstrument* sber = nullptr;

    void SetUp() override {
        MarketDataTest::SetUp();
        sber = AddLeg("SBER", -1, 7);
    }

    // An Ostrix quote arriving at h:m:s.
    void MTQuote(const char* symbol, int key, double offer, double bid, int h = 12, int m = 0,
                 int s = 0) {
        // The record's own time (09:30:15) travels in the payload, and the arrival time h:m:s is
        // the item's stamp.
        auto item = Item(ikMTQuote, QuoteEntryCopy::From(Entry(symbol, key, offer, bid)), h, m, s);
        thread->ProcessMTQuote(*item->DataAs<QuoteEntryCopy>(), *item);
    }

    bool PanelRefreshed() const { return !services.CallsStartingWith("UpdateTradePanel").empty(); }
};

TEST_F(QuoteProcessing, QuoteOfNoLegChangesNothingButRefreshesThePanel) {
    struct Case {
        const char* symbol;
        int key;
    };
    // A wrong symbol, a wrong key (8 against account 7) and an empty symbol all miss the leg. The
    // panel is still refreshed, but no time is shown.
    for (const Case& c : {Case{"GAZP", 7}, Case{"SBER", 8}, Case{"", 7}}) {
        services.ClearCalls();
        MTQuote(c.symbol, c.key, 101, 100);
        EXPECT_EQ(sber->Bid, 0) << c.symbol << " " << c.key;
        EXPECT_EQ(Points(), 0);
        EXPECT_TRUE(PanelRefreshed());
        EXPECT_FALSE(locks.ScriptEvent.IsSet());
        EXPECT_EQ(thread->LastQuoteTime, 0);
    }
}

TEST_F(QuoteProcessing, QuoteMakesLegAndSpreadPricesAndAPoint) {
    points.InSession = true;
    // With a single short leg, the spread takes that leg's prices: bid 100 and offer 101.
    MTQuote("SBER", 7, 101, 100, 12, 30, 45);
    EXPECT_EQ(sber->Bid, 100);
    EXPECT_EQ(sber->Offer, 101);
    EXPECT_EQ(sber->HistBid, 100);
    EXPECT_EQ(sber->HistOffer, 101);
    EXPECT_DOUBLE_EQ(sber->QuoteTime, EncodeDate(2024, 12, 16) + EncodeTime(12, 30, 45, 0));
    EXPECT_EQ(structure.SpreadBid, 100);
    EXPECT_EQ(structure.SpreadOffer, 101);
    ASSERT_EQ(Points(), 1);
    EXPECT_EQ(LastBid(), 100);
    // 12:30:45 is encoded as 12*10000 + 30*100 + 45 = 123045, taken from the arrival and not from
    // the record.
    EXPECT_EQ(thread->LastQuoteTime, 123045);
    EXPECT_TRUE(locks.ScriptEvent.IsSet());
    EXPECT_TRUE(PanelRefreshed());
    EXPECT_EQ(services.CallsStartingWith("ShowLastQuoteTime"),
              std::vector<std::string>{"ShowLastQuoteTime 123045"});

    // A leg without a quote makes the spread invalid: no price, no point, no script.
    AddLeg("GAZP", 1, 7);
    // Cleared so that the check below sees only this second quote.
    locks.ScriptEvent.Reset();
    MTQuote("SBER", 7, 102, 101, 12, 31);
    EXPECT_EQ(sber->Bid, 101);
    EXPECT_EQ(structure.SpreadBid, MissingValue);
    EXPECT_EQ(Points(), 1);
    EXPECT_FALSE(locks.ScriptEvent.IsSet());
}

TEST_F(QuoteProcessing, EqualQuoteWakesNobody) {
    points.InSession = true;
    MTQuote("SBER", 7, 101, 100, 12);
    locks.ScriptEvent.Reset();
    services.ClearCalls();
    // The prices are unchanged and only the time moves from 12:00:00 to 12:01:00. No point is
    // added and no panel refresh is made, yet LastQuoteTime becomes 120100.
    MTQuote("SBER", 7, 101, 100, 12, 1);
    EXPECT_EQ(Points(), 1);
    EXPECT_FALSE(PanelRefreshed());
    EXPECT_FALSE(locks.ScriptEvent.IsSet());
    EXPECT_EQ(thread->LastQuoteTime, 120100); // the time is still shown
}

TEST_F(QuoteProcessing, FirstQuoteOfAnEmptySetSkipsTheSessionTest) {
    for (bool inSession : {false, true}) {
        // The series is emptied and the leg's prices zeroed, so the next quote is taken as the
        // first one.
        series.Clear(false);
        sber->Bid = sber->Offer = 0;
        locks.ScriptEvent.Reset();
        points.InSession = inSession;
        MTQuote("SBER", 7, 101, 100, 23, 55); // after the close
        EXPECT_EQ(Points(), 1);
        EXPECT_EQ(points.InSession, inSession);
        // The point is kept whatever the time, and InSession is left as it was. The script wakes
        // only when InSession was already true.
        EXPECT_EQ(locks.ScriptEvent.IsSet(), inSession);
    }
}

TEST_F(QuoteProcessing, SessionOpenCountsAndCloseDoesNot) {
    struct Case {
        int h, m, s;
        bool inside;
    };
    const Case cases[] = {
        {10, 0, 0, true}, {23, 50, 0, false}, {9, 59, 59, false}, {23, 49, 59, true}};
    for (const Case& c : cases) {
        series.Clear(false);
        sber->Bid = sber->Offer = 0;
        // Prices 201/200 differ from the next quote's 101/100, so the second quote is never an
        // equal one.
        MTQuote("SBER", 7, 201, 200, 0, 0, 1); // the first point, taken without the test
        locks.ScriptEvent.Reset();
        services.ClearCalls();
        // InSession starts opposite to the expected value, to show that the quote sets it again.
        points.InSession = !c.inside;
        MTQuote("SBER", 7, 101, 100, c.h, c.m, c.s);
        EXPECT_EQ(points.InSession, c.inside) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_EQ(Points(), c.inside ? 2 : 1);
        EXPECT_EQ(locks.ScriptEvent.IsSet(), c.inside);
        EXPECT_TRUE(PanelRefreshed()); // also outside
        EXPECT_EQ(sber->Bid, 100);     // the leg takes every quote: orders are priced from it
    }
}

// A terminal whose clock lags: its quote still moves the leg and the spread.
TEST_F(QuoteProcessing, EarlierQuoteIsNoPointAndWakesNoScript) {
    points.InSession = true;
    MTQuote("SBER", 7, 101, 100, 12);
    const double spreadBid = structure.SpreadBid;
    locks.ScriptEvent.Reset();
    services.ClearCalls();
    // The quote is stamped 11:59:57, which is before the point at 12:00:00, so it is not added as
    // a point.
    MTQuote("SBER", 7, 131, 130, 11, 59, 57);
    EXPECT_EQ(Points(), 1);
    EXPECT_EQ(sber->Bid, 130);
    EXPECT_NE(structure.SpreadBid.load(), spreadBid);
    EXPECT_TRUE(PanelRefreshed());
    EXPECT_FALSE(locks.ScriptEvent.IsSet());
}

TEST_F(QuoteProcessing, QuoteWhilePausedIsDropped) {
    // Any nonzero pause drops the quote whole: no price, no point and not even a window call.
    locks.DDETablesPaused = 1;
    MTQuote("SBER", 7, 101, 100);
    locks.DDETablesPaused = 0;
    EXPECT_EQ(sber->Bid, 0);
    EXPECT_EQ(Points(), 0);
    EXPECT_TRUE(services.Calls().empty());
    EXPECT_EQ(thread->LastQuoteTime, 0);
}

TEST_F(QuoteProcessing, TesterKeepsTheScriptAsleep) {
    points.InSession = true;
    // In test mode the point is still added, but ScriptEvent stays unset.
    locks.ScriptTestMode = 1;
    MTQuote("SBER", 7, 101, 100);
    locks.ScriptTestMode = 0;
    EXPECT_EQ(Points(), 1);
    EXPECT_FALSE(locks.ScriptEvent.IsSet());
}

TEST_F(QuoteProcessing, ChartRefreshOnlyWhenTheQueueIsDrained) {
    struct Case {
        int mode, queueLength;
        bool refresh;
    };
    // RefreshChart comes only with ChartUpdateMode 0 and a QueueLength of 0 or 1. Mode 1 gives no
    // refresh in any case.
    const Case cases[] = {{0, 1, true}, {0, 0, true}, {0, 2, false}, {1, 1, false}};
    double bid = 100;
    for (const Case& c : cases) {
        settings.ChartUpdateMode = c.mode;
        thread->QueueLength = c.queueLength;
        services.ClearCalls();
        // Every case raises the bid, so no quote is equal to the one before it.
        bid += 1;
        MTQuote("SBER", 7, bid + 1, bid);
        EXPECT_EQ(services.CallsStartingWith("RefreshChart").size(), c.refresh ? 1u : 0u)
            << c.mode << " " << c.queueLength;
    }
}

TEST_F(QuoteProcessing, PointTimeFollowsTheLegsTimeSource) {
    struct Case {
        const char* what;
        int kind;
        uint8_t source;
        int shift;
        int date;
        double time;
    };
    // The record says 16.12.2024 09:30:15; the item arrived at 12:00:00.250.
    const Case cases[] = {
        {"arrival", ikMTQuote, 1, 0, 20241216, 120000.25},
        {"terminal", ikSaxoQuote, 0, 0, 20241216, 93015},
        {"terminal shifted", ikMTQuote, 0, 3, 20241216, 123015},
        {"arrival shifted back a day", ikMTQuote, 1, -13, 20241215, 230000.25},
        {"DDE client: always arrival", ikQuoteSpeedQuote, 0, 0, 20241216, 120000.25},
        {"DDE client shifted", ikCQGQuote, 0, 2, 20241216, 140000.25},
    };
    for (const Case& c : cases) {
        series.Clear(false);
        sber->Bid = sber->Offer = 0;
        sber->DateTimeSource = c.source;
        sber->TimeZoneShift = c.shift;
        std::unique_ptr<TIncomingItem> item;
        // Exchange-library kinds carry a QuoteEntryCopy, while DDE-client kinds carry a DdeQuote
        // built for the leg.
        if (c.kind == ikMTQuote || c.kind == ikSaxoQuote) {
            item = Item(c.kind, QuoteEntryCopy::From(Entry("SBER", 7, 101, 100)), 12, 0, 0, 250);
            if (c.kind == ikMTQuote)
                thread->ProcessMTQuote(*item->DataAs<QuoteEntryCopy>(), *item);
            else
                thread->ProcessSaxoQuote(*item->DataAs<QuoteEntryCopy>(), *item);
        } else {
            item = Item(c.kind, DdeQuote::For(structure, sber, 101, 100), 12, 0, 0, 250);
            if (c.kind == ikQuoteSpeedQuote)
                thread->ProcessQuoteSpeedQuote(*item->DataAs<DdeQuote>(), *item);
            else
                thread->ProcessCQGQuote(*item->DataAs<DdeQuote>(), *item);
        }
        ASSERT_EQ(Points(), 1) << c.what;
        EXPECT_EQ(LastDate(), c.date) << c.what;
        EXPECT_NEAR(LastTime(), c.time, 1e-6) << c.what;
        // LastQuoteTime drops both the milliseconds and the shift.
        EXPECT_EQ(thread->LastQuoteTime, 120000) << c.what; // the arrival, unshifted
    }
}

TEST_F(QuoteProcessing, UnknownKindCountsAsACQGQuoteOfNoLeg) {
    // Kind 4 is used by no source; its payload is not a DdeQuote and must not be read as one.
    HistoryTable().Queue.Push(Item(4, QuoteEntryCopy::From(Entry("SBER", 7, 101, 100))));
    HistoryTable().Queue.Push(Item(ikCQGQuote, DdeQuote::For(structure, sber, 101, 100)));
    EXPECT_TRUE(thread->RunPass());
    EXPECT_EQ(sber->Bid, 0);
    EXPECT_TRUE(PanelRefreshed());
    // The second pass takes the real CQG quote, which does reach the leg.
    EXPECT_TRUE(thread->RunPass());
    EXPECT_EQ(sber->Bid, 100);
}

TEST(QuoteEntryCopy, KeepsWhatTheThreadReads) {
    kalvoris::exchange::QuoteEntry e{};
    e.key = 42;
    std::memcpy(e.symbol, "ABCDEFGHIJKLMNOP", 16); // all 16 bytes, no NUL
    e.day = 1;
    e.month = 2;
    e.year = 2025;
    e.hour = 3;
    e.minute = 4;
    e.second = 5;
    e.price1 = 1.5;
    e.price2 = 1.25;
    QuoteEntryCopy live = QuoteEntryCopy::From(e);
    // All 16 bytes are kept even though the field has no NUL.
    EXPECT_EQ(live.Symbol, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(live.Key, 42);
    EXPECT_EQ(live.Year * 10000 + live.Month * 100 + live.Day, 20250201);
    EXPECT_EQ(live.Hour * 10000 + live.Minute * 100 + live.Second, 30405);
    EXPECT_EQ(live.Offer, 1.5);
    EXPECT_EQ(live.Bid, 1.25);
    // With status 1, QuoteEntryCopy gives zero for both prices whatever price1 and price2 hold.
    e.status = 1; // no data: no prices
    QuoteEntryCopy closed = QuoteEntryCopy::From(e);
    EXPECT_EQ(closed.Offer, 0.0);
    EXPECT_EQ(closed.Bid, 0.0);
}

// A QuoteSpeed quote waits in the queue while a reconfiguration replaces the legs: it reaches
// the new leg only when that leg has the same place and key, and never the freed one.
TEST_F(QuoteProcessing, QueuedDdeQuoteNeverReachesAReplacedLeg) {
    struct Case {
        const char* what;
        const char* newCode;
        uint8_t newTerminal;
        bool keepLeg;
        bool reaches;
    };
    const Case cases[] = {
        {"same leg, new object", "SBER", TerminalQuoteSpeed, true, true},
        {"another code", "GAZP", TerminalQuoteSpeed, true, false},
        {"another terminal", "SBER", TerminalCqg, true, false},
        {"leg removed", "", 0, false, false},
    };
    for (const Case& c : cases) {
        TradingStructure start;
        auto* leg = new TradeInstrument;
        leg->SecCode = "SBER";
        leg->Account = 7;
        leg->Terminal = TerminalQuoteSpeed;
        leg->SpredSide = -1;
        start.Instruments.Append(leg);
        start.ShortLegs.Push(leg);
        // Assign copies start into structure, and the quote below is made for structure's own leg
        // object.
        structure.Assign(start);
        series.Clear(false);
        HistoryTable().Queue.Push(
            Item(ikQuoteSpeedQuote, DdeQuote::For(structure, structure.ShortLegs[0], 101, 100)));

        TradingStructure next; // the settings dialog's result
        if (c.keepLeg) {
            auto* replaced = new TradeInstrument;
            replaced->SecCode = c.newCode;
            replaced->Account = 7;
            replaced->Terminal = c.newTerminal;
            replaced->SpredSide = -1;
            next.Instruments.Append(replaced);
            next.ShortLegs.Push(replaced);
        }
        // The replacement runs inside a pause, as a reconfiguration does. After EndPause the
        // thread is no longer paused, so RunPass handles the item instead of dropping it.
        kalvoris::BeginPause(locks.DDETablesLock, locks.DDETablesPaused);
        structure.Assign(next); // frees the leg the quote was made for
        kalvoris::EndPause(locks.DDETablesLock, locks.DDETablesPaused);

        // The item is consumed in every case. It reaches the new object only when both the code
        // and the terminal still match.
        EXPECT_TRUE(thread->RunPass()) << c.what;
        EXPECT_EQ(HistoryTable().Queue.Count(), 0) << c.what;
        // A removed leg leaves no ShortLegs[0] to look at, so only the point count is checked.
        if (c.keepLeg) {
            EXPECT_EQ(structure.ShortLegs[0]->Bid, c.reaches ? 100 : 0) << c.what;
        }
        EXPECT_EQ(Points(), c.reaches ? 1 : 0) << c.what;
    }
}

} // namespace
