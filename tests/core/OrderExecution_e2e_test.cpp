// Order execution end to end: the dispatch in this process (standing in for the main program),
// transactions through Gorrick, Ambrel, the transaction library and the simulated QUIK terminal,
// whose order list comes back into the Orders table; MetaTrader commands through Ostrix and the
// simulated MetaTrader side.
#include "core/DynTable.h"
#include "core/PlainMainWindowServices.h"
#include "core/PositionDispatch.h"
#include "core/SharedLocks.h"
#include "core/TradeInstrument.h"
#include "core/TradingStructure.h"
#include "peers/trans2quik/QuikOrdersTableFeed.h"
#include "platform/MainThreadDispatcher.h"
#include "platform/ManualClock.h"

#include "platform/WorkerThread.h"
#include "platform/ipc/MessageWindow.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/QuikTestConnection.h"
#include "support/SpawnedProgram.h"
#include <condition_variable>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace kalvoris;

namespace {

// One key used in four places: the argument to the simulated MetaTrader side, the Ostrix relation,
// the Account of terminal-1 legs, and the "7:" prefix in the send log lines.
constexpr int MetaTraderKey = 7;

// Real time run 500 times faster, so the 60 s time-outs pass in 120 ms while the other processes
// keep their real pace.
class FastClock : public Clock {
public:
    // Elapsed real microseconds are scaled by 500/1000. For example, 1 ms real (1000 µs) gives 500
    // ms, and 120 ms real gives 60000 ms.
    uint64_t NowMs() override {
        const auto real = std::chrono::steady_clock::now() - start_;
        return static_cast<uint64_t>(
                   std::chrono::duration_cast<std::chrono::microseconds>(real).count()) *
               Factor / 1000;
    }
    // Converts back to real microseconds. For example, 1000 ms gives 1000*1000/500 + 1 = 2001 µs;
    // the +1 keeps a zero-length sleep from returning without yielding.
    void SleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / Factor + 1));
    }
    // The condition variable only knows real time, so it is polled in 200 µs real steps while the
    // deadline is checked on the scaled clock. NoDeadline waits until ready() holds.
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   uint64_t deadlineMs, const std::function<bool()>& ready) override {
        while (!ready()) {
            if (deadlineMs != NoDeadline && NowMs() >= deadlineMs) {
                return false;
            }
            cv.wait_for(lock, std::chrono::microseconds(200));
        }
        return true;
    }

