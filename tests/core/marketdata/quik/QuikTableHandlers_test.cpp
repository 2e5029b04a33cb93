#include "core/marketdata/quik/QuikTableHandlers.h"

#include "peers/quik/XlTableWriter.h"
#include "platform/thread/ManualClock.h"

#include "../DDEUpdateThreadFixture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kalvoris;

using kalvoris::quik::XlTableWriter;
using Row = std::vector<XlTableWriter::Value>;

namespace {

std::string S(const char* text) {
    return text;
}

// 15 December 2026 at the time given (HHMMSS), as a block's arrival time.
TDateTime At(int hhmmss, int day = 15) {
    return EncodeDate(2026, 12, day) +
           EncodeTime(hhmmss / 10000, hhmmss / 100 % 100, hhmmss % 100, 0);
}

// The five tables bound to a market-data thread that is not started: the test applies the
// blocks in its place.
class QuikTableHandlersTest : public MarketDataTest {
protected:
    // The settle of the legs' base after a fresh export runs on this clock.
    ManualClock clock{1000};
    ScopedClock scopedClock{clock};
    QuikTableHandlers handlers{structure, locks, series, settings, points};

    void SetUp() override {
        MarketDataTest::SetUp();
        settings.LastRow = -1;
        settings.ChartUpdateMode = 0;
        handlers.Bind(provider, *thread);
    }

    TradeInstrument* AddLeg(const std::string& code, int side, int lotSize = 1,
                            uint8_t terminal = TerminalQuik) {
        TradeInstrument* leg = MarketDataTest::AddLeg(code, side, 0, terminal);
        leg->LotSize = lotSize;
        return leg;
    }

    // A block of data rows as the terminal pokes it: from the header row (a whole export) or
    // at the given data row, arriving at time.
    void Poke(QuikTableIndex index, const std::vector<Row>& rows, int firstDataRow = -1,
              TDateTime time = 1.0) {
        TQuikTable& table = *provider.GetTable(index);
        int cols = table.Table.ColumnCount();
        std::vector<Row> block;
        if (firstDataRow < 0)
            block.push_back(Row(cols, S("h")));
        block.insert(block.end(), rows.begin(), rows.end());
        int top = firstDataRow < 0 ? 1 : firstDataRow + 2;
        std::string item = "R" + std::to_string(top) + "C1:R" +
                           std::to_string(top + static_cast<int>(block.size()) - 1) + "C" +
                           std::to_string(cols);
        TVariantTable cells;
        auto bytes = XlTableWriter::Encode(block);
        ASSERT_TRUE(XlTable::XLTDecodeV(bytes.data(), bytes.size(), cells));
        TCellRect rect;
        ASSERT_TRUE(XlTable::DecodeCellAddr(item, rect));
        ASSERT_TRUE(table.ApplyBlock(cells, time, rect, locks.DDETablesLock));
    }

    // The daily reset timer's request served by the test's own pass. RequestReset would also wake,
    // and so start, the thread, which would then race the test for the reset and the tables.
    void RequestResetAndRunPass() {
        thread->ResetRequested = true;
        thread->RunPass();
        ASSERT_FALSE(thread->Started());
    }

    // The legs' position and orders quiet long enough after a fresh export: the base is final.
    void Settle() { clock.Advance(BaseSettleMs); }

    double Point(int i, int which) const {
        return series.Groups.Items[which]->Series.Items[0]->Data[i];
    }
    bool Woken() {
        bool set = locks.ScriptEvent.IsSet();
        locks.ScriptEvent.Reset();
        return set;
    }
};

// Params: current quotes, spread prices, and points while Params is the history source.
class ParamsTable : public QuikTableHandlersTest {
protected:
    TradeInstrument* sber = nullptr; // long
    TradeInstrument* gazp = nullptr; // short

    void SetUp() override {
        QuikTableHandlersTest::SetUp();
        sber = AddLeg("SBER", 1);
        gazp = AddLeg("GAZP", -1);
    }

