// Order execution end to end: the dispatch over the engine in this process, connected as the
// main program connects, transactions through Gorrick, Ambrel, the transaction library and the
// simulated QUIK terminal, whose Orders table comes back by DDE and is applied by the market-data
// thread; MetaTrader commands through Ostrix and the simulated MetaTrader side.
#include "core/base/DynTable.h"
#include "core/execution/PositionDispatch.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/ManualClock.h"
#include "platform/thread/WorkerThread.h"
#include "project/localization/MainFormTexts.h"
#include "support/ChildProcess.h"
#include "support/QuikBroadcast.h"
#include "support/SpawnedProgram.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace kalvoris;

namespace {

constexpr int MetaTraderKey = 7;

// Real time, run 500 times faster while hurried, so the 60 s time-outs pass in 120 ms while the
// other processes keep their real pace.
class FastClock : public Clock {
public:
    void Hurry(bool fast) {
        std::lock_guard<std::mutex> guard(mutex_);
        const uint64_t factor = fast ? Factor : 1;
        if (factor == factor_) {
            return;
        }
        base_ = NowLocked();
        since_ = std::chrono::steady_clock::now();
        factor_ = factor;
    }
    uint64_t NowMs() override {
        std::lock_guard<std::mutex> guard(mutex_);
        return NowLocked();
    }
    void SleepMs(uint32_t ms) override {
        uint64_t factor;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            factor = factor_;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / factor + 1));
    }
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
    uint64_t NowLocked() const {
        const auto real = std::chrono::steady_clock::now() - since_;
        return base_ + static_cast<uint64_t>(
                           std::chrono::duration_cast<std::chrono::microseconds>(real).count()) *
                           factor_ / 1000;
    }

    static constexpr uint64_t Factor = 500;
    std::mutex mutex_;
    uint64_t base_ = 0;
    uint64_t factor_ = Factor;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

class OrderExecution : public ::testing::Test {
protected:
    // The trader's own order in the terminal, entered when the test sends SIGUSR1.
    static constexpr const char* HandOrder = "order 9001 SBER B 2 0 FILLED";
    // The Orders rows the terminal lists, one at each SIGUSR1.
    std::vector<std::string> handRows = {HandOrder};

    void SetUp() override {
        if (!test::GuiProgramsBuilt) {
            GTEST_SKIP() << "ambrel is built only with the GUI";
        }
        ASSERT_TRUE(test::SpawnedProgram::Built("ambrel"));
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        base = std::filesystem::temp_directory_path() /
               ("orders-e2e-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(base);
        quikFolder = (base / "quik").string();
        mtFolder = (base / "mt").string();
        std::filesystem::create_directories(mtFolder);

        structure.ClientCode = "CL1";
        structure.MicexAccount = "L01";
        structure.SystemID = 1;
        structure.MaxQuantity = 5;

        ASSERT_TRUE(windowCreated) << mainWindow.error();
        // The texts as the program holds them before a language is applied.
        engine.Texts().UseBuiltIn();
        engine.Start();
        ASSERT_TRUE(engine.Gorrick().isLoaded());
        ASSERT_TRUE(engine.Ostrix().isLoaded());
        std::string error;
        ASSERT_TRUE(engine.StartQuik(error)) << error;
        const std::string scenario = (base / "scenario.txt").string();
        {
            std::ofstream out(scenario);
            out << "export Orders\nserve\n";
            for (const std::string& row : handRows) {
                out << row << "\nserve\n";
            }
        }
        ASSERT_TRUE(terminal.Start("quik-terminal", {"--scenario", scenario, "--quik-folder",
                                                     quikFolder, "--print-arrivals"}));
        ASSERT_EQ(terminal.ReadLine(), "ready");

        ASSERT_TRUE(metaTrader.Start("metatrader-side", {std::to_string(MetaTraderKey), mtFolder}));
        ASSERT_EQ(metaTrader.ReadLine(), "ready");

        dispatch = engine.Orders();
        ASSERT_NE(dispatch, nullptr);
    }

    void TearDown() override {
        WorkerThread::ShutdownAll();
        terminal.Stop(); // frees an Ambrel that waits for an answer
        engine.ShutDown();
        metaTrader.Stop();
        std::filesystem::remove_all(base);
    }

    TradeInstrument* AddLeg(int terminalCode, const char* secCode, int side, double bid,
                            double offer) {
        auto* leg = new TradeInstrument();
        leg->Terminal = terminalCode;
        leg->ClassCode = "TQBR";
        leg->SecCode = secCode;
        leg->SpredSide = side;
        leg->Bid = bid;
        leg->Offer = offer;
        leg->Account = terminalCode == TerminalMetaTrader ? MetaTraderKey : 0;
        structure.Instruments.Push(leg);
        if (side < 0) {
            structure.ShortLegs.Push(leg);
        } else {
            structure.LongLegs.Push(leg);
        }
        return leg;
    }

    // The terminal connections as the main window makes them, once the legs are there.
    void Connect() {
        TerminalConnections& connections = engine.Connections();
        engine.Settings().QuikPath = quikFolder;
        connections.Connect(TerminalQuik);
        ASSERT_TRUE(connections.Connected(TerminalQuik))
            << ::testing::PrintToString(services.LogLines());
        ASSERT_TRUE(test::WaitForQuikBroadcast(engine.Gorrick(), connections.QuikSystem(),
                                               exchange::QUIK_REPLY_CONNECTION_STATUS, 10));
        connections.Connect(TerminalMetaTrader);
        ASSERT_TRUE(connections.Connected(TerminalMetaTrader))
            << ::testing::PrintToString(services.LogLines());
    }

    // Written whole at once: the terminal reads the file before each transaction, and while it
    // holds one.
    void QuikBehaves(const std::string& text) {
        const std::string file = quikFolder + "/transactions.ini";
        std::ofstream(file + ".new") << text;
        std::filesystem::rename(file + ".new", file);
    }
    void MetaTraderBehaves(const std::string& text) {
        std::ofstream(mtFolder + "/metatrader.ini") << text;
    }
    // What the window does on WM_MT_DATA: the poller reads the positions the terminal wrote.
    void WakeForRecords() { engine.Connections().OnMtData(); }

    // Serves the main thread until done holds or a generous deadline passes.
    bool Serve(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            dispatcher.WaitAndServe(1);
        }
        return true;
    }