private:
    static constexpr uint64_t Factor = 500;
    // Set when the clock is constructed, so each FastClock starts near 0 ms regardless of when the
    // test began.
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class OrderExecution : public ::testing::Test {
protected:
    // Each test gets a folder named from the process id and test name. The folder is removed first
    // so files left by an earlier run cannot steer the simulated terminals.
    void SetUp() override {
        if (!test::SpawnedProgram::Built("ambrel")) {
            GTEST_SKIP() << "ambrel is built only with the GUI";
        }
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = std::filesystem::temp_directory_path() /
               ("orders-e2e-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(base);
        quikFolder = (base / "quik").string();
        mtFolder = (base / "mt").string();
        std::filesystem::create_directories(mtFolder);

        // The Orders table gets its columns before the feed is started at the end of SetUp and
        // writes into it.
        trans2quik::QuikOrdersTableFeed::MakeColumns(orders);
        structure.ClientCode = "CL1";
        structure.MicexAccount = "L01";
        structure.SystemID = 1;
        structure.MaxQuantity = 5;

        test::loadExchangeLibrary(gorrick);
        test::loadExchangeLibrary(ostrix);
        ASSERT_TRUE(mainWindow.create()) << mainWindow.error();

        // The terminal must print "ready" before Connect, so the connection never looks for a
        // terminal that is not listening yet.
        ASSERT_TRUE(terminal.Start("quik-transactions", {quikFolder}));
        ASSERT_EQ(terminal.ReadLine(), "ready");
        std::string error;
        ASSERT_TRUE(quik.Connect(gorrick, quikFolder, mainWindow.handle(), error)) << error;
        // Waits for the connection-status broadcast, so the dispatch below starts only on a
        // connected terminal.
        ASSERT_TRUE(quik.WaitForBroadcast(exchange::QUIK_REPLY_CONNECTION_STATUS, 10));

        ASSERT_TRUE(metaTrader.Start("metatrader-side", {std::to_string(MetaTraderKey), mtFolder}));
        ASSERT_EQ(metaTrader.ReadLine(), "ready");
        ASSERT_EQ(ostrix.SetRelation(structure.SystemID, MetaTraderKey, "EURUSD"), 1);

        // The context holds raw pointers to fixture members. These members are all declared before
        // dispatch, so they are destroyed after it. The Gorrick and Ostrix entry points are copied
        // from libraries loaded above.
        PositionDispatch::Context ctx;
        ctx.Structure = &structure;
        ctx.Services = &services;
        ctx.SignalLock = &locks.SignalLock;
        ctx.DDETablesLock = &locks.DDETablesLock;
        ctx.OrdersTable = &orders;
        ctx.Entries.GorrickSetCommand = gorrick.SetCommand;
        ctx.Entries.GorrickGetReply = gorrick.GetReply;
        ctx.Entries.OstrixSetCommand = ostrix.SetCommand;
        ctx.Entries.OstrixGetReply = ostrix.GetReply;
        ctx.Dispatcher = &dispatcher;
        dispatch = std::make_unique<PositionDispatch>(ctx);
        dispatch->QuikSystem = quik.System();
        dispatch->QuikTerminal = quik.Terminal();
        // The feed reads the terminal's order list from quikFolder into the Orders table, under
        // the same DDETablesLock the dispatch uses.
        feed = std::make_unique<trans2quik::QuikOrdersTableFeed>(quikFolder, orders,
                                                                 locks.DDETablesLock, structure);
        feed->Start();
    }

    // Worker threads are shut down before the feed is stopped and the terminal killed. Quik is
    // disconnected only after the terminal has gone, as the inline note explains.
    void TearDown() override {
        WorkerThread::ShutdownAll();
        if (feed) {
            feed->Stop();
        }
        terminal.Stop(); // frees an Ambrel that waits for an answer
        quik.Disconnect(5000);
        metaTrader.Stop();
        std::filesystem::remove_all(base);
    }

    // Every leg is on class TQBR. A terminal-1 leg gets MetaTraderKey as its Account and any other
    // leg gets 0. A negative side goes on ShortLegs and any other value goes on LongLegs.
    TradeInstrument* AddLeg(int terminalCode, const char* secCode, int side, double bid,
                            double offer) {
        auto* leg = new TradeInstrument();
        leg->Terminal = terminalCode;
        leg->ClassCode = "TQBR";
        leg->SecCode = secCode;
        leg->SpredSide = side;
        leg->Bid = bid;
        leg->Offer = offer;
        leg->Account = terminalCode == 1 ? MetaTraderKey : 0;
        structure.Instruments.Push(leg);
        if (side < 0) {
            structure.ShortLegs.Push(leg);
        } else {
            structure.LongLegs.Push(leg);
        }
        return leg;
    }

    // Each call rewrites the behaviour file whole, so a later call must repeat every setting it
    // still wants.
    void QuikBehaves(const std::string& text) {
        std::ofstream(quikFolder + "/transactions.ini") << text;
    }
    void MetaTraderBehaves(const std::string& text) {
        std::ofstream(mtFolder + "/metatrader.ini") << text;
    }

    // One dispatch, served to its end as the main thread would.
    void Run(int target) {
        services.ClearCalls();
        // SignalBusy is raised before the call, and the loop below treats its return to 0 as the
        // end of the dispatch.
        dispatch->SignalBusy = 1;
        dispatch->SetSpreadPosition(target);
        // The 60 s limit uses the real steady clock, so an installed FastClock does not shorten
        // it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (dispatch->SignalBusy != 0 && std::chrono::steady_clock::now() < deadline) {
            dispatcher.WaitAndServe(1);
        }
        ASSERT_EQ(dispatch->SignalBusy, 0) << "the dispatch did not end";
        // Workers are stopped and the dispatcher is drained, so log lines and counters posted from
        // other threads are in place before the test asserts.
        WorkerThread::ShutdownAll();
        dispatcher.ServePending();
    }

    static double Lots(const TradeInstrument* leg) { return leg->PositionLots(); }

    bool Logged(const std::string& line) const {
        const auto lines = services.LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int LoggedStartingWith(const std::string& prefix) const {
        // Log lines are counted from the services' call record, where each one appears as
        // "AddLogLine " followed by its text.
        return static_cast<int>(services.CallsStartingWith("AddLogLine " + prefix).size());
    }

    test::IpcTestNamespace ns{60000};
    std::filesystem::path base;
    std::string quikFolder;
    std::string mtFolder;
    exchange::GorrickLibrary gorrick;
    exchange::OstrixLibrary ostrix;
    ipc::MessageWindow mainWindow;
    test::SpawnedProgram terminal;
    test::SpawnedProgram metaTrader;
    test::QuikTestConnection quik;

    MainThreadDispatcher dispatcher;
    // Declared right after the dispatcher, so it is installed after the dispatcher exists and
    // removed before the dispatcher is destroyed.
    ScopedMainDispatcher scopedDispatcher{dispatcher};
    PlainMainWindowServices services{&dispatcher};
    SharedLocks locks;
    DynTable orders;
    TradingStructure structure;
    std::unique_ptr<PositionDispatch> dispatch;
    std::unique_ptr<trans2quik::QuikOrdersTableFeed> feed;
};

} // namespace