    // Both legs quoted at once, a whole export arriving at time.
    void Export(double sberBid, double gazpBid, int hhmmss, int day = 15) {
        Poke(qtParams,
             {{S("Sber"), S("SBER"), sberBid, sberBid + 1, 0.0, 1.0},
              {S("Gazprom"), S("GAZP"), gazpBid, gazpBid + 1, 0.0, 1.0}},
             -1, At(hhmmss, day));
    }
    // A changed SBER row alone.
    void Sber(double bid, double offer, double last, double step, int hhmmss) {
        Poke(qtParams, {{S("Sber"), S("SBER"), bid, offer, last, step}}, 0, At(hhmmss));
    }
};

TEST_F(ParamsTable, AQuoteSetsTheLegsTheSpreadAndAPoint) {
    Export(100, 300, 110000);
    EXPECT_EQ(sber->Bid, 100);
    EXPECT_EQ(sber->Offer, 101);
    EXPECT_EQ(sber->HistBid, 100);
    EXPECT_EQ(sber->QuoteTime, At(110000));
    // Short minus long: 300 - 101 and 301 - 100.
    EXPECT_EQ(structure.SpreadBid, 199);
    EXPECT_EQ(structure.SpreadOffer, 201);
    ASSERT_EQ(Points(), 1);
    EXPECT_EQ(Point(0, 0), 199);
    EXPECT_EQ(Point(0, 1), 201);
    EXPECT_EQ(series.Dates[0], 20261215);
    EXPECT_EQ(series.Times[0], 110000);
    EXPECT_EQ(thread->LastQuoteTime, 110000);
    EXPECT_FALSE(services.CallsStartingWith("UpdateTradePanel").empty());
    EXPECT_FALSE(services.CallsStartingWith("ShowLastQuoteTime 110000").empty());
    EXPECT_FALSE(services.CallsStartingWith("RefreshChart").empty());
}

TEST_F(ParamsTable, OnlyBidOfferOrStepPriceMakeANewQuote) {
    struct Case {
        const char* what;
        double bid, offer, last, step;
        bool quote;
    };
    const Case cases[] = {
        {"last alone", 99, 101, 150, 1, false},   {"bid", 100.5, 101, 151, 1, true},
        {"offer", 100.5, 101.5, 151, 1, true},    {"step price", 100.5, 101.5, 151, 2, true},
        {"nothing", 100.5, 101.5, 151, 2, false},
    };
    Export(100, 300, 110000);
    Sber(99, 101, 0, 1, 110001); // a point inside the session: InSession is settled
    Woken();
    int hhmmss = 110002;
    for (const auto& c : cases) {
        int before = Points();
        double lastBefore = sber->Last;
        services.ClearCalls();
        Sber(c.bid, c.offer, c.last, c.step, hhmmss++);
        EXPECT_EQ(Points(), before + (c.quote ? 1 : 0)) << c.what;
        EXPECT_EQ(Woken(), c.quote) << c.what;
        EXPECT_EQ(services.CallsStartingWith("UpdateTradePanel").empty(), !c.quote) << c.what;
        // The last price is stored only together with a changed quote.
        EXPECT_EQ(sber->Last, c.quote ? c.last : lastBefore) << c.what;
        EXPECT_EQ(sber->Bid, c.bid) << c.what;
        EXPECT_EQ(sber->QuikStepPrice, c.step) << c.what;
    }
}

TEST_F(ParamsTable, TheSessionDecidesPointsAndWakeUps) {
    struct Case {
        const char* what;
        int time;
        bool point;
    };
    const Case cases[] = {
        {"at the close", 235000, false},    {"at the open", 100000, true},
        {"before the open", 95959, false},  {"inside", 120000, true},
        {"after the close", 235959, false},
    };
    // The first quote of an empty series is a point even outside the session; it does not
    // decide InSession.
    Export(100, 300, 93000);
    EXPECT_EQ(Points(), 1);
    EXPECT_FALSE(points.InSession);
    EXPECT_FALSE(Woken());
    double bid = 100;
    for (const auto& c : cases) {
        int before = Points();
        bid += 0.5;
        Sber(bid, bid + 1, 0, 1, c.time);
        EXPECT_EQ(Points(), before + (c.point ? 1 : 0)) << c.what;
        EXPECT_EQ(points.InSession, c.point) << c.what;
        EXPECT_EQ(Woken(), c.point) << c.what;
        // The spread follows every quote, in the session or not.
        EXPECT_EQ(structure.SpreadOffer, 301 - bid) << c.what;
        // The last point moves to the day before, so every case is later than it.
        series.Dates[series.Dates.Count - 1] = 20261214;
    }
}

TEST_F(ParamsTable, AQuoteEarlierThanTheLastPointAddsNoPoint) {
    Export(100, 300, 120000);
    Sber(101, 102, 0, 1, 120001);
    ASSERT_EQ(Points(), 2);
    Woken();
    Sber(102, 103, 0, 1, 115959);
    EXPECT_EQ(Points(), 2);
    EXPECT_EQ(structure.SpreadBid, 300 - 103);
    // InSession stays from the last test, so the script still looks at the new spread.
    EXPECT_TRUE(Woken());
}

TEST_F(ParamsTable, ALegWithoutAQuoteLeavesNoSpread) {
    Poke(qtParams, {{S("Sber"), S("SBER"), 100.0, 101.0, 0.0, 1.0}}, -1, At(110000));
    EXPECT_EQ(structure.SpreadBid, MissingValue);
    EXPECT_EQ(structure.SpreadOffer, MissingValue);
    EXPECT_EQ(Points(), 0);
    points.InSession = true;
    Sber(100.5, 101, 0, 1, 110001);
    EXPECT_EQ(Points(), 0);
    EXPECT_FALSE(Woken());
    EXPECT_EQ(sber->Bid, 100.5);
}

TEST_F(ParamsTable, TheTesterKeepsTheScriptAsleep) {
    Export(100, 300, 110000);
    Sber(100.5, 101, 0, 1, 110001);
    Woken();
    locks.ScriptTestMode = 1;
    Sber(101, 102, 0, 1, 110002);
    EXPECT_EQ(Points(), 3);
    EXPECT_FALSE(Woken());
    locks.ScriptTestMode = 0;
}

TEST_F(ParamsTable, WithTheChangesHistoryOnlyCurrentQuotesChange) {
    structure.QuikHistorySource = 1;
    points.InSession = true; // as the Changes handler keeps it
    Export(100, 300, 110000);
    EXPECT_EQ(sber->Bid, 100);
    EXPECT_EQ(sber->HistBid, 0);
    EXPECT_EQ(structure.SpreadBid, 199);
    EXPECT_EQ(Points(), 0);
    EXPECT_TRUE(Woken());
    EXPECT_TRUE(services.CallsStartingWith("RefreshChart").empty());
}

TEST_F(ParamsTable, AFreshExportDropsTheQuotesFirst) {
    struct Case {
        uint8_t historySource;
        double histBidAfter;
    };
    for (const Case c : {Case{0, 0}, Case{1, 7}}) {
        structure.QuikHistorySource = c.historySource;
        Export(100, 300, 110000);
        sber->HistBid = 7;
        services.ClearCalls();
        // A whole export of one row: GAZP is no longer listed and keeps no quote.
        Poke(qtParams, {{S("Sber"), S("SBER"), 100.0, 101.0, 5.0, 1.0}}, -1, At(110001));
        EXPECT_EQ(gazp->Bid, 0);
        EXPECT_EQ(gazp->Offer, 0);
        EXPECT_EQ(gazp->QuikStepPrice, 0);
        EXPECT_EQ(sber->Bid, 100); // taken again: it differs from the dropped quote
        EXPECT_EQ(sber->Last, 5);
        EXPECT_EQ(structure.SpreadBid, MissingValue);
        EXPECT_EQ(structure.SpreadOffer, MissingValue);
        if (c.historySource == 0)
            EXPECT_EQ(sber->HistBid, 100);
        else
            EXPECT_EQ(sber->HistBid, c.histBidAfter);
        EXPECT_GE(services.CallsStartingWith("UpdateTradePanel").size(), 2u);
    }
}

// A fresh export of the QUIK tables drops the quotes they give, never those of the MetaTrader
// legs: in a project of both the MetaTrader leg keeps its prices (it can still trade), and in a
// project with no QUIK leg the spread stays as it was.
TEST_F(QuikTableHandlersTest, AResetDropsOnlyTheQuotesOfTheQuikLegs) {
    for (const bool withQuikLeg : {false, true}) {
        SCOPED_TRACE(withQuikLeg);
        structure.QuikHistorySource = 0;
        TradeInstrument* eur = AddLeg("EURUSD", 1, 1, TerminalMetaTrader);
        TradeInstrument* gbp = AddLeg("GBPUSD", -1, 1, TerminalMetaTrader);
        for (TradeInstrument* leg : {eur, gbp}) {
            leg->Bid = leg->HistBid = 1.25;
            leg->Offer = leg->HistOffer = 1.5;
        }
        TradeInstrument* sber = withQuikLeg ? AddLeg("SBER", 1) : nullptr;
        if (sber)
            sber->DateTimeSource = 0; // the Changes rows' own date and time
        Poke(qtParams, {{S("Sber"), S("SBER"), 100.0, 101.0, 0.0, 1.0}}, -1, At(110000));
        if (sber) {
            ASSERT_EQ(sber->Bid, 100);
        }
        double bid = 0, offer = 0;
        ASSERT_TRUE(structure.ComputeSpreadPrices(bid, offer));

        // QUIK exports its tables again: SBER is no longer listed.
        Poke(qtParams, {{S("Lukoil"), S("LKOH"), 5.0, 6.0, 0.0, 1.0}}, -1, At(110001));
        for (TradeInstrument* leg : {eur, gbp}) {
            EXPECT_EQ(leg->Bid, 1.25);
            EXPECT_EQ(leg->Offer, 1.5);
            EXPECT_EQ(leg->HistBid, 1.25);
            EXPECT_EQ(leg->HistOffer, 1.5);
        }
        if (sber) {
            EXPECT_EQ(sber->Bid, 0);
            EXPECT_EQ(structure.SpreadBid, MissingValue);
            EXPECT_EQ(structure.SpreadOffer, MissingValue);
        } else {
            EXPECT_EQ(structure.SpreadBid, bid);
            EXPECT_EQ(structure.SpreadOffer, offer);
        }

        // A new day of the Changes table starts the history quotes of the QUIK legs alone.
        structure.QuikHistorySource = 1;
        if (sber)
            sber->HistBid = 100;
        Poke(qtChanges, {{S("10:00:00"), S("SBER"), S("16.12.2026"), 110.0, 111.0, 1.0}});
        EXPECT_EQ(eur->HistBid, 1.25);
        EXPECT_EQ(gbp->HistOffer, 1.5);
        if (sber) {
            EXPECT_EQ(sber->HistBid, 110);
        }

        structure.ShortLegs.SetCount(0);
        structure.LongLegs.SetCount(0);
    }
}

TEST_F(ParamsTable, WaitingIgnoresBlocksUntilAFirstRowBlock) {
    Export(100, 300, 110000);
    handlers.SetQuikTablesCleared(0);
    handlers.SetQuikTablesWaiting(1);
    Sber(105, 106, 0, 1, 110001);
    EXPECT_EQ(sber->Bid, 100);
    EXPECT_EQ(Points(), 1);
    EXPECT_EQ(provider.GetTable(qtParams)->Table.GetDouble(2, 0, 0), 105); // merged
    Export(106, 300, 110002);
    EXPECT_EQ(sber->Bid, 106);
    EXPECT_EQ(Points(), 2);
    EXPECT_EQ(handlers.QuikTableWaiting[qtParams], 0);
}

TEST_F(ParamsTable, PausedTablesDropTheWork) {
    locks.DDETablesPaused = 1;
    Export(100, 300, 110000);
    EXPECT_EQ(sber->Bid, 0);
    EXPECT_EQ(handlers.QuikTableCleared[qtParams], 0);
    EXPECT_TRUE(services.Calls().empty());
    locks.DDETablesPaused = 0;
    Sber(100, 101, 0, 1, 110001); // the merged cells are read now
    EXPECT_EQ(gazp->Bid, 300);
    EXPECT_EQ(Points(), 1);
}

// Changes: the history quotes when it is the history source.
class ChangesTable : public QuikTableHandlersTest {
protected:
    TradeInstrument* sber = nullptr;
    TradeInstrument* gazp = nullptr;