    // One dispatch as a trading-panel command makes it, served to its end as the main thread
    // would, with the realisation threads gone.
    void Run(int target, const std::function<void()>& whileServing = {}) {
        services.ClearCalls();
        const int others = WorkerThread::RunningCount();
        dispatch->SignalBusy = 1;
        dispatch->SetSpreadPosition(target);
        ASSERT_TRUE(Serve([&] {
            if (whileServing) {
                whileServing();
            }
            return dispatch->SignalBusy == 0;
        })) << "the dispatch did not end";
        ASSERT_TRUE(Serve([&] {
            if (whileServing) {
                whileServing();
            }
            WorkerThread::ReapFinished();
            return WorkerThread::RunningCount() <= others;
        }));
        dispatcher.ServePending();
    }

    // A dispatch whose 60 s reply and confirmation time-outs pass in a fraction of a second once
    // hurryWhen holds (at once without it). Until then they keep their real pace, so an answer that
    // does come is never given up on under load.
    void RunFast(int target, const std::function<bool()>& hurryWhen = {}) {
        fastClock.Hurry(!hurryWhen);
        ScopedClock scoped(fastClock);
        Run(target, [&] {
            if (hurryWhen && hurryWhen()) {
                fastClock.Hurry(true);
            }
        });
    }

    // The trading panel's balance button.
    void Rebalance() { Run(structure.BalancedQuantity + structure.UnbalancedQuantity); }