TEST_F(OrderExecution, QuikSpreadIsBoughtSoldClosedAndRebalanced) {
    TradeInstrument* sber = AddLeg(0, "SBER", -1, 250.0, 250.1);
    TradeInstrument* gazp = AddLeg(0, "GAZP", 1, 160.0, 160.1);

    // A target of 1 puts the short-side SBER leg at +1 lot and the long-side GAZP leg at -1 lot,
    // with one "order " log line per leg.
    Run(1);
    EXPECT_EQ(Lots(sber), 1);
    EXPECT_EQ(Lots(gazp), -1);
    EXPECT_EQ(LoggedStartingWith("order "), 2) << ::testing::PrintToString(services.LogLines());

    Run(-1); // each leg closes, then opens the other way
    EXPECT_EQ(Lots(sber), -1);
    EXPECT_EQ(Lots(gazp), 1);
    EXPECT_EQ(LoggedStartingWith("order "), 4);

    Run(0);
    EXPECT_EQ(Lots(sber), 0);
    EXPECT_EQ(Lots(gazp), 0);

    // Two lots of SBER appear in the terminal's own table: the spread is out of balance, and the
    // Balance button's target brings the other leg to its share.
    sber->BasePosition = 2;
    // UpdateBalance is called under the structure lock, and it computes the target passed to Run
    // from the extra 2 lots of SBER. Afterwards both legs stand at 2 lots each way and nothing is
    // left unbalanced.
    structure.Lock();
    structure.UpdateBalance();
    structure.Unlock();
    Run(structure.BalancedQuantity + structure.UnbalancedQuantity);
    EXPECT_EQ(Lots(sber), 2);
    EXPECT_EQ(Lots(gazp), -2);
    EXPECT_EQ(structure.BalancedQuantity.load(), 2);
    EXPECT_EQ(structure.UnbalancedQuantity.load(), 0);
}