    void SetUp() override {
        QuikTableHandlersTest::SetUp();
        structure.QuikHistorySource = 1;
        sber = AddLeg("SBER", 1);
        gazp = AddLeg("GAZP", -1);
        sber->DateTimeSource = gazp->DateTimeSource = 0; // the rows' own date and time
    }

    static Row R(const char* time, const char* code, double bid, const char* date = "15.12.2026") {
        return {S(time), S(code), S(date), bid, bid + 1, 1.0};
    }
    std::vector<double> Bids() const { return Values(*series.Groups.Items[0]->Series.Items[0]); }
    std::vector<double> Times() const {
        return std::vector<double>(series.Times.begin(), series.Times.end());
    }
};

TEST_F(ChangesTable, RowsBecomeHistoryPoints) {
    Poke(qtChanges, {R("09:00:00", "SBER", 100), R("09:00:01", "GAZP", 300), R("10:00:00", "", 1),
                     R("10:00:00", "LKOH", 1), R("10:00:01", "SBER", 101),
                     R("10:00:02", "SBER", 101), R("10:00:03", "GAZP", 301)});
    // The first row of a leg without a history quote gives no spread; the empty and unknown
    // codes are skipped; an unchanged quote adds nothing.
    EXPECT_EQ(Bids(), (std::vector<double>{300 - 101, 300 - 102, 301 - 102}));
    EXPECT_EQ(Times(), (std::vector<double>{90001, 100001, 100003}));
    EXPECT_EQ(settings.LastRow, 6);
    EXPECT_EQ(sber->HistBid, 101);
    EXPECT_EQ(sber->Bid, 0); // current quotes come from Params
    EXPECT_TRUE(points.InSession);
    EXPECT_FALSE(Woken());
    // Later rows are read from settings.LastRow on.
    Poke(qtChanges, {R("10:00:04", "SBER", 102)}, 7);
    EXPECT_EQ(Times().back(), 100004);
    EXPECT_EQ(settings.LastRow, 7);
}

TEST_F(ChangesTable, OutsideTheSessionRowsAreSkipped) {
    Poke(qtChanges,
         {R("09:00:00", "SBER", 100), R("09:00:01", "GAZP", 300), R("09:30:00", "SBER", 101),
          R("10:00:00", "SBER", 102), R("23:50:00", "SBER", 103)});
    EXPECT_EQ(Times(), (std::vector<double>{90001, 100000}));
    EXPECT_FALSE(points.InSession);
    EXPECT_EQ(settings.LastRow, 3);
    EXPECT_EQ(sber->HistBid, 102);
}

TEST_F(ChangesTable, AReExportOfTheSameDayAddsOnlyLaterRows) {
    Poke(qtChanges,
         {R("10:00:00", "SBER", 100), R("10:00:00", "GAZP", 300), R("10:00:01", "SBER", 101)});
    ASSERT_EQ(Times(), (std::vector<double>{100000, 100001}));
    ASSERT_EQ(settings.LastRow, 2);
    // The terminal exports the day again, with rows at the last point's time and after it.
    Poke(qtChanges,
         {R("10:00:00", "SBER", 100), R("10:00:00", "GAZP", 300), R("10:00:01", "SBER", 101),
          R("10:00:01", "GAZP", 302), R("10:00:02", "SBER", 103)});
    EXPECT_EQ(Times(), (std::vector<double>{100000, 100001, 100001, 100002}));
    EXPECT_EQ(Bids(), (std::vector<double>{300 - 101, 300 - 102, 302 - 102, 302 - 104}));
    EXPECT_EQ(settings.LastRow, 4);
    EXPECT_EQ(sber->HistBid, 103); // kept through the re-export
}

TEST_F(ChangesTable, ALaterDayStartsAfresh) {
    Poke(qtChanges, {R("18:00:00", "SBER", 100), R("18:00:00", "GAZP", 300),
                     R("18:00:01", "SBER", 101), R("18:00:02", "SBER", 102)});
    ASSERT_EQ(settings.LastRow, 3);
    Poke(qtChanges, {R("10:00:00", "SBER", 110, "16.12.2026")});
    // settings.LastRow starts again and the old day's quotes are gone: one leg alone gives no
    // spread.
    EXPECT_EQ(settings.LastRow, 0);
    EXPECT_EQ(gazp->HistBid, 0);
    EXPECT_EQ(sber->HistBid, 110);
    EXPECT_EQ(Points(), 3);
    Poke(qtChanges, {R("10:00:01", "GAZP", 310, "16.12.2026")}, 1);
    EXPECT_EQ(Points(), 4);
    EXPECT_EQ(series.Dates[3], 20261216);
    EXPECT_EQ(Bids().back(), 310 - 111);
}

// A new day's export that starts empty: its rows come one by one and are read from its first.
TEST_F(ChangesTable, ANewDayExportedEmptyIsReadFromItsFirstRow) {
    Poke(qtChanges,
         {R("18:00:00", "SBER", 100), R("18:00:00", "GAZP", 300), R("18:00:01", "SBER", 101)});
    ASSERT_EQ(settings.LastRow, 2);
    Poke(qtChanges, {});
    Poke(qtChanges, {R("10:00:00", "SBER", 110, "16.12.2026")}, 0);
    Poke(qtChanges, {R("10:00:01", "GAZP", 310, "16.12.2026")}, 1);
    EXPECT_EQ(settings.LastRow, 1);
    ASSERT_EQ(Points(), 3);
    EXPECT_EQ(series.Dates[2], 20261216);
    EXPECT_EQ(Bids().back(), 310 - 111);
}

TEST_F(ChangesTable, TheArrivalTimeAndTheZoneShiftCanGiveThePointTime) {
    sber->DateTimeSource = gazp->DateTimeSource = 1;
    gazp->TimeZoneShift = sber->TimeZoneShift = -2;
    Poke(qtChanges, {R("00:00:00", "SBER", 100), R("00:00:00", "GAZP", 300)}, -1, At(130000, 16));
    ASSERT_EQ(Points(), 1);
    EXPECT_EQ(series.Dates[0], 20261216);
    EXPECT_EQ(series.Times[0], 110000);
    EXPECT_EQ(thread->LastQuoteTime, 130000); // the arrival, not shifted
}

TEST_F(ChangesTable, ThePointWindowMovesOnceAfterTheRows) {
    settings.MaxPointsCount = 3;
    settings.DeletedPointsCount = 2;
    std::vector<Row> rows = {R("10:00:00", "GAZP", 300)};
    for (int i = 0; i < 5; ++i)
        rows.push_back(R(("10:00:0" + std::to_string(i + 1)).c_str(), "SBER", 100 + i));
    Poke(qtChanges, rows);
    ASSERT_EQ(Points(), 5);
    EXPECT_EQ(series.FirstChartIndex, 5 - 3 + 2);
}

TEST_F(ChangesTable, OnlyTheChangesHistoryIsRead) {
    structure.QuikHistorySource = 0;
    Poke(qtChanges, {R("10:00:00", "SBER", 100), R("10:00:00", "GAZP", 300)});
    EXPECT_EQ(Points(), 0);
    EXPECT_EQ(sber->HistBid, 0);
    EXPECT_EQ(settings.LastRow, -1);
    // Rows nothing reads are not kept.
    EXPECT_EQ(provider.GetTable(qtChanges)->Table.RowCount, 0);
}

// The table grows by a row a quote all day; it holds only the rows not yet taken (here the ones
// before the session, which a later row may still pass over), and the rows after them are read
// as before. While the table waits for a fresh export it holds nothing.
TEST_F(ChangesTable, RowsTakenAreLetGoAndLaterRowsStillRead) {
    TQuikTable& table = *provider.GetTable(qtChanges);
    settings.SessionOpenTime = 100000;
    std::vector<Row> day = {R("09:00:00", "SBER", 100), R("09:00:01", "GAZP", 300),
                            R("09:30:00", "SBER", 99)};
    Poke(qtChanges, day);
    ASSERT_EQ(Points(), 1); // the first point is taken without the session test
    EXPECT_EQ(settings.LastRow, 1);
    EXPECT_EQ(table.FirstRow, 2);
    EXPECT_EQ(table.Table.RowCount, 1); // row 2, before the session
    const std::vector<Row> open = {R("10:00:00", "SBER", 101), R("10:00:01", "GAZP", 301)};
    Poke(qtChanges, open, 3);
    day.insert(day.end(), open.begin(), open.end());
    EXPECT_EQ(Times(), (std::vector<double>{90001, 100000, 100001}));
    EXPECT_EQ(Bids(), (std::vector<double>{300 - 101, 300 - 102, 301 - 102}));
    EXPECT_EQ(settings.LastRow, 4);
    EXPECT_EQ(table.FirstRow, 5);
    EXPECT_EQ(table.Table.RowCount, 0);
    for (int i = 0; i < 50; ++i) {
        day.push_back(R("10:00:02", i % 2 ? "SBER" : "GAZP", 200 + i));
        Poke(qtChanges, {day.back()}, 5 + i);
    }
    EXPECT_EQ(settings.LastRow, 54);
    EXPECT_EQ(Points(), 53);
    EXPECT_EQ(table.Table.RowCount, 0);
    EXPECT_EQ(table.RowTimes.Count, 0);

    handlers.SetQuikTablesCleared(0);
    handlers.SetQuikTablesWaiting(1);
    day.push_back(R("10:00:04", "SBER", 500));
    Poke(qtChanges, {day.back()}, 55);
    EXPECT_EQ(table.Table.RowCount, 0);
    EXPECT_EQ(Points(), 53);
    // A re-export of the day reads from its first row again and takes the row it missed.
    Poke(qtChanges, day);
    EXPECT_EQ(Points(), 54);
    EXPECT_EQ(Times().back(), 100004);
    EXPECT_EQ(settings.LastRow, 55);
    EXPECT_EQ(table.Table.RowCount, 0);
}

TEST_F(ChangesTable, WaitingIgnoresBlocksUntilAFirstRowBlock) {
    Poke(qtChanges, {R("10:00:00", "SBER", 100), R("10:00:00", "GAZP", 300)});
    handlers.SetQuikTablesCleared(0);
    handlers.SetQuikTablesWaiting(1);
    Poke(qtChanges, {R("10:00:01", "SBER", 101)}, 2);
    EXPECT_EQ(Points(), 1);
    EXPECT_EQ(sber->HistBid, 100);
    Poke(qtChanges,
         {R("10:00:00", "SBER", 100), R("10:00:00", "GAZP", 300), R("10:00:01", "SBER", 101)});
    EXPECT_EQ(Points(), 2);
    EXPECT_EQ(sber->HistBid, 101);
}

// Spot, Futures, Orders: positions and the volumes of the legs' orders.
TEST_F(QuikTableHandlersTest, SpotPositionsAreInLotsAndFixTheBaseOnce) {
    TradeInstrument* sber = AddLeg("SBER", 1, 100);
    TradeInstrument* gazp = AddLeg("GAZP", -1, 10);
    sber->FilledVolume = 1;
    Poke(qtSpot, {{1.0, S("SBER"), 250.0}, {2.0, S("GAZP"), -250.0}});
    EXPECT_EQ(sber->Position, 2);
    EXPECT_EQ(gazp->Position, -25);
    EXPECT_EQ(sber->BasePosition, 1); // the snapshot: position less the fills
    EXPECT_EQ(gazp->BasePosition, -25);
    // A later row changes the position, not the base.
    Settle();
    Poke(qtSpot, {{1.0, S("SBER"), -250.0}}, 0);
    EXPECT_EQ(sber->Position, -2);
    EXPECT_EQ(sber->BasePosition, 1);
    EXPECT_FALSE(services.CallsStartingWith("UpdateTradePanel").empty());
}

TEST_F(QuikTableHandlersTest, FuturesPositionsAreTakenAsLots) {
    TradeInstrument* si = AddLeg("SiZ6", 1, 1000);
    Poke(qtFutures, {{1.0, S("SiZ6"), -3.0}, {2.0, S("RIZ6"), 5.0}});
    EXPECT_EQ(si->Position, -3);
    EXPECT_EQ(si->BasePosition, -3);
}

TEST_F(QuikTableHandlersTest, OrdersGiveFilledAndWorkingVolumes) {
    struct Case {
        const char* what;
        const char* side;
        double qty, balance;
        const char* status;
        double filled, active;
    };
    const Case cases[] = {
        {"working buy", "B", 10, 4, "ACTIVE", 6, 4},
        {"working sell", "S", 10, 4, "ACTIVE", -6, -4},
        {"filled buy", "B", 10, 0, "FILLED", 10, 0},
        {"cancelled after a part was filled", "B", 10, 7, "KILLED", 3, 0},
        {"cancelled untouched", "S", 10, 10, "KILLED", 0, 0},
    };
    TradeInstrument* sber = AddLeg("SBER", 1);
    TradeInstrument* mt = AddLeg("SBER", -1, 1, TerminalMetaTrader);
    for (const auto& c : cases) {
        Poke(qtOrders, {{1.0, 1001.0, S("SBER"), S(c.side), c.qty, c.balance, S(c.status)},
                        {2.0, 1002.0, S("GAZP"), S("B"), 5.0, 1.0, S("ACTIVE")}});
        EXPECT_EQ(sber->FilledVolume, c.filled) << c.what;
        EXPECT_EQ(sber->ActiveVolume, c.active) << c.what;
    }
    EXPECT_EQ(mt->FilledVolume, 0); // only QUIK legs are recounted
}

// An order placed before the daily reset, partly filled then: the reset folds its 4 lots into the
// base, so a row of it sent again afterwards counts only what it adds.
TEST_F(QuikTableHandlersTest, AnOrderOfBeforeTheResetCountsOnlyWhatItAddsAfterIt) {
    TradeInstrument* sber = AddLeg("SBER", 1);
    TradeInstrument* gazp = AddLeg("GAZP", -1);
    // The terminal's positions already hold the fills of the orders listed.
    Poke(qtSpot, {{1.0, S("SBER"), 9.0}, {2.0, S("GAZP"), -2.0}});
    Poke(qtOrders, {{1.0, 1001.0, S("SBER"), S("B"), 10.0, 6.0, S("ACTIVE")},
                    {2.0, 1002.0, S("GAZP"), S("S"), 3.0, 1.0, S("ACTIVE")}});
    ASSERT_EQ(sber->BasePosition, 5);
    ASSERT_EQ(sber->BasePosition + sber->FilledVolume, 9);
    ASSERT_EQ(gazp->BasePosition + gazp->FilledVolume, -2);
    Settle();

    RequestResetAndRunPass();
    ASSERT_EQ(sber->BasePosition, 9);
    ASSERT_EQ(provider.GetTable(qtOrders)->Table.RowCount, 0);

    struct Case {
        const char* what;
        Row row;
        double filled, active;
    };
    const Case cases[] = {
        {"sent again unchanged", {1.0, 1001.0, S("SBER"), S("B"), 10.0, 6.0, S("ACTIVE")}, 0, 6},
        {"cancelled after the reset",
         {1.0, 1001.0, S("SBER"), S("B"), 10.0, 6.0, S("KILLED")},
         0,
         0},
        {"two more lots filled", {1.0, 1001.0, S("SBER"), S("B"), 10.0, 4.0, S("ACTIVE")}, 2, 4},
        {"a new order", {1.0, 1003.0, S("SBER"), S("B"), 10.0, 6.0, S("ACTIVE")}, 4, 6},
    };
    for (const auto& c : cases) {
        Poke(qtOrders, {c.row}, 0);
        EXPECT_EQ(sber->FilledVolume, c.filled) << c.what;
        EXPECT_EQ(sber->ActiveVolume, c.active) << c.what;
    }
    // The other side too: a sell of before the reset, filled to the end afterwards.
    Poke(qtOrders, {{2.0, 1002.0, S("GAZP"), S("S"), 3.0, 0.0, S("FILLED")}}, 1);
    EXPECT_EQ(gazp->BasePosition + gazp->FilledVolume, -3);
    // A fresh export of the table after the reset fixes the base from the same count.
    Poke(qtOrders, {{1.0, 1001.0, S("SBER"), S("B"), 10.0, 6.0, S("KILLED")}});
    EXPECT_EQ(sber->BasePosition + sber->FilledVolume, 9);
}

// What a reset folded serves the day after it: the next reset replaces it with that day's orders,
// and an edit of the legs, which puts copies in their place, keeps it.
TEST_F(QuikTableHandlersTest, FoldedFillsLastADayAndGoWithTheLeg) {
    AddLeg("SBER", 1);
    auto sber = [&] { return structure.Instruments[0]; };
    auto reset = [&] { RequestResetAndRunPass(); };
    using Record = std::map<double, double>;
    Poke(qtSpot, {{1.0, S("SBER"), 9.0}});
    Poke(qtOrders, {{1.0, 1001.0, S("SBER"), S("B"), 10.0, 6.0, S("ACTIVE")}});
    reset();
    ASSERT_NE(sber()->FoldedFills.load(), nullptr);
    EXPECT_EQ(*sber()->FoldedFills.load(), (Record{{1001, 4}}));

    std::unique_ptr<TradingStructure> edited = structure.Clone();
    structure.Assign(*edited);
    Poke(qtOrders, {{1.0, 1001.0, S("SBER"), S("B"), 10.0, 6.0, S("ACTIVE")}}, 0);
    EXPECT_EQ(sber()->FilledVolume, 0); // counted once, also after the edit
    EXPECT_EQ(sber()->ActiveVolume, 6);
    Poke(qtOrders, {{2.0, 1002.0, S("SBER"), S("S"), 5.0, 2.0, S("ACTIVE")}}, 1);
    EXPECT_EQ(sber()->FilledVolume, -3);

    // The second day's reset remembers the second day's orders, and only them.
    reset();
    ASSERT_NE(sber()->FoldedFills.load(), nullptr);
    EXPECT_EQ(*sber()->FoldedFills.load(), (Record{{1001, 4}, {1002, -3}}));
    Poke(qtOrders, {{2.0, 1002.0, S("SBER"), S("S"), 5.0, 0.0, S("FILLED")}}, 0);
    EXPECT_EQ(sber()->FilledVolume, -2);
    reset();
    EXPECT_EQ(*sber()->FoldedFills.load(), (Record{{1002, -5}}));
    // A day without orders leaves nothing to remember.
    reset();
    EXPECT_EQ(sber()->FoldedFills.load(), nullptr);
}

// A row whose order number is not a number is no order: it counts nothing, and the daily reset
// remembers no fill under it, which the number of the next day's orders would find.
TEST_F(QuikTableHandlersTest, ARowWithoutAnOrderNumberIsFoldedIntoNothing) {
    TradeInstrument* sber = AddLeg("SBER", 1);
    Poke(qtSpot, {{1.0, S("SBER"), 9.0}});
    Poke(qtOrders, {{1.0, std::nan(""), S("SBER"), S("S"), 1.0, 0.0, S("FILLED")}});
    EXPECT_EQ(sber->UnreadableOrderRows, 1);
    RequestResetAndRunPass();
    EXPECT_EQ(sber->FoldedFills.load(), nullptr);
    Poke(qtOrders, {{1.0, 1003.0, S("SBER"), S("B"), 2.0, 0.0, S("FILLED")}}, 0);
    EXPECT_EQ(sber->FilledVolume, 2);
    EXPECT_EQ(sber->UnreadableOrderRows, 0);
}

// The terminal's position is taken while a row of the leg's orders cannot be read (its status is
// missing): the base waits until the row reads, so its fill is not counted a second time.
TEST_F(QuikTableHandlersTest, TheBaseWaitsUntilTheLegsOrdersRead) {
    TradeInstrument* sber = AddLeg("SBER", 1);
    Poke(qtFutures, {{1.0, S("SBER"), 5.0}});
    Poke(qtOrders, {{1.0, 1001.0, S("SBER"), S("B"), 2.0, 0.0, S("")}});
    EXPECT_TRUE(sber->BaseAwaitsOrders.load());
    Poke(qtOrders, {{1.0, 1001.0, S("SBER"), S("B"), 2.0, 0.0, S("FILLED")}}, 0);
    EXPECT_FALSE(sber->BaseAwaitsOrders.load());
    EXPECT_EQ(sber->BasePosition, 3);
    EXPECT_EQ(sber->PositionLots(), 5) << "the order's fill was counted twice";
}

// The terminal exports its positions and its Orders table one after the other: an order that
// fills in between is in one of them and not in the other. Until the leg's position and orders
// have been quiet for the settle time, each update fixes the base again; then it is final, and a
// fill is followed from the Orders table alone.
TEST_F(QuikTableHandlersTest, AFillBetweenTheExportsIsCountedOnce) {
    enum What { SpotExport, SpotRow, OrdersExport, OrdersRow, Wait };
    struct Step {
        What what;
        double value; // the position; the unfilled part of a buy of 2; or milliseconds
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        double lots; // held once the base is final
    };
    const double almost = BaseSettleMs - 1;
    const Case cases[] = {
        {"positions before the fill, its row after",
         {{SpotExport, 5}, {OrdersExport, 0}, {SpotRow, 7}},
         7},
        {"its row before the fill, positions after",
         {{OrdersExport, 2}, {SpotExport, 7}, {OrdersRow, 0}},
         7},
        {"a fill inside the window, then quiet",
         {{SpotExport, 5},
          {OrdersExport, 2},
          {Wait, almost},
          {OrdersRow, 0},
          {Wait, almost},
          {SpotRow, 7}},
         7},
        // A resting order holds nothing: the base settles with it still working.
        {"a resting order", {{SpotExport, 5}, {OrdersExport, 2}}, 7},
    };
    int legs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A leg of its own for each case: the tables' other rows are other securities.
        const std::string code = "SEC" + std::to_string(++legs);
        TradeInstrument* leg = AddLeg(code, 1);
        auto order = [&](double number, int qty, double balance) {
            return Row{1.0,
                       number,
                       code,
                       S("B"),
                       static_cast<double>(qty),
                       balance,
                       S(balance > 0 ? "ACTIVE" : "FILLED")};
        };
        for (const Step& step : c.steps) {
            switch (step.what) {
            case SpotExport:
            case SpotRow:
                Poke(qtSpot, {{1.0, code, step.value}}, step.what == SpotExport ? -1 : 0);
                break;
            case OrdersExport:
            case OrdersRow:
                Poke(qtOrders, {order(1001, 2, step.value)}, step.what == OrdersExport ? -1 : 0);
                break;
            case Wait:
                clock.Advance(static_cast<uint64_t>(step.value));
                break;
            }
        }
        EXPECT_TRUE(leg->BaseSettling(clock.NowMs()));
        Settle();
        EXPECT_FALSE(leg->BaseSettling(clock.NowMs()));
        EXPECT_EQ(leg->PositionLots(), c.lots);
        // Settled: a new order's fill counts from its row alone, before and after the position
        // follows it.
        const int base = leg->BasePosition;
        const double position = leg->Position;
        Poke(qtOrders, {order(1002, 1, 0)}, 1);
        EXPECT_EQ(leg->PositionLots(), c.lots + 1);
        Poke(qtSpot, {{1.0, code, position + 1}}, 0);
        EXPECT_EQ(leg->PositionLots(), c.lots + 1);
        EXPECT_EQ(leg->BasePosition, base) << "the base moved after it settled";
        EXPECT_FALSE(leg->BaseSettling(clock.NowMs()));
    }
}