    // Waits until the legs hold the lots given, as the Orders table brings the fills back.
    ::testing::AssertionResult Holds(std::vector<std::pair<TradeInstrument*, double>> wanted) {
        const bool reached = Serve([&] {
            return std::all_of(wanted.begin(), wanted.end(),
                               [](const auto& w) { return w.first->PositionLots() == w.second; });
        });
        if (reached) {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure();
        for (const auto& [leg, lots] : wanted) {
            failure << leg->SecCode << " holds " << leg->PositionLots() << ", wanted " << lots
                    << "; ";
        }
        return failure << "log: " << ::testing::PrintToString(services.LogLines());
    }

    // A new order queued by this test behind everything the dispatch queued, once Ambrel has
    // served the queue up to it: the number the terminal gave it (0 when it got no answer).
    double OrderNumberAfterTheQueue() {
        const TerminalConnections& connections = engine.Connections();
        const std::string text = "ACCOUNT=L01; CLIENT_CODE=CL1; TYPE=L; TRANS_ID=99999; "
                                 "CLASSCODE=TQBR; SECCODE=LKOH; ACTION=NEW_ORDER; OPERATION=B; "
                                 "PRICE=10; QUANTITY=1;";
        if (engine.Gorrick().SetCommand(connections.QuikSystem(), connections.QuikTerminal(), 99999,
                                        text.c_str()) != 1) {
            return 0;
        }
        exchange::TransReplyEntry reply{};
        const bool answered = Serve([&] {
            return engine.Gorrick().GetReply(connections.QuikSystem(), 99999, &reply) == 1;
        });
        return answered ? reply.orderNumber : 0;
    }

    // Transactions that have reached the terminal so far.
    int Arrivals() {
        for (std::string line = terminal.ReadLine(0); !line.empty(); line = terminal.ReadLine(0)) {
            if (line.rfind("transaction ", 0) == 0) {
                ++arrivals;
            }
        }
        return arrivals;
    }

    bool Logged(const std::string& line) const {
        const auto lines = services.LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int LoggedStartingWith(const std::string& prefix) const {
        return static_cast<int>(services.CallsStartingWith("AddLogLine " + prefix).size());
    }
    int LoggedExactly(const std::string& line) const {
        const auto lines = services.LogLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    test::IpcTestNamespace ns{60000};
    // Declared before the engine: a thread of it that began a wait while this clock was installed
    // still reads it after it is taken out, so it lives as long as they do.
    FastClock fastClock;
    std::filesystem::path base;
    std::string quikFolder;
    std::string mtFolder;
    ipc::MessageWindow mainWindow;
    bool windowCreated = mainWindow.create();
    int arrivals = 0;

    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher scopedDispatcher{dispatcher};
    PlainMainWindowServices services{&dispatcher};
    Engine engine{services, {.ProgramFolder = KALVORIS_BIN_DIR, .Window = mainWindow.handle()}};
    SharedLocks& locks = engine.Locks();
    TradingStructure& structure = engine.Structure();
    test::SpawnedProgram terminal;
    test::SpawnedProgram metaTrader;
    PositionDispatch* dispatch = nullptr;
};

TEST_F(OrderExecution, QuikSpreadIsBoughtSoldClosedAndRebalanced) {
    TradeInstrument* sber = AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    TradeInstrument* gazp = AddLeg(TerminalQuik, "GAZP", 1, 160.0, 160.1);
    ASSERT_NO_FATAL_FAILURE(Connect());

    Run(1);
    EXPECT_TRUE(Holds({{sber, 1}, {gazp, -1}}));
    EXPECT_EQ(LoggedStartingWith("order "), 2) << ::testing::PrintToString(services.LogLines());

    Run(-1); // each leg closes, then opens the other way
    EXPECT_TRUE(Holds({{sber, -1}, {gazp, 1}}));
    EXPECT_EQ(LoggedStartingWith("order "), 4);

    Run(0);
    EXPECT_TRUE(Holds({{sber, 0}, {gazp, 0}}));

    // Two lots of SBER bought by hand in the terminal put the spread out of balance; the balance
    // button brings the other leg to its share.
    terminal.Signal(SIGUSR1);
    EXPECT_TRUE(Holds({{sber, 2}, {gazp, 0}}));
    ASSERT_TRUE(Serve([&] { return structure.UnbalancedQuantity == 2; }));
    EXPECT_EQ(structure.BalancedQuantity.load(), 0);
    Rebalance();
    EXPECT_TRUE(Holds({{sber, 2}, {gazp, -2}}));
    EXPECT_EQ(LoggedStartingWith("order "), 1) << "only the other leg trades";
    ASSERT_TRUE(Serve([&] { return structure.UnbalancedQuantity == 0; }));
    EXPECT_EQ(structure.BalancedQuantity.load(), 2);
}

// A QUIK transaction that fails on the way: the leg's result and the log lines of each failure.
struct QuikFailure {
    const char* name;
    const char* before;    // terminal behaviour for a first dispatch to 1 ("": none)
    const char* behaviour; // terminal behaviour for the dispatch under test
    int target;
    std::vector<std::string> lines; // logged, in this order among the others
    int orderReplies;               // the terminal's reply lines ("order ...")
    double activeAfter;             // SBER's working volume afterwards
    int arrivals;                   // transactions the terminal has taken before the hurry
};

void PrintTo(const QuikFailure& c, std::ostream* os) {
    *os << c.name;
}

class QuikTransactionFailures : public OrderExecution,
                                public ::testing::WithParamInterface<QuikFailure> {};

TEST_P(QuikTransactionFailures, GiveTheLegsResultAndLogLines) {
    const QuikFailure& c = GetParam();
    TradeInstrument* sber = AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    if (*c.before != '\0') {
        QuikBehaves(c.before);
        Run(1); // the working order is listed, so it is confirmed
        ASSERT_TRUE(Serve([&] { return sber->ActiveVolume == 1; }));
    }
    QuikBehaves(c.behaviour);
    const int before = Arrivals();
    // Hurried once the terminal has the transactions and its answers have come.
    RunFast(c.target, [&] {
        return Arrivals() >= before + c.arrivals && LoggedStartingWith("order ") >= c.orderReplies;
    });
    const auto lines = services.LogLines();
    auto at = lines.begin();
    for (const std::string& line : c.lines) {
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end())
            << "missing: " << line << "\nlog: " << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(LoggedStartingWith("order "), c.orderReplies) << ::testing::PrintToString(lines);
    EXPECT_EQ(sber->ActiveVolume.load(), c.activeAfter);
}

INSTANTIATE_TEST_SUITE_P(
    OrderExecution, QuikTransactionFailures,
    ::testing::Values(
        QuikFailure{
            "Refused",
            "",
            "reject=1\n",
            1,
            {"order refused by the terminal", "Ошибка при реализации сигнала по инструменту SBER"},
            1,
            0,
            1},
        // Taken and never answered: it may still be executed, so its outcome is unknown.
        QuikFailure{
            "TakenNeverAnswered",
            "",
            "answer=0\n",
            1,
            {"Нет ответа от Ambrel, исход заявки неизвестен",
             "Исчерпано время ожидания подтверждения реализации сигнала по инструменту SBER"},
            0,
            0,
            1},
        // The cancellation is accepted but never confirmed: no new order is placed.
        QuikFailure{
            "CancellationNeverConfirmed",
            "fill=none\n",
            "fill=none\nconfirmkill=0\n",
            0,
            {"Исчерпано время ожидания подтверждения реализации сигнала по инструменту SBER"},
            1,
            1,
            1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrderExecution, MetaTraderLegIsRealisedThroughOstrix) {
    TradeInstrument* eurusd = AddLeg(TerminalMetaTrader, "EURUSD", -1, 1.2345, 1.2347);
    eurusd->MinSharesCountStep = 0.1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    Run(3);
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), 0.3);
    EXPECT_TRUE(Logged("Отправлен сигнал купить 7:EURUSD, объем: 0.3, цена: 1.2347"))
        << ::testing::PrintToString(services.LogLines());
    Run(-2);
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), -0.2);
    EXPECT_EQ(LoggedStartingWith("Отправлен сигнал продать 7:EURUSD"), 2);
}

TEST_F(OrderExecution, LeadingLegFilledInPartLeadsTheFollowers) {
    TradeInstrument* signal = AddLeg(TerminalMetaTrader, "EURUSD", -1, 1.2345, 1.2347);
    TradeInstrument* follower = AddLeg(TerminalQuik, "GAZP", 1, 160.0, 160.1);
    structure.SignalInstrument = signal;
    ASSERT_NO_FATAL_FAILURE(Connect());
    MetaTraderBehaves("fill=partial\nerror=1\n");
    Run(3);
    EXPECT_DOUBLE_EQ(signal->FilledVolume.load(), 1.5);
    EXPECT_TRUE(Holds({{follower, -1}}));
    EXPECT_TRUE(Logged("Не удалось реализовать весь объем по инструменту 7:EURUSD"))
        << ::testing::PrintToString(services.LogLines());
}

// The terminal freezes while both legs' orders wait for their replies; both time out. Ambrel has
// taken one (its outcome is unknown); the other, still queued, is voided and reported failed, and
// it never reaches the terminal when the terminal wakes up.
TEST_F(OrderExecution, TransactionReportedFailedNeverReachesTheTerminal) {
    AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    AddLeg(TerminalQuik, "GAZP", 1, 160.0, 160.1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    QuikBehaves("freeze=1\n");
    RunFast(1, [&] { return Arrivals() >= 1; });
    const auto lines = services.LogLines();
    EXPECT_EQ(LoggedExactly("Нет ответа от Ambrel, исход заявки неизвестен"), 1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(LoggedExactly("Нет ответа от Ambrel"), 1);
    const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Ошибка при реализации сигнала по инструменту ", 0) == 0;
    });
    ASSERT_NE(failed, lines.end()) << ::testing::PrintToString(lines);
    const std::string failedLeg = failed->substr(failed->rfind(' ') + 1);

    QuikBehaves("");
    EXPECT_EQ(OrderNumberAfterTheQueue(), 1000002) << "the failed order was executed";
    EXPECT_EQ(Arrivals(), 2);
    std::lock_guard<CriticalSection> tables(locks.DDETablesLock);
    const DynTable& orders = engine.QuikOrders();
    for (int row = 0; row < orders.RowCount; ++row) {
        EXPECT_NE(orders.GetString(2, row, ""), failedLeg) << "the failed order was executed";
    }
}

// An order that Ambrel took while the terminal was frozen past the time-out: its outcome is
// unknown, the leg takes no new order meanwhile, and once the terminal has executed it late the
// leg counts it and trades on from there; no order goes out twice.
TEST_F(OrderExecution, OrderOfTheFrozenTerminalIsCountedWhenItIsExecutedLate) {
    TradeInstrument* sber = AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    QuikBehaves("freeze=1\n");
    RunFast(1, [&] { return Arrivals() >= 1; });
    const std::string unknown = "Нет ответа от Ambrel, исход заявки неизвестен";
    EXPECT_TRUE(Logged(unknown)) << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(services.CallsStartingWith("ShowAlert " + unknown + " SBER").size(), 1u);

    Run(1); // still frozen: the leg waits
    EXPECT_TRUE(Logged("Исход предыдущей заявки неизвестен, новая заявка не отправлена по "
                       "инструменту SBER"))
        << ::testing::PrintToString(services.LogLines());

    QuikBehaves("");
    EXPECT_TRUE(Holds({{sber, 1}}));
    Run(1);
    EXPECT_EQ(LoggedStartingWith("Исход предыдущей заявки"), 0);
    Run(0);
    EXPECT_TRUE(Holds({{sber, 0}}));
    EXPECT_EQ(OrderNumberAfterTheQueue(), 1000003);
    EXPECT_EQ(Arrivals(), 3) << "the buy, the sell and the test's own order, each once";
}

// A reversal from +2 to -2: the closing sell of 2 is answered, the terminal holds the opening
// sell of 2 past the time-out. The closing order's row, listed after the opening order was sent,
// is this program's own and does not end the wait; only the opening order's row does, and no
// second opening order goes out.
TEST_F(OrderExecution, ReversalWaitsForItsOwnOpeningOrder) {
    TradeInstrument* sber = AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    Run(2);
    ASSERT_TRUE(Holds({{sber, 2}}));
    ASSERT_EQ(Arrivals(), 1);

    // The closing order's row is held back until the opening order has timed out.
    const std::string freeze = "freezefrom=" + std::to_string(structure.TransID + 1) + "\n";
    QuikBehaves(freeze + "holdrows=1\n");
    RunFast(-2, [&] { return Arrivals() >= 3; });
    EXPECT_TRUE(Logged("Нет ответа от Ambrel, исход заявки неизвестен"))
        << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(sber->PositionLots(), 2) << "the closing order was listed before the time-out";
    QuikBehaves(freeze);
    EXPECT_TRUE(Holds({{sber, 0}})) << "the closing order was not listed";

    Run(-2);
    EXPECT_TRUE(Logged("Исход предыдущей заявки неизвестен, новая заявка не отправлена по "
                       "инструменту SBER"))
        << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(Arrivals(), 3) << "a second opening order was sent";

    QuikBehaves(""); // the terminal executes the opening order it holds
    EXPECT_TRUE(Holds({{sber, -2}}));
    Run(-2);
    EXPECT_EQ(LoggedStartingWith("Исход предыдущей заявки"), 0);
    EXPECT_EQ(Arrivals(), 3) << "the leg already held -2";
    Run(0);
    EXPECT_TRUE(Holds({{sber, 0}}));
    EXPECT_EQ(OrderNumberAfterTheQueue(), 1000005);
    EXPECT_EQ(Arrivals(), 5) << "buy 2, sell 2, sell 2, buy 2 and the test's own order, each once";
}

// The terminal executes the buy and answers it, but its Orders table lags past the confirmation
// time-out: the leg sends nothing more until the row is listed, then counts it once.
TEST_F(OrderExecution, AnOrderListedAfterItsConfirmationTimeoutIsNeverSentAgain) {
    TradeInstrument* sber = AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    QuikBehaves("holdrows=1\n");
    RunFast(1, [&] { return LoggedStartingWith("order ") > 0; });
    EXPECT_TRUE(
        Logged("Исчерпано время ожидания подтверждения реализации сигнала по инструменту SBER"))
        << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(sber->PositionLots(), 0) << "the row was listed before the time-out";

    Run(1);
    EXPECT_TRUE(Logged("Исход предыдущей заявки неизвестен, новая заявка не отправлена по "
                       "инструменту SBER"))
        << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(Arrivals(), 1) << "the order was sent again before its row was listed";

    QuikBehaves(""); // the table catches up
    EXPECT_TRUE(Holds({{sber, 1}}));
    Run(1);
    EXPECT_EQ(LoggedStartingWith("Исход предыдущей заявки"), 0);
    EXPECT_EQ(Arrivals(), 1) << "the leg already held 1";
    Run(0);
    EXPECT_TRUE(Holds({{sber, 0}}));
    EXPECT_EQ(Arrivals(), 2);
}

// The terminal lists a row of the leg's security that no order can have, then sends it again as
// it should read.
class OrderExecutionWithARowNoOrderCanHave : public OrderExecution {
protected:
    OrderExecutionWithARowNoOrderCanHave() {
        handRows = {"order 9002 SBER B -3 0 FILLED", "order 9002 SBER S 1 0 FILLED"};
    }
};

TEST_F(OrderExecutionWithARowNoOrderCanHave, StopsTheLegUntilItReads) {
    TradeInstrument* sber = AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    terminal.Signal(SIGUSR1);
    ASSERT_TRUE(Serve([&] { return sber->UnreadableOrderRows.load() == 1; }));
    Run(1);
    EXPECT_TRUE(Logged("Строка таблицы заявок не распознана, новая заявка не отправлена по "
                       "инструменту SBER"))
        << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(Arrivals(), 0) << "an order was sent on the row";

    terminal.Signal(SIGUSR1);
    EXPECT_TRUE(Holds({{sber, -1}}));
    Run(1);
    EXPECT_TRUE(Holds({{sber, 1}}));
    EXPECT_EQ(Arrivals(), 2) << "a closing buy of 1, then an opening buy of 1";
    EXPECT_EQ(LoggedStartingWith("Строка таблицы заявок"), 0);
}

// Ambrel is killed while the terminal holds the order it took: no reply will ever come. The
// order shows in the Orders table once the terminal executes it, and the leg counts it.
TEST_F(OrderExecution, OrderOfAKilledAmbrelIsCountedFromTheOrdersTable) {
    TradeInstrument* sber = AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ipc::ChildProgram& ambrel = engine.Connections().Bridge(TerminalQuik);
    ASSERT_TRUE(ambrel.Running());
    QuikBehaves("freeze=1\n");
    RunFast(1, [&] {
        if (Arrivals() < 1) {
            return false;
        }
        if (ambrel.Running()) {
            ambrel.Signal(SIGKILL);
            ambrel.Wait(20000);
        }
        return true;
    });
    EXPECT_TRUE(Logged("Нет ответа от Ambrel, исход заявки неизвестен"))
        << ::testing::PrintToString(services.LogLines());
    Run(1);
    EXPECT_TRUE(Logged("Исход предыдущей заявки неизвестен, новая заявка не отправлена по "
                       "инструменту SBER"))
        << ::testing::PrintToString(services.LogLines());

    QuikBehaves(""); // the terminal executes what it holds
    EXPECT_TRUE(Holds({{sber, 1}}));
    Run(1);
    EXPECT_EQ(LoggedStartingWith("Исход предыдущей заявки"), 0);
    EXPECT_EQ(Arrivals(), 1) << "a second order was sent";
}

// A transaction text that does not fit Gorrick's field is never queued cut: the leg's order
// fails in the log and the terminal sees nothing.
TEST_F(OrderExecution, TransactionTooLongForTheQueueIsNotSent) {
    TradeInstrument* sber = AddLeg(TerminalQuik, "SBER", -1, 250.0, 250.1);
    structure.ClientCode = std::string(200, 'C');
    ASSERT_NO_FATAL_FAILURE(Connect());
    Run(1);
    const auto lines = services.LogLines();
    const auto at =
        std::find(lines.begin(), lines.end(), "Ошибка передачи транзакции в Gorrick.dll");
    ASSERT_NE(at, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(at, lines.end(), "Ошибка при реализации сигнала по инструменту SBER"),
              lines.end());
    EXPECT_EQ(sber->PositionLots(), 0);
    EXPECT_EQ(OrderNumberAfterTheQueue(), 1000001) << "the cut order reached the terminal";
}

// A MetaTrader command whose reply timed out may still be executed later: no new order goes to
// the leg until that reply has been counted.
TEST_F(OrderExecution, UnansweredMetaTraderCommandBlocksTheLegUntilItsReplyIsCounted) {
    TradeInstrument* eurusd = AddLeg(TerminalMetaTrader, "EURUSD", -1, 1.2345, 1.2347);
    eurusd->MinSharesCountStep = 0.1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    MetaTraderBehaves("freeze=1\n");
    RunFast(3);
    EXPECT_TRUE(Logged("Исчерпано время ожидания подтверждения реализации сигнала по инструменту "
                       "7:EURUSD"))
        << ::testing::PrintToString(services.LogLines());

    const std::string blocked =
        "Нет ответа на предыдущую команду, новая команда не отправлена по инструменту 7:EURUSD";
    Run(3);
    EXPECT_TRUE(Logged(blocked)) << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(services.CallsStartingWith("ShowAlert " + blocked).size(), 1u);
    EXPECT_EQ(LoggedStartingWith("Отправлен сигнал"), 0) << "a second order was sent";

    Run(3); // a script pass: no second line, no second alert
    EXPECT_EQ(LoggedStartingWith("Нет ответа на предыдущую команду"), 0);
    EXPECT_EQ(services.CallsStartingWith("ShowAlert").size(), 0u);

    // The terminal comes back and fills the first command late; once counted, the leg holds
    // 0.3 lots and a close sells exactly those.
    MetaTraderBehaves("");
    bool bought = false;
    ASSERT_TRUE(Serve([&] {
        Run(0);
        bought = bought || LoggedStartingWith("Отправлен сигнал купить") > 0;
        return LoggedStartingWith("Отправлен сигнал продать 7:EURUSD, объем: 0.3,") == 1;
    }));
    EXPECT_FALSE(bought) << "a second order was sent";
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), 0);
}