TEST_F(OrderExecution, RefusedTransactionsAreLoggedAsErrors) {
    AddLeg(0, "SBER", -1, 250.0, 250.1);
    // The simulated terminal refuses the transaction. The refusal is logged, and so is the
    // per-instrument signal error.
    QuikBehaves("reject=1\n");
    Run(1);
    EXPECT_TRUE(Logged("order refused by the terminal"))
        << ::testing::PrintToString(services.LogLines());
    EXPECT_TRUE(Logged("Ошибка при реализации сигнала по инструменту SBER"));
}

TEST_F(OrderExecution, TerminalThatNeverAnswersGivesTheAmbrelTimeout) {
    AddLeg(0, "SBER", -1, 250.0, 250.1);
    QuikBehaves("answer=0\n");
    // The scaled clock lets the Ambrel time-out expire in a fraction of a second of real time.
    // ScopedClock keeps it installed only until the end of this test.
    FastClock clock;
    ScopedClock scoped(clock);
    Run(1);
    EXPECT_TRUE(Logged("Нет ответа от Ambrel")) << ::testing::PrintToString(services.LogLines());
    EXPECT_TRUE(Logged("Ошибка при реализации сигнала по инструменту SBER"));
}

TEST_F(OrderExecution, UnconfirmedCancellationStopsTheLeg) {
    TradeInstrument* sber = AddLeg(0, "SBER", -1, 250.0, 250.1);
    QuikBehaves("fill=none\n");
    Run(1); // the working order is listed, so it is confirmed
    EXPECT_EQ(sber->ActiveVolume.load(), 1);

    // Because the file is replaced whole, fill=none is repeated next to confirmkill=0. The working
    // order then stays unfilled while its cancellation goes unconfirmed.
    QuikBehaves("fill=none\nconfirmkill=0\n");
    FastClock clock;
    ScopedClock scoped(clock);
    Run(0);
    EXPECT_TRUE(Logged("Исчерпано время ожидания подтверждения реализации сигнала по "
                       "инструменту SBER"))
        << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(LoggedStartingWith("order "), 1); // the cancellation's reply, no new order
    EXPECT_EQ(sber->ActiveVolume.load(), 1);
}

TEST_F(OrderExecution, MetaTraderLegIsRealisedThroughOstrix) {
    TradeInstrument* eurusd = AddLeg(1, "EURUSD", -1, 1.2345, 1.2347);
    eurusd->MinSharesCountStep = 0.1;
    // Three lots at a step of 0.1 give a volume of 0.3, sent at 1.2347, the leg's Offer.
    Run(3);
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), 0.3);
    EXPECT_TRUE(Logged("Отправлен сигнал купить 7:EURUSD, объем: 0.3, цена: 1.2347"))
        << ::testing::PrintToString(services.LogLines());
    // Going from 0.3 to -0.2 produces two sell log lines for the key 7 leg.
    Run(-2);
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), -0.2);
    EXPECT_EQ(LoggedStartingWith("Отправлен сигнал продать 7:EURUSD"), 2);
}

TEST_F(OrderExecution, LeadingLegFilledInPartLeadsTheFollowers) {
    TradeInstrument* signal = AddLeg(1, "EURUSD", -1, 1.2345, 1.2347);
    TradeInstrument* follower = AddLeg(0, "GAZP", 1, 160.0, 160.1);
    structure.SignalInstrument = signal;
    // The MetaTrader side is told to fill only in part and to report an error. The leading leg
    // ends at 1.5, the GAZP follower moves by one lot, and the log says the full volume was not
    // realised.
    MetaTraderBehaves("fill=partial\nerror=1\n");
    Run(3);
    EXPECT_DOUBLE_EQ(signal->FilledVolume.load(), 1.5);
    EXPECT_EQ(Lots(follower), -1);
    EXPECT_TRUE(Logged("Не удалось реализовать весь объем по инструменту 7:EURUSD"))
        << ::testing::PrintToString(services.LogLines());
}
