// The main road of a quote: the simulated QUIK terminal runs as its own process and pokes its five
// tables into the engine's DDE server, whose market-data thread runs the table handlers on a
// two-leg spread (SiZ6 short, SBER long).
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"

#include "core/structure/SharedLocks.h"
#include "support/ChildProcess.h"
#include "support/QuikLeg.h"
#include "support/SeriesTestKit.h"
#include "support/SpawnedProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

using namespace kalvoris;

namespace {

class QuikMarketDataE2E : public ::testing::Test {
protected:
    kalvoris::test::IpcTestNamespace ns;
    TempFolder folder;
    kalvoris::PlainMainWindowServices services;
    kalvoris::Engine engine{services, {.ProgramFolder = KALVORIS_BIN_DIR}};
    TradingStructure& structure = engine.Structure();
    kalvoris::SharedLocks& locks = engine.Locks();
    TTimeSeriesSet& series = engine.Series();
    kalvoris::ProjectSettings& settings = engine.Settings();
    kalvoris::test::SpawnedProgram terminal;
    TradeInstrument* sber = kalvoris::test::AddQuikLeg(structure, "SBER", 1, 10);
    TradeInstrument* si = kalvoris::test::AddQuikLeg(structure, "SiZ6", -1);

    void TearDown() override {
        terminal.Stop();
        engine.ShutDown();
    }

    // Starts the engine, once the test has set what it reads (every quote its own point), and
    // the terminal.
    void Start(const std::string& scenario) {
        engine.Start();
        series.TimeFrame = 0;
        std::string error;
        ASSERT_TRUE(engine.StartQuik(error)) << error;
        ASSERT_TRUE(terminal.Start("quik-terminal", {"--scenario", folder.Write("s.txt", scenario),
                                                     "--service", settings.DdeServiceName}));
        ASSERT_EQ(terminal.ReadLine(), "ready");
    }

    // What the market-data thread has made of the blocks, read under its locks.
    struct State {
        std::vector<double> dates, times, bids, offers;
        int lastRow;
        double spreadBid, spreadOffer;
        double position[2], base[2], filled[2], active[2], histBid[2];
    };
    State Read() {
        State s;
        std::lock_guard<kalvoris::CriticalSection> tables(locks.DDETablesLock);
        std::lock_guard<kalvoris::CriticalSection> seriesLock(locks.SeriesLock);
        s.dates.assign(series.Dates.begin(), series.Dates.end());
        s.times.assign(series.Times.begin(), series.Times.end());
        s.bids = Values(*series.BidSerie());
        s.offers = Values(*series.OfferSerie());
        s.lastRow = settings.LastRow;
        s.spreadBid = structure.SpreadBid;
        s.spreadOffer = structure.SpreadOffer;
        TradeInstrument* legs[2] = {sber, si};
        for (int i = 0; i < 2; ++i) {
            legs[i]->Lock();
            s.position[i] = legs[i]->Position;
            s.base[i] = legs[i]->BasePosition;
            s.filled[i] = legs[i]->FilledVolume;
            s.active[i] = legs[i]->ActiveVolume;
            s.histBid[i] = legs[i]->HistBid;
            legs[i]->Unlock();
        }
        return s;
    }