// A terminal side that answers an order with no volume of it (not a number, a sell counted as a
// buy, more than was asked): the reply is refused with a log line and nothing of it is counted;
// the leg takes no order until the terminal reports its position, and then trades from that.
struct BadReplyCase {
    const char* name;
    int firstTarget; // the short leg buys 0.1 lots a unit; a negative target sells
    const char* replyValue;
    const char* logged; // the value as the refusal logs it
};

class MetaTraderBadReply : public OrderExecution,
                           public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(MetaTraderBadReply, IsRefusedAndTheLegWaitsForAPositionRecord) {
    const BadReplyCase& c = GetParam();
    TradeInstrument* eurusd = AddLeg(TerminalMetaTrader, "EURUSD", -1, 1.2345, 1.2347);
    eurusd->MinSharesCountStep = 0.1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    MetaTraderBehaves(std::string("records=0\nreplyvalue=") + c.replyValue + "\n");
    Run(c.firstTarget);
    const std::string refused = "Недопустимый ответ Meta Trader отвергнут по инструменту 7:EURUSD";
    EXPECT_TRUE(Logged(refused + ", объем: " + c.logged))
        << ::testing::PrintToString(services.LogLines());
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), 0) << "a refused reply was counted";

    // No record yet: the leg is blocked, once alerted.
    Run(c.firstTarget);
    EXPECT_EQ(LoggedStartingWith("Отправлен сигнал"), 0) << "a second order was sent";
    EXPECT_TRUE(Logged(refused)) << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(services.CallsStartingWith("ShowAlert " + refused).size(), 1u);

    // The terminal reports what it holds; a close then trades exactly that.
    const double held = 0.1 * c.firstTarget;
    const unsigned records = eurusd->PositionRecords.load();
    MetaTraderBehaves("");
    metaTrader.Signal(SIGUSR1);
    ASSERT_TRUE(Serve([&] {
        WakeForRecords();
        return eurusd->PositionRecords.load() > records;
    }));
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), held);
    Run(0);
    EXPECT_EQ(LoggedStartingWith(std::string("Отправлен сигнал ") +
                                 (held > 0 ? "продать" : "купить") +
                                 " 7:EURUSD, объем: " + (std::abs(held) == 0.1 ? "0.1," : "0.3,")),
              1)
        << ::testing::PrintToString(services.LogLines());
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), 0);
    for (const std::string& line : services.LogLines()) {
        EXPECT_EQ(line.find("NAN"), std::string::npos) << line;
        EXPECT_EQ(line.find("INF"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, MetaTraderBadReply,
                         ::testing::Values(BadReplyCase{"NotANumber", 3, "nan", "NAN"},
                                           BadReplyCase{"SellCountedAsABuy", -1, "-0.1", "-0.1"},
                                           BadReplyCase{"MoreThanAsked", 3, "0.4", "0.4"},
                                           BadReplyCase{"Huge", 3, "1e308", "1E308"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Position records that are no number of lots are refused with a log line; the order's own
// reply is still counted, so nothing goes out with a volume that is not finite.
TEST_F(OrderExecution, MetaTraderPositionRecordThatIsNoVolumeIsRefused) {
    TradeInstrument* eurusd = AddLeg(TerminalMetaTrader, "EURUSD", -1, 1.2345, 1.2347);
    eurusd->MinSharesCountStep = 0.1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string refused =
        "Недопустимая позиция Meta Trader отвергнута по инструменту 7:EURUSD, ";
    for (const char* value : {"1e308", "nan", "-inf"}) {
        SCOPED_TRACE(value);
        MetaTraderBehaves(std::string("position=") + value + "\n");
        const unsigned records = eurusd->PositionRecords.load();
        Run(3);
        ASSERT_TRUE(Serve([&] {
            WakeForRecords();
            return LoggedStartingWith(refused) == 1;
        })) << ::testing::PrintToString(services.LogLines());
        EXPECT_EQ(eurusd->PositionRecords.load(), records);
        EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), 0.3);

        MetaTraderBehaves("");
        Run(0);
        EXPECT_TRUE(Logged("Отправлен сигнал продать 7:EURUSD, объем: 0.3, цена: 1.2345"))
            << ::testing::PrintToString(services.LogLines());
        // The close's own record, a valid one, is counted before the next round.
        ASSERT_TRUE(Serve([&] {
            WakeForRecords();
            return eurusd->PositionRecords.load() > records;
        }));
        EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), 0);
        for (const std::string& line : services.LogLines()) {
            EXPECT_EQ(line.find("объем: INF"), std::string::npos) << line;
            EXPECT_EQ(line.find("объем: NAN"), std::string::npos) << line;
        }
    }
}

TEST_F(OrderExecution, FollowerFilledInPartWithoutAnErrorIsLogged) {
    TradeInstrument* eurusd = AddLeg(TerminalMetaTrader, "EURUSD", -1, 1.2345, 1.2347);
    eurusd->MinSharesCountStep = 0.1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    MetaTraderBehaves("fill=partial\n");
    Run(3);
    EXPECT_DOUBLE_EQ(eurusd->FilledVolume.load(), 0.15);
    EXPECT_TRUE(Logged("Не удалось реализовать весь объем по инструменту 7:EURUSD"))
        << ::testing::PrintToString(services.LogLines());
}

// The signal leg closes its position, then its opening command is never answered: the followers
// still come to what the signal leg reached before the time-out is logged and alerted.
TEST_F(OrderExecution, LeadingLegTimingOutAfterAFillStillLeadsTheFollowers) {
    TradeInstrument* signal = AddLeg(TerminalMetaTrader, "EURUSD", -1, 1.2345, 1.2347);
    TradeInstrument* follower = AddLeg(TerminalQuik, "GAZP", 1, 160.0, 160.1);
    structure.SignalInstrument = signal;
    ASSERT_NO_FATAL_FAILURE(Connect());
    Run(1);
    ASSERT_DOUBLE_EQ(signal->FilledVolume.load(), 1);
    ASSERT_TRUE(Holds({{follower, -1}}));

    MetaTraderBehaves("silent=-4000\n"); // the signal leg's opening sell
    // Hurried once the closing sell has been answered and the opening one sent.
    RunFast(-1, [&] { return LoggedStartingWith("Отправлен сигнал") >= 2; });
    EXPECT_DOUBLE_EQ(signal->FilledVolume.load(), 0);
    EXPECT_TRUE(Holds({{follower, 0}}));
    const std::string timeout =
        "Исчерпано время ожидания подтверждения реализации сигнала по инструменту 7:EURUSD";
    EXPECT_TRUE(Logged(timeout)) << ::testing::PrintToString(services.LogLines());
    EXPECT_EQ(services.CallsStartingWith("ShowAlert " + timeout).size(), 1u);
}

} // namespace