TEST_F(QuikTableHandlersTest, WaitingTablesIgnoreUpdatesUntilExportedAgain) {
    TradeInstrument* sber = AddLeg("SBER", 1);
    Poke(qtSpot, {{1.0, S("SBER"), 5.0}});
    handlers.SetQuikTablesCleared(0);
    handlers.SetQuikTablesWaiting(1);
    Poke(qtSpot, {{1.0, S("SBER"), 7.0}}, 0); // merged, not handled
    EXPECT_EQ(sber->Position, 5);
    EXPECT_EQ(provider.GetTable(qtSpot)->Table.GetInt(2, 0, 0), 7);
    sber->FilledVolume = 2;
    Poke(qtSpot, {{1.0, S("SBER"), 9.0}}); // a fresh export: a snapshot
    EXPECT_EQ(sber->Position, 9);
    EXPECT_EQ(sber->BasePosition, 7);
    EXPECT_EQ(handlers.QuikTableWaiting[qtSpot], 0);
    EXPECT_EQ(handlers.QuikTableWaiting[qtOrders], 1);
}

TEST_F(QuikTableHandlersTest, PausedTablesDropTheWork) {
    TradeInstrument* sber = AddLeg("SBER", 1);
    locks.DDETablesPaused = 1;
    Poke(qtSpot, {{1.0, S("SBER"), 5.0}});
    EXPECT_EQ(sber->Position, 0);
    EXPECT_EQ(handlers.QuikTableCleared[qtSpot], 0);
    locks.DDETablesPaused = 0;
    Poke(qtSpot, {{1.0, S("SBER"), 6.0}}, 0); // the merged cells are read now
    EXPECT_EQ(sber->Position, 6);
}

} // namespace