    // Waits until the state satisfies done; the last state read.
    template <class Done> State WaitFor(Done done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            State s = Read();
            if (done(s) || std::chrono::steady_clock::now() > deadline)
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Lets the terminal go on past its next "wait" and waits for the line it prints then.
    void Resume(const std::string& line) {
        terminal.Signal(SIGUSR1);
        ASSERT_EQ(terminal.ReadLine(), line);
    }
};

TEST_F(QuikMarketDataE2E, ParamsQuotesPositionsAndOrdersReachTheSpread) {
    // Every arrival time lies in the session, whenever the test runs.
    settings.SessionOpenTime = 0;
    settings.SessionCloseTime = 240000;
    Start(R"(
param SBER Sber 250 250.5 250 1
param SiZ6 Si 300 301 300 1
spot SBER 500
futures SiZ6 -3
order 1 SBER B 10 4 ACTIVE
order 2 SiZ6 S 2 0 FILLED
export all
print exported
wait
quote SBER 250.1 250.6
order 1 SBER B 10 1 KILLED
spot SBER 530
print changed
)");
    ASSERT_EQ(terminal.ReadLine(), "exported");
    State s = WaitFor(
        [](const State& s) { return s.dates.size() == 1 && s.base[0] == 44 && s.base[1] == -1; });
    // Short minus long: 300 - 250.5 and 301 - 250.
    EXPECT_EQ(s.spreadBid, 49.5);
    EXPECT_EQ(s.spreadOffer, 51);
    EXPECT_EQ(s.bids, (std::vector<double>{49.5}));
    EXPECT_EQ(s.offers, (std::vector<double>{51}));
    // Positions in lots; the first Orders snapshot fixes the base as the position less the fills.
    EXPECT_EQ(s.position[0], 50);
    EXPECT_EQ(s.filled[0], 6);
    EXPECT_EQ(s.active[0], 4);
    EXPECT_EQ(s.base[0], 44);
    EXPECT_EQ(s.position[1], -3);
    EXPECT_EQ(s.filled[1], -2);
    EXPECT_EQ(s.active[1], 0);
    EXPECT_EQ(s.base[1], -1);
    // The first point of an empty series does not decide whether the session is on.
    EXPECT_FALSE(locks.ScriptEvent.IsSet());

    Resume("changed");
    s = WaitFor([](const State& s) {
        return s.dates.size() == 2 && s.filled[0] == 9 && s.position[0] == 53;
    });
    EXPECT_EQ(s.bids, (std::vector<double>{49.5, 300 - 250.6}));
    EXPECT_EQ(s.offers, (std::vector<double>{51, 301 - 250.1}));
    EXPECT_GE(s.times[1], s.times[0]);
    EXPECT_EQ(s.active[0], 0); // cancelled, its filled part kept
    EXPECT_EQ(s.base[0], 44);  // the position follows the fill: the base stays
    EXPECT_TRUE(locks.ScriptEvent.IsSet());
    EXPECT_FALSE(services.CallsStartingWith("UpdateTradePanel").empty());
    EXPECT_EQ(terminal.Wait(30000), 0);
}

TEST_F(QuikMarketDataE2E, ChangesHistoryAcrossAReExportAndANewDay) {
    settings.SessionOpenTime = 100000;
    settings.SessionCloseTime = 235000;
    structure.QuikHistorySource = 1;
    sber->DateTimeSource = si->DateTimeSource = 0; // the rows' own date and time
    Start(R"(
date 15.12.2026
time 09:59:00
param SBER Sber 250 250.5 250 1
param SiZ6 Si 300 301 300 1
quote SBER 250 250.5
quote SiZ6 300 301
time 10:00:00
quote SBER 250.1 250.6
export all
print exported
wait
time 10:00:05
quote SiZ6 300.5 301.5
export Changes
time 10:00:06
quote SBER 250.2 250.7
newday 16.12.2026
time 10:00:00
quote SBER 251 251.5
quote SiZ6 301 302
print changed
)");
    ASSERT_EQ(terminal.ReadLine(), "exported");
    State s = WaitFor([](const State& s) { return s.lastRow == 2 && s.dates.size() == 2; });
    // The first row pair is a point before the session (the series was empty); the next row is
    // inside it.
    EXPECT_EQ(s.dates, (std::vector<double>{20261215, 20261215}));
    EXPECT_EQ(s.times, (std::vector<double>{95900, 100000}));
    EXPECT_EQ(s.bids, (std::vector<double>{300 - 250.5, 300 - 250.6}));
    // The Params export woke the script: the Changes rows left the session on.
    WaitFor([this](const State&) { return locks.ScriptEvent.IsSet(); });
    EXPECT_TRUE(locks.ScriptEvent.IsSet());

    Resume("changed");
    s = WaitFor([](const State& s) {
        return s.dates.size() >= 5 && s.lastRow == 1 && s.histBid[1] == 301;
    });
    // The re-export of the same day added nothing; the new day started LastRow again.
    EXPECT_EQ(s.dates, (std::vector<double>{20261215, 20261215, 20261215, 20261215, 20261216}));
    EXPECT_EQ(s.times, (std::vector<double>{95900, 100000, 100005, 100006, 100000}));
    EXPECT_EQ(s.bids, (std::vector<double>{300 - 250.5, 300 - 250.6, 300.5 - 250.6, 300.5 - 250.7,
                                           301 - 251.5}));
    EXPECT_EQ(s.histBid[0], 251);
    EXPECT_EQ(terminal.Wait(30000), 0);
}

} // namespace
