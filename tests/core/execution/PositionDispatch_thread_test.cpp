// The position dispatch and its realisation threads against fake exchange libraries, a fake
// Orders table and a clock that runs through the 60 s time-outs at once.
#include "core/execution/PositionDispatch.h"

#include "core/base/DynTable.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/marketdata/sources/MTUpdateThread.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/ManualClock.h"
#include "platform/thread/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace kalvoris;
using kalvoris::exchange::ReplyEntry;
using kalvoris::exchange::TransReplyEntry;

namespace {

// What the fake terminal does with one transaction. NoReply: it stays unread in the queue;
// Taken: the bridge took it and never answered.
enum class QuikAnswer { Accept, Refuse, StatusThree, NoReply, Taken, RefuseAtGorrick };

struct MtCommand {
    int system, id, key;
    std::string symbol;
    int type;
    double volume, price, slippage;
};

class DispatchTest;
DispatchTest* current = nullptr;

class DispatchTest : public ::testing::Test {
public:
    void SetUp() override {
        current = this;
        clock.SetAutoAdvance(true);
        orders.AddColumn("INDEX", ctInt);
        orders.AddColumn("ORDERNUM", ctDouble);
        orders.AddColumn("SECCODE", ctString);
        orders.AddColumn("BUYSELL", ctString);
        orders.AddColumn("QTY", ctInt);
        orders.AddColumn("BALANCE", ctInt);
        orders.AddColumn("STATUS", ctString);
        structure.ClientCode = "CL1";
        structure.MicexAccount = "L01";
        structure.FortsAccount = "SPBFUT01";
        structure.SystemID = 3;

        PositionDispatch::Context ctx;
        ctx.Structure = &structure;
        ctx.Services = &services;
        ctx.SignalLock = &locks.SignalLock;
        ctx.DDETablesLock = &locks.DDETablesLock;
        ctx.OrdersTable = &orders;
        ctx.Entries.GorrickSetCommand = [](int system, int terminal, int id, const char* text) {
            return current->GorrickSetCommand(system, terminal, id, text);
        };
        ctx.Entries.GorrickGetReply = [](int system, int id, TransReplyEntry* out) {
            return current->GorrickGetReply(system, id, out);
        };
        ctx.Entries.GorrickVoidCommand = [](int, int, int id) {
            std::lock_guard<std::mutex> guard(current->mutex);
            return current->unread.erase(id) != 0 ? 1 : 0;
        };
        ctx.Entries.OstrixSetCommand = [](int system, int id, int key, const char* symbol, int type,
                                          double volume, double price, double slippage, double,
                                          double) {
            std::lock_guard<std::mutex> guard(current->mutex);
            current->mtCommands.push_back({system, id, key, symbol, type, volume, price, slippage});
            return 1;
        };
        ctx.Entries.OstrixGetReply = [](int system, int id, int key, ReplyEntry* out) {
            return current->OstrixGetReply(system, id, key, out);
        };
        ctx.ScriptRunning = [this] { return scriptRunning; };
        ctx.Dispatcher = &dispatcher;
        dispatch = std::make_unique<PositionDispatch>(ctx);
        dispatch->QuikConnectionOpened(1, 0);
    }
    void TearDown() override {
        WorkerThread::ShutdownAll();
        current = nullptr;
    }

    TradeInstrument* AddLeg(int terminal, const char* secCode, int side, double position,
                            double bid, double offer) {
        auto* leg = new TradeInstrument();
        leg->Terminal = terminal;
        leg->ClassCode = "TQBR";
        leg->SecCode = secCode;
        leg->SpredSide = side;
        leg->FilledVolume = position;
        leg->Bid = bid;
        leg->Offer = offer;
        leg->Account = terminal == 1 ? 12 : 0;
        leg->DeltaOpenPriceType = 0;
        leg->DeltaMarketPriceType = 0;
        leg->DeltaOpenPrice = 0.5;
        leg->DeltaMarketPrice = 1.0;
        structure.Instruments.Push(leg);
        if (side < 0) {
            structure.ShortLegs.Push(leg);
        } else {
            structure.LongLegs.Push(leg);
        }
        return leg;
    }

    int GorrickSetCommand(int system, int terminal, int id, const char* text) {
        std::function<void()> queueing;
        {
            std::lock_guard<std::mutex> guard(mutex);
            queueing = std::exchange(onSetCommand, {});
        }
        if (queueing) {
            queueing();
        }
        std::lock_guard<std::mutex> guard(mutex);
        transactions.push_back(text);
        ids.push_back(id);
        EXPECT_EQ(system, dispatch->QuikSystem.load());
        EXPECT_EQ(terminal, dispatch->QuikTerminal.load());
        const QuikAnswer answer = answers.empty() ? QuikAnswer::Accept : answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        if (answer == QuikAnswer::RefuseAtGorrick) {
            return -2;
        }
        if (answer == QuikAnswer::NoReply && connection > 1) {
            // Unread in the queue of a later connection: that one's bridge takes and sends it.
            sentByNextConnection.push_back(id);
            taken.insert(id);
            return 1;
        }
        if (answer == QuikAnswer::Taken) {
            taken.insert(id);
        }
        if (answer == QuikAnswer::NoReply) {
            unread.insert(id);
        }
        if (answer == QuikAnswer::NoReply || answer == QuikAnswer::Taken) {
            return 1;
        }
        TransReplyEntry r{};
        r.commandId = id;
        r.status = answer == QuikAnswer::StatusThree ? 3 : 0;
        r.replyCode = answer == QuikAnswer::Refuse ? 2 : 3;
        r.orderNumber = replyNumber.value_or(5000 + id); // its row has 5000 + id
        if (const auto key = std::string(text).find("ORDER_KEY="); key != std::string::npos) {
            r.orderNumber = std::atof(text + key + 10); // a cancellation names its order
        }
        std::snprintf(r.message, sizeof r.message, "reply %d", id);
        std::snprintf(r.errorMessage, sizeof r.errorMessage, "library error %d", id);
        replies[id] = r;
        if (answer == QuikAnswer::Accept) {
            listed[id] = text;
        }
        return 1;
    }

    // What the terminal's tables show of an accepted transaction, once its reply is read (the
    // queueing holds a lock no table's lock may be taken under). Under mutex.
    void ListAccepted(int id) {
        const auto it = listed.find(id);
        if (it == listed.end()) {
            return;
        }
        const std::string t = it->second;
        listed.erase(it);
        if (t.find("NEW_ORDER") != std::string::npos && listOrders) {
            std::lock_guard<CriticalSection> tables(locks.DDETablesLock);
            const int row = orders.RowCount;
            orders.SetRowCount(row + 1);
            orders.SetDouble(1, row, 5000 + id);
            orders.SetText(2, row, SecCodeOf(t).c_str());
            orders.SetText(3, row, t.find("OPERATION=B") != std::string::npos ? "B" : "S");
            orders.SetDouble(4, row, std::atof(t.c_str() + t.find("QUANTITY=") + 9));
            orders.SetDouble(5, row, 0);
            orders.SetText(6, row, "FILLED");
        }
        if (t.find("KILL_ORDER") != std::string::npos && confirmKills) {
            std::lock_guard<CriticalSection> tables(locks.DDETablesLock);
            for (int row = 0; row < orders.RowCount; ++row) {
                orders.SetText(6, row, "KILLED");
            }
        }
    }

    static std::string SecCodeOf(const std::string& text) {
        const auto at = text.find("SECCODE=") + 8;
        return text.substr(at, text.find(';', at) - at);
    }

    int GorrickGetReply(int system, int id, TransReplyEntry* out) {
        {
            // Ambrel holding Gorrick's reply lock and hanging: the read waits until it is let go.
            std::unique_lock<std::mutex> hold(mutex);
            if (gorrickHung) {
                gorrickHanging = true;
                hung.notify_all();
                if (std::this_thread::get_id() == windowThread) {
                    ADD_FAILURE() << "the window's thread waits for Ambrel";
                } else {
                    hung.wait(hold, [this] { return !gorrickHung; });
                }
            }
        }
        std::function<void()> waiting;
        {
            std::lock_guard<std::mutex> guard(mutex);
            waiting = std::exchange(onWait, {});
            replySystems.push_back(system);
        }
        if (waiting) {
            waiting();
        }
        std::lock_guard<std::mutex> guard(mutex);
        const auto it = replies.find(id);
        if (it == replies.end()) {
            return 0;
        }
        ListAccepted(id);
        *out = it->second;
        replies.erase(it);
        return 1;
    }

    int OstrixGetReply(int system, int id, int key, ReplyEntry* out) {
        {
            // A process that holds Ostrix's lock and hangs: the read waits until it is let go.
            std::unique_lock<std::mutex> hold(mutex);
            if (mtHung) {
                mtHanging = true;
                hung.notify_all();
                hung.wait(hold, [this] { return !mtHung; });
            }
        }
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(system, 3);
        if (mtReplyAfterMs > 0 && clock.NowMs() < mtReplyAfterMs) {
            return 0;
        }
        if (mtNoReply) {
            return 0;
        }
        out->commandId = id;
        out->key = key;
        out->error = mtError;
        for (const MtCommand& c : mtCommands) {
            if (c.id == id) {
                out->value = mtFillShare * c.volume;
            }
        }
        return 1;
    }

    // Serves the threads' synchronised calls until the dispatch is idle again.
    void Run(int target) {
        dispatch->SignalBusy = 1;
        dispatch->SetSpreadPosition(target);
        for (int i = 0; i < 20000 && dispatch->SignalBusy != 0; ++i) {
            dispatcher.WaitAndServe(1);
        }
        ASSERT_EQ(dispatch->SignalBusy, 0);
        WorkerThread::ShutdownAll();
        dispatcher.ServePending();
    }

    std::vector<std::string> Log() const { return services.LogLines(); }
    int Logged(const std::string& prefix) const {
        return static_cast<int>(services.CallsStartingWith("AddLogLine " + prefix).size());
    }
    int Alerted(const std::string& prefix) const {
        return static_cast<int>(services.CallsStartingWith("ShowAlert " + prefix).size());
    }

    // A row of the Orders table, as the market-data thread would merge it.
    void ListOrder(double number, const char* secCode, const char* buySell, int qty) {
        std::lock_guard<CriticalSection> tables(locks.DDETablesLock);
        const int row = orders.RowCount;
        orders.SetRowCount(row + 1);
        orders.SetDouble(1, row, number);
        orders.SetText(2, row, secCode);
        orders.SetText(3, row, buySell);
        orders.SetDouble(4, row, qty);
        orders.SetDouble(5, row, 0);
        orders.SetText(6, row, "FILLED");
    }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher scopedDispatcher{dispatcher};
    PlainMainWindowServices services{&dispatcher};
    SharedLocks locks;
    DynTable orders;
    TradingStructure structure;
    std::unique_ptr<PositionDispatch> dispatch;
    bool scriptRunning = false;

    std::mutex mutex;
    std::vector<std::string> transactions;
    std::vector<int> ids;
    std::vector<QuikAnswer> answers;
    std::map<int, TransReplyEntry> replies;
    std::map<int, std::string> listed; // accepted, shown in the tables once answered
    std::set<int> taken;
    std::set<int> unread; // waiting in Gorrick's queue
    // The QUIK connections made so far, and what went into the queue of a later one.
    int connection = 1;
    std::vector<int> sentByNextConnection;
    // Runs once, on the thread, as it queues a transaction.
    std::function<void()> onSetCommand;
    // Runs once, on the thread, at the first reply poll.
    std::function<void()> onWait;
    std::vector<int> replySystems; // the systems whose replies were polled
    bool listOrders = true;
    bool confirmKills = true;
    std::vector<MtCommand> mtCommands;
    int mtError = 0;
    double mtFillShare = 1.0;
    bool mtNoReply = false;
    bool mtHung = false;
    bool mtHanging = false;
    bool gorrickHung = false;
    bool gorrickHanging = false;
    const std::thread::id windowThread = std::this_thread::get_id();
    std::condition_variable hung;
    std::uint64_t mtReplyAfterMs = 0;
    // The order number an accepted new order's reply gives; none: the one its row has.
    std::optional<double> replyNumber;

    // Once the fake's read hangs behind its lock (hanging), the dispatch has returned: the lock
    // the window and the order threads share is free, and the panel stays busy.
    void ExpectFreeWhileTheReadHangs(const bool& hanging) {
        {
            std::unique_lock<std::mutex> hold(mutex);
            ASSERT_TRUE(hung.wait_for(hold, std::chrono::seconds(60), [&] { return hanging; }));
        }
        ASSERT_TRUE(locks.SignalLock.try_lock());
        locks.SignalLock.unlock();
        EXPECT_EQ(dispatch->SignalBusy, 1);
    }

    // Lets the hung read go on, then serves until the dispatch ends and its threads are down.
    void ReleaseTheReadAndFinish(bool& hungRead) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            hungRead = false;
        }
        hung.notify_all();
        for (int i = 0; i < 20000 && dispatch->SignalBusy != 0; ++i)
            dispatcher.WaitAndServe(1);
        ASSERT_EQ(dispatch->SignalBusy, 0);
        WorkerThread::ShutdownAll();
        dispatcher.ServePending();
    }
};

} // namespace

TEST_F(DispatchTest, NothingToDoClearsTheBusyStateAtOnce) {
    AddLeg(0, "SBER", -1, 2, 100, 101);
    AddLeg(0, "GAZP", 1, -2, 50, 51);
    Run(5); // bounded to MaxQuantity 2: both legs are there already
    EXPECT_TRUE(transactions.empty());
    EXPECT_EQ(services.CallsStartingWith("UpdateTradePanel").size(), 1u);
}

// The bound keeps the target's sign; a maximum below zero (only a file could hold one) holds the
// spread flat rather than turning a buy into a sell.
TEST_F(DispatchTest, TheBoundKeepsTheSignOfTheTarget) {
    const struct {
        int max, target;
        double held;
    } cases[] = {
        {2, -5, -2}, {2, 5, 2}, {3, 1, 1}, {-3, 4, 0}, {-3, -4, 0}, {0, 3, 0},
    };
    // A short leg holds the spread's own sign.
    TradeInstrument* leg = AddLeg(1, "EURUSD", -1, 0, 1.2345, 1.2347);
    for (const auto& c : cases) {
        structure.MaxQuantity = c.max;
        leg->FilledVolume = 0;
        leg->Position = 0;
        mtCommands.clear();
        Run(c.target);
        EXPECT_DOUBLE_EQ(leg->FilledVolume.load(), c.held) << c.max << " " << c.target;
    }
}

TEST_F(DispatchTest, FractionalLotsAlreadyHeldStartNoLeg) {
    structure.MaxQuantity = 10;
    // 0.3 lots held, 3 x 0.1 wanted: equal at the precision the leg trades.
    TradeInstrument* leg = AddLeg(1, "EURUSD", -1, 0.3, 1.2345, 1.2347);
    leg->MinSharesCountStep = 0.1;
    dispatch->SignalBusy = 1;
    dispatch->SetSpreadPosition(3);
    EXPECT_EQ(dispatch->SignalBusy, 0);
    WorkerThread::ShutdownAll();
    dispatcher.ServePending();
    EXPECT_TRUE(mtCommands.empty());
}

TEST_F(DispatchTest, QuikLegClosesThenOpensWithTheExactTexts) {
    structure.TransID = 0; // raised to 1 before the first id
    AddLeg(0, "SBER", -1, 3, 100.03, 100.07);
    Run(-2);
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_EQ(transactions[0], "ACCOUNT=L01; CLIENT_CODE=CL1; TYPE=L; TRANS_ID=1; CLASSCODE=TQBR; "
                               "SECCODE=SBER; ACTION=NEW_ORDER; OPERATION=S; PRICE=99.03; "
                               "QUANTITY=3;");
    EXPECT_EQ(transactions[1], "ACCOUNT=L01; CLIENT_CODE=CL1; TYPE=L; TRANS_ID=2; CLASSCODE=TQBR; "
                               "SECCODE=SBER; ACTION=NEW_ORDER; OPERATION=S; PRICE=99.53; "
                               "QUANTITY=2;");
    EXPECT_EQ(Log(), (std::vector<std::string>{"reply 1", "reply 2"}));
    EXPECT_EQ(structure.TransID.load(), 3);
}

TEST_F(DispatchTest, QuikPricesFollowTheSlippageAndStepRules) {
    struct Case {
        int position, target;
        double offer, perc, step;
        const char* price;
    } cases[] = {
        {0, 1, 100.03, 0.5, 0.05, "PRICE=100.55;"},
        {0, 1, 100.03, 0.5, 0, "PRICE=100.53015;"},
        {0, 1, 0.0000001, 0, 0, "PRICE=0.0000001;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        transactions.clear();
        structure.ShortLegs.SetCount(0);
        TradeInstrument* leg = AddLeg(0, "SBER", -1, c.position, 1, c.offer);
        leg->DeltaOpenPriceType = 1;
        leg->DeltaOpenPricePerc = c.perc;
        leg->MinPriceStep = c.step;
        Run(c.target);
        ASSERT_EQ(transactions.size(), 1u);
        EXPECT_NE(transactions[0].find(c.price), std::string::npos) << transactions[0];
    }
}

TEST_F(DispatchTest, QuikFailuresLogTheirTextAndReportTheLeg) {
    struct Case {
        QuikAnswer answer;
        bool listed;
        const char* first;
        const char* second;
    } cases[] = {
        {QuikAnswer::RefuseAtGorrick, true, "Ошибка передачи транзакции в Gorrick.dll",
         "Ошибка при реализации сигнала по инструменту SBER"},
        {QuikAnswer::Refuse, true, "reply 1", "Ошибка при реализации сигнала по инструменту SBER"},
        {QuikAnswer::StatusThree, true, "library error 1",
         "Ошибка при реализации сигнала по инструменту SBER"},
        {QuikAnswer::NoReply, true, "Нет ответа от Ambrel",
         "Ошибка при реализации сигнала по инструменту SBER"},
        {QuikAnswer::Accept, false, "reply 1",
         "Исчерпано время ожидания подтверждения реализации сигнала по инструменту SBER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        services.ClearCalls();
        structure.TransID = 1;
        structure.ShortLegs.SetCount(0);
        AddLeg(0, "SBER", -1, 0, 100, 101);
        answers = {c.answer};
        listOrders = c.listed;
        scriptRunning = true;
        Run(1);
        EXPECT_EQ(Log(), (std::vector<std::string>{c.first, c.second}));
        EXPECT_EQ(services.CallsStartingWith("StopScript").size(), 1u);
    }
}

TEST_F(DispatchTest, WorkingOrdersAreCancelledFirstAndAnUnconfirmedKillStopsTheLeg) {
    TradeInstrument* leg = AddLeg(0, "SBER", -1, 0, 100, 101);
    leg->ActiveVolume = 2;
    orders.SetRowCount(2);
    const double numbers[] = {777, 778};
    const char* secCodes[] = {"SBER", "GAZP"};
    for (int row = 0; row < 2; ++row) {
        orders.SetDouble(1, row, numbers[row]);
        orders.SetText(2, row, secCodes[row]);
        orders.SetText(3, row, "B");
        orders.SetDouble(4, row, 5);
        orders.SetDouble(5, row, 2);
        orders.SetText(6, row, "ACTIVE");
    }
    confirmKills = false;
    Run(0);
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0], "CLASSCODE=TQBR; SECCODE=SBER; TRANS_ID=1; ACTION=KILL_ORDER; "
                               "ORDER_KEY=777;");
    EXPECT_EQ(Log().back(),
              "Исчерпано время ожидания подтверждения реализации сигнала по инструменту SBER");
    // Recounted from the table: 3 filled, 2 still working.
    EXPECT_EQ(leg->FilledVolume.load(), 3);
    EXPECT_EQ(leg->ActiveVolume.load(), 2);
}

TEST_F(DispatchTest, RecountKeepsTheFilledPartOfACancelledOrder) {
    TradeInstrument* leg = AddLeg(0, "SBER", -1, 0, 100, 101);
    leg->ActiveVolume = -4;
    orders.SetRowCount(1);
    orders.SetDouble(1, 0, 900);
    orders.SetText(2, 0, "SBER");
    orders.SetText(3, 0, "S");
    orders.SetDouble(4, 0, 10);
    orders.SetDouble(5, 0, 4);
    orders.SetText(6, 0, "ACTIVE");
    listOrders = false;
    Run(-6); // bounded to -2 units: the kill is confirmed, then 6 filled lots are over the target
    EXPECT_EQ(leg->ActiveVolume.load(), 0);
    EXPECT_EQ(leg->FilledVolume.load(), -6);
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_NE(transactions[1].find("OPERATION=B; PRICE=102; QUANTITY=4;"), std::string::npos)
        << transactions[1];
}

// No Orders-table handler runs here, as none may have run yet when the order is confirmed: the
// leg counts its confirmed orders itself, and the next dispatch sends nothing again.
TEST_F(DispatchTest, ConfirmedOrdersAreCountedBeforeTheLegReports) {
    TradeInstrument* leg = AddLeg(0, "SBER", -1, 0, 100, 101);
    Run(2);
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(leg->FilledVolume.load(), 2);
    Run(2);
    EXPECT_EQ(transactions.size(), 1u) << "the filled volume was sent again";
}

// An order the terminal accepted whose row the Orders table does not list yet, whatever became
// of the order after it: the leg takes no further order until the row is listed and counted.
struct UnlistedCase {
    const char* name;
    int position; // lots held before, bought in one listed order
    int target;
    std::vector<QuikAnswer> answers; // the first is accepted and listed late
    const char* next;                // the next order once the row is counted; null: none
};

void PrintTo(const UnlistedCase& c, std::ostream* os) {
    *os << c.name;
}

class AcceptedOrderListedLate : public DispatchTest,
                                public ::testing::WithParamInterface<UnlistedCase> {};

TEST_P(AcceptedOrderListedLate, IsCountedBeforeTheLegTradesAgain) {
    const UnlistedCase& c = GetParam();
    AddLeg(0, "SBER", -1, c.position, 100, 101);
    if (c.position != 0) {
        ListOrder(3000, "SBER", c.position > 0 ? "B" : "S", std::abs(c.position));
    }
    listOrders = false;
    answers = c.answers;
    Run(c.target);
    const std::size_t sent = c.answers.size();
    ASSERT_EQ(transactions.size(), sent);

    EXPECT_EQ(Alerted("Исчерпано время ожидания подтверждения реализации сигнала по инструменту "
                      "SBER. Новые заявки по инструменту не отправляются, пока заявка не появится "
                      "в таблице заявок"),
              1);
    Run(c.target);
    EXPECT_EQ(transactions.size(), sent) << "an order was sent again before its row was listed";
    EXPECT_EQ(Logged("Исход предыдущей заявки неизвестен, новая заявка не отправлена по "
                     "инструменту SBER"),
              1);

    const std::string& first = transactions[0];
    ListOrder(5000 + ids[0], "SBER", first.find("OPERATION=B") != std::string::npos ? "B" : "S",
              std::atoi(first.c_str() + first.find("QUANTITY=") + 9));
    listOrders = true;
    Run(c.target);
    if (c.next == nullptr) {
        EXPECT_EQ(transactions.size(), sent) << transactions.back();
    } else {
        ASSERT_EQ(transactions.size(), sent + 1);
        EXPECT_NE(transactions[sent].find(c.next), std::string::npos) << transactions[sent];
    }
}

INSTANTIATE_TEST_SUITE_P(
    DispatchTest, AcceptedOrderListedLate,
    ::testing::Values(
        // Listed after the confirmation time-out.
        UnlistedCase{"AfterTheConfirmationTimeout", 0, 1, {QuikAnswer::Accept}, nullptr},
        // +2 to -2: the closing sell is accepted, the opening one refused before the closing
        // order's row came.
        UnlistedCase{"ClosingAcceptedOpeningRefused",
                     2,
                     -2,
                     {QuikAnswer::Accept, QuikAnswer::Refuse},
                     "OPERATION=S; PRICE=99.5; QUANTITY=2;"}),
    [](const auto& info) { return std::string(info.param.name); });

// Accepted under an order number no row can have: the row that comes cannot be told from another
// order's, so the leg waits until QUIK is disconnected, then trades on what the table counts.
class AcceptedUnderANumberNoRowCanHave : public DispatchTest,
                                         public ::testing::WithParamInterface<double> {};

TEST_P(AcceptedUnderANumberNoRowCanHave, WaitsForADisconnect) {
    TradeInstrument* leg = AddLeg(0, "SBER", -1, 0, 100, 101);
    replyNumber = GetParam();
    Run(1);
    ASSERT_EQ(transactions.size(), 1u);
    ASSERT_EQ(orders.RowCount, 1) << "the terminal lists the order under its own number";
    Run(1);
    EXPECT_EQ(transactions.size(), 1u) << "the order was sent again";

    dispatch->QuikConnectionClosed();
    dispatch->QuikSystem = 1; // connected again
    dispatch->QuikTerminal = 0;
    {
        // The Orders table's handler, as it runs on every block.
        std::lock_guard<CriticalSection> tables(locks.DDETablesLock);
        leg->Lock();
        QuikTableHandlers::RecountOrders(orders, *leg);
        leg->Unlock();
    }
    Run(2);
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_NE(transactions[1].find("OPERATION=B; PRICE=101.5; QUANTITY=1;"), std::string::npos)
        << transactions[1];
}

INSTANTIATE_TEST_SUITE_P(DispatchTest, AcceptedUnderANumberNoRowCanHave,
                         ::testing::Values(0.0, -5001.0, std::nan("")), [](const auto& info) {
                             const double n = info.param;
                             return std::string(n == 0 ? "Zero" : n < 0 ? "Negative" : "NaN");
                         });

// A second row of the leg's security that no order can have, beside a buy of 2 that filled: the
// leg's position is not known, so it takes no order until the row reads again. A row of another
// security, or one with no security, stops nothing.
struct OrderRowCase {
    const char* name;
    double number;
    const char* secCode;
    const char* buySell;
    int qty;
    int balance;
    const char* status;
    bool stops;
};

void PrintTo(const OrderRowCase& c, std::ostream* os) {
    *os << c.name;
}

class OrderRowThatNoOrderCanHave : public DispatchTest,
                                   public ::testing::WithParamInterface<OrderRowCase> {
public:
    // The Orders table's handler, after a block changed the table.
    void Recount(TradeInstrument& leg) {
        std::lock_guard<CriticalSection> tables(locks.DDETablesLock);
        leg.Lock();
        QuikTableHandlers::RecountOrders(orders, leg);
        leg.Unlock();
    }
    void SetRow(int row, double number, const char* secCode, const char* buySell, int qty,
                int balance, const char* status) {
        std::lock_guard<CriticalSection> tables(locks.DDETablesLock);
        orders.SetDouble(1, row, number);
        orders.SetText(2, row, secCode);
        orders.SetText(3, row, buySell);
        orders.SetDouble(4, row, qty);
        orders.SetDouble(5, row, balance);
        orders.SetText(6, row, status);
    }
};

TEST_P(OrderRowThatNoOrderCanHave, StopsItsLegUntilItReads) {
    const OrderRowCase& c = GetParam();
    structure.MaxQuantity = 10;
    TradeInstrument* leg = AddLeg(0, "SBER", -1, 0, 100, 101);
    ListOrder(3000, "SBER", "B", 2);
    ListOrder(0, "", "", 0);
    SetRow(1, c.number, c.secCode, c.buySell, c.qty, c.balance, c.status);
    Recount(*leg);
    const std::string refused =
        "Строка таблицы заявок не распознана, новая заявка не отправлена по инструменту SBER";
    Run(3);
    Run(3);
    if (!c.stops) {
        ASSERT_EQ(transactions.size(), 1u);
        EXPECT_NE(transactions[0].find("OPERATION=B; PRICE=101.5; QUANTITY=1;"), std::string::npos)
            << transactions[0];
        EXPECT_EQ(Logged(refused), 0);
        return;
    }
    EXPECT_TRUE(transactions.empty()) << transactions[0];
    EXPECT_EQ(Logged(refused), 1) << ::testing::PrintToString(Log());

    // The terminal sends the row again as it should read: a sell of 1 that filled.
    SetRow(1, 4000, "SBER", "S", 1, 0, "FILLED");
    Recount(*leg);
    Run(3);
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_NE(transactions[0].find("OPERATION=B; PRICE=101.5; QUANTITY=2;"), std::string::npos)
        << transactions[0];
}

INSTANTIATE_TEST_SUITE_P(
    DispatchTest, OrderRowThatNoOrderCanHave,
    ::testing::Values(OrderRowCase{"NegativeQuantity", 4000, "SBER", "B", -3, 0, "FILLED", true},
                      OrderRowCase{"ZeroQuantity", 4000, "SBER", "B", 0, 0, "FILLED", true},
                      OrderRowCase{"NegativeBalance", 4000, "SBER", "B", 2, -1, "FILLED", true},
                      OrderRowCase{"BalanceAboveQuantity", 4000, "SBER", "S", 2, 5, "ACTIVE", true},
                      OrderRowCase{"NoSide", 4000, "SBER", "", 1, 0, "FILLED", true},
                      OrderRowCase{"NoStatus", 4000, "SBER", "B", 2, 2, "", true},
                      OrderRowCase{"NoNumber", 0, "SBER", "S", 1, 0, "FILLED", true},
                      OrderRowCase{"NumberNotANumber", std::nan(""), "SBER", "S", 1, 0, "FILLED",
                                   true},
                      // The buy of 2 listed twice.
                      OrderRowCase{"NumberListedTwice", 3000, "SBER", "B", 2, 0, "FILLED", true},
                      OrderRowCase{"OtherSecurity", 4000, "GAZP", "B", -3, 0, "FILLED", false},
                      OrderRowCase{"NoSecurity", 4000, "", "B", -3, 0, "FILLED", false}),
    [](const auto& info) { return std::string(info.param.name); });

// After a fresh export of the QUIK tables a leg's base settles: its thread sends nothing until
// the base is final and works out the volume from it; an order due while a new export settles
// waits too.
TEST_F(DispatchTest, ALegWhoseBaseSettlesWaitsForIt) {
    structure.MaxQuantity = 10;
    TradeInstrument* leg = AddLeg(0, "SBER", -1, 0, 100, 101);
    auto settleFromNow = [&] { leg->BaseSettlesAtMs = clock.NowMs() + BaseSettleMs; };
    // The thread asleep on the clock, its synchronised calls served meanwhile.
    auto awaitSleeper = [&] {
        while (clock.Waiters() < 1) {
            dispatcher.WaitAndServe(1);
        }
    };
    auto serve = [&] {
        for (int i = 0; i < 20000 && dispatch->SignalBusy != 0; ++i) {
            dispatcher.WaitAndServe(1);
        }
        ASSERT_EQ(dispatch->SignalBusy, 0);
        WorkerThread::ShutdownAll();
        dispatcher.ServePending();
    };
    clock.SetAutoAdvance(false);
    settleFromNow();
    dispatch->SignalBusy = 1;
    dispatch->SetSpreadPosition(3);
    awaitSleeper();
    EXPECT_TRUE(transactions.empty());
    // The positions' update shows a fill of 2 that the base had not: fixed again, the settle
    // starts anew.
    leg->Lock();
    leg->BasePosition = 2;
    settleFromNow();
    leg->Unlock();
    clock.Advance(BaseSettleMs - 1);
    awaitSleeper();
    EXPECT_TRUE(transactions.empty());
    clock.SetAutoAdvance(true);
    clock.Advance(1);
    ASSERT_NO_FATAL_FAILURE(serve());
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_NE(transactions[0].find("OPERATION=B; PRICE=101.5; QUANTITY=1;"), std::string::npos)
        << transactions[0];

    // A reversal whose closing order goes out as the tables are exported afresh.
    clock.SetAutoAdvance(false);
    onSetCommand = settleFromNow;
    dispatch->SignalBusy = 1;
    dispatch->SetSpreadPosition(-2);
    awaitSleeper();
    {
        std::lock_guard<std::mutex> guard(mutex);
        ASSERT_EQ(transactions.size(), 2u);
    }
    clock.SetAutoAdvance(true);
    clock.Advance(BaseSettleMs);
    ASSERT_NO_FATAL_FAILURE(serve());
    ASSERT_EQ(transactions.size(), 3u);
    EXPECT_NE(transactions[1].find("OPERATION=S; PRICE=99; QUANTITY=3;"), std::string::npos)
        << transactions[1];
    EXPECT_NE(transactions[2].find("OPERATION=S; PRICE=99.5; QUANTITY=2;"), std::string::npos)
        << transactions[2];
    EXPECT_EQ(leg->PositionLots(), -2);
    EXPECT_EQ(Logged("Ошибка"), 0) << ::testing::PrintToString(Log());
}

// Listed while the leg's working order is being cancelled: nothing is placed on the recount.
TEST_F(DispatchTest, ARowNoOrderCanHaveListedWhileCancellingStopsTheLeg) {
    structure.MaxQuantity = 10;
    TradeInstrument* leg = AddLeg(0, "SBER", -1, 0, 100, 101);
    leg->ActiveVolume = 2;
    orders.SetRowCount(1);
    orders.SetDouble(1, 0, 777);
    orders.SetText(2, 0, "SBER");
    orders.SetText(3, 0, "B");
    orders.SetDouble(4, 0, 2);
    orders.SetDouble(5, 0, 2);
    orders.SetText(6, 0, "ACTIVE");
    onWait = [this] { ListOrder(778, "SBER", "B", -3); };
    Run(3);
    ASSERT_EQ(transactions.size(), 1u) << transactions.back();
    EXPECT_NE(transactions[0].find("ACTION=KILL_ORDER; ORDER_KEY=777;"), std::string::npos);
    EXPECT_EQ(
        Logged(
            "Строка таблицы заявок не распознана, новая заявка не отправлена по инструменту SBER"),
        1)
        << ::testing::PrintToString(Log());
}

// The Orders table says the leg holds more lots than one order's QUANTITY can carry: no order
// goes out cut or wrapped to another volume or side.
TEST_F(DispatchTest, AVolumeNoOrderCanCarryIsNeverSent) {
    TradeInstrument* leg = AddLeg(0, "SBER", -1, 0, 100, 101);
    ListOrder(3000, "SBER", "B", 2000000000);
    ListOrder(3001, "SBER", "B", 2000000000);
    {
        std::lock_guard<CriticalSection> tables(locks.DDETablesLock);
        leg->Lock();
        QuikTableHandlers::RecountOrders(orders, *leg);
        leg->Unlock();
    }
    ASSERT_EQ(leg->FilledVolume.load(), 4e9);
    Run(0);
    EXPECT_TRUE(transactions.empty()) << transactions[0];
    EXPECT_EQ(Logged("Ошибка при реализации сигнала по инструменту SBER"), 1)
        << ::testing::PrintToString(Log());
}

TEST_F(DispatchTest, LegWithoutAQuoteGetsNoOrder) {
    AddLeg(0, "SBER", -1, 0, 100, 0);
    AddLeg(1, "EURUSD", 1, 0, 0, 0);
    Run(1);
    EXPECT_TRUE(transactions.empty());
    EXPECT_TRUE(mtCommands.empty());
    EXPECT_EQ(services.CallsStartingWith("AddLogLine Ошибка при реализации сигнала").size(), 2u);
}

TEST_F(DispatchTest, MetaTraderLegClosesThenOpensAndKeepsItsFill) {
    structure.MaxQuantity = 100;
    TradeInstrument* leg = AddLeg(1, "EURUSD", -1, 0.3, 1.2345, 1.2347);
    leg->MinSharesCountStep = 0.1;
    Run(-2);
    ASSERT_EQ(mtCommands.size(), 2u);
    EXPECT_EQ(mtCommands[0].type, -1);
    EXPECT_DOUBLE_EQ(mtCommands[0].volume, 0.3);
    EXPECT_DOUBLE_EQ(mtCommands[0].price, 1.2345);
    EXPECT_DOUBLE_EQ(mtCommands[0].slippage, 1.0);
    EXPECT_EQ(mtCommands[1].type, -2);
    EXPECT_DOUBLE_EQ(mtCommands[1].volume, 0.2);
    EXPECT_DOUBLE_EQ(mtCommands[1].slippage, 0.5);
    EXPECT_NE(mtCommands[0].id, mtCommands[1].id);
    EXPECT_EQ(Log()[0], "Отправлен сигнал продать 12:EURUSD, объем: 0.3, цена: 1.2345");
    EXPECT_DOUBLE_EQ(leg->FilledVolume.load(), -0.2);
    EXPECT_DOUBLE_EQ(leg->Position.load(), -0.2);
}

TEST_F(DispatchTest, MetaTraderReplyAtTheDeadlineIsUsed) {
    TradeInstrument* leg = AddLeg(1, "EURUSD", -1, 0, 1.2345, 1.2347);
    mtReplyAfterMs = clock.NowMs() + 60001; // just past the time-out
    Run(1);
    EXPECT_DOUBLE_EQ(leg->FilledVolume.load(), 1);
    EXPECT_EQ(services.CallsStartingWith("AddLogLine Исчерпано").size(), 0u);
}

TEST_F(DispatchTest, MetaTraderErrorsAndTimeouts) {
    struct Case {
        int error;
        bool noReply;
        const char* line;
        double filled;
    } cases[] = {
        {1, false, "Ошибка при реализации сигнала по инструменту 12:EURUSD", 0.3},
        {0, true,
         "Исчерпано время ожидания подтверждения реализации сигнала по инструменту "
         "12:EURUSD",
         0.0},
    };
    for (const Case& c : cases) {
        services.ClearCalls();
        mtCommands.clear();
        structure.ShortLegs.SetCount(0);
        TradeInstrument* leg = AddLeg(1, "EURUSD", -1, -0.3, 1.2345, 1.2347);
        mtError = c.error;
        mtNoReply = c.noReply;
        Run(1);
        // An error reply stops before the opening command; its fill still counts.
        EXPECT_EQ(mtCommands.size(), 1u);
        EXPECT_EQ(Log().back(), c.line);
        EXPECT_DOUBLE_EQ(leg->FilledVolume.load(), -0.3 + c.filled);
    }
}

TEST_F(DispatchTest, LeadingModeSendsTheFollowersToWhatTheSignalLegReached) {
    TradeInstrument* signal = AddLeg(1, "EURUSD", -1, 0, 1.2345, 1.2347);
    TradeInstrument* follower = AddLeg(0, "SBER", 1, 0, 100, 101);
    structure.SignalInstrument = signal;
    mtFillShare = 0.75; // 2 lots asked, 1.5 filled
    mtError = 1;
    Run(2);
    ASSERT_EQ(mtCommands.size(), 1u);
    EXPECT_EQ(mtCommands[0].type, 4); // opening buy of the signal leg
    EXPECT_DOUBLE_EQ(signal->FilledVolume.load(), 1.5);
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_NE(transactions[0].find("SECCODE=SBER; ACTION=NEW_ORDER; OPERATION=S; PRICE=99.5; "
                                   "QUANTITY=1;"),
              std::string::npos)
        << transactions[0];
    EXPECT_EQ(services
                  .CallsStartingWith(
                      "AddLogLine Не удалось реализовать весь объем по инструменту 12:EURUSD")
                  .size(),
              1u);
    // The confirmed sell is counted by the leg itself, not left to the table's handler.
    EXPECT_EQ(follower->FilledVolume.load(), -1);
}

TEST_F(DispatchTest, LeadingModeWithASignalLegAlreadyThereStillMovesTheFollowers) {
    structure.MaxQuantity = 10;
    // 0.3 lots held, 3 x 0.1 wanted: equal at the precision the leg trades.
    TradeInstrument* signal = AddLeg(1, "EURUSD", -1, 0.3, 1.2345, 1.2347);
    signal->MinSharesCountStep = 0.1;
    AddLeg(0, "SBER", 1, 0, 100, 101);
    structure.SignalInstrument = signal;
    Run(3);
    EXPECT_TRUE(mtCommands.empty());
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_NE(transactions[0].find("OPERATION=S; PRICE=99.5; QUANTITY=3;"), std::string::npos)
        << transactions[0];
}

TEST_F(DispatchTest, IdsAreUniqueAcrossLegsTradingTogether) {
    structure.MaxQuantity = 50;
    for (int i = 0; i < 6; ++i) {
        AddLeg(i % 2, ("L" + std::to_string(i)).c_str(), i < 3 ? -1 : 1, 0, 10, 11);
    }
    Run(40);
    std::vector<int> all = ids;
    for (const MtCommand& c : mtCommands) {
        all.push_back(c.id);
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), 6u);
}

TEST_F(DispatchTest, SignalLegThatFilledNothingWithoutAnErrorIsLoggedIncomplete) {
    TradeInstrument* signal = AddLeg(1, "EURUSD", -1, 0, 1.2345, 1.2347);
    AddLeg(0, "SBER", 1, 0, 100, 101);
    structure.SignalInstrument = signal;
    mtFillShare = 0; // answered "filled 0, no error"
    Run(1);
    EXPECT_EQ(Logged("Не удалось реализовать весь объем по инструменту 12:EURUSD"), 1)
        << ::testing::PrintToString(Log());
    EXPECT_TRUE(transactions.empty()) << "the followers went without a fill to follow";
}

// How a QUIK order of unknown outcome ends, and what the leg does next.
struct UnknownOutcomeCase {
    const char* name;
    std::function<void(DispatchTest&)> before;        // before the order is sent
    std::function<void(DispatchTest&, int id)> after; // after its time-out
    const char* quantity; // of the next order once the leg is free; null: still blocked
    const char* logged;   // a line the end logs ("": none)
    int position = 0;     // the leg's lots before the dispatch, bought in one listed order
    int target = 1;
    // What the terminal does with each order of the dispatch; the last one is taken unanswered.
    std::vector<QuikAnswer> answers = {QuikAnswer::Taken};
};

void PrintTo(const UnknownOutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class UnknownQuikOutcome : public DispatchTest,
                           public ::testing::WithParamInterface<UnknownOutcomeCase> {};

TransReplyEntry LateReply(int id, int replyCode, double orderNumber, const char* text) {
    TransReplyEntry r{};
    r.commandId = id;
    r.replyCode = replyCode;
    r.orderNumber = orderNumber;
    std::snprintf(r.message, sizeof r.message, "%s", text);
    return r;
}

TEST_P(UnknownQuikOutcome, BlocksTheLegUntilItEnds) {
    const UnknownOutcomeCase& c = GetParam();
    AddLeg(0, "SBER", -1, c.position, 100, 101);
    if (c.position != 0) {
        ListOrder(3000, "SBER", c.position > 0 ? "B" : "S", std::abs(c.position));
    }
    if (c.before) {
        c.before(*this);
    }
    answers = c.answers;
    scriptRunning = true;
    Run(c.target);
    const std::size_t sent = c.answers.size();
    ASSERT_EQ(transactions.size(), sent);
    const int id = ids.back();
    const std::string unknown = "Нет ответа от Ambrel, исход заявки неизвестен";
    const auto log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(
        std::vector<std::string>(log.end() - 2, log.end()),
        (std::vector<std::string>{
            unknown, "Исчерпано время ожидания подтверждения реализации сигнала по инструменту "
                     "SBER"}));
    EXPECT_EQ(Alerted(unknown + " SBER. Новые заявки по инструменту не отправляются, пока заявка "
                                "не появится в таблице заявок, не придет ответ на нее или QUIK не "
                                "будет отключен."),
              1);
    EXPECT_EQ(services.CallsStartingWith("StopScript").size(), 1u);

    // Every later dispatch (a script pass each) leaves the leg alone, logged once.
    Run(c.target);
    Run(c.target);
    EXPECT_EQ(transactions.size(), sent) << "a second order was sent";
    EXPECT_EQ(Logged("Исход предыдущей заявки неизвестен, новая заявка не отправлена по "
                     "инструменту SBER"),
              1);
    EXPECT_EQ(Alerted(""), 1);

    if (c.after) {
        c.after(*this, id);
    }
    Run(2);
    if (c.quantity == nullptr) {
        EXPECT_EQ(transactions.size(), sent) << "a second order was sent";
    } else {
        ASSERT_GT(transactions.size(), sent);
        EXPECT_NE(transactions[sent].find(std::string("QUANTITY=") + c.quantity + ";"),
                  std::string::npos)
            << transactions[sent];
    }
    if (*c.logged != '\0') {
        EXPECT_EQ(Logged(c.logged), 1) << ::testing::PrintToString(Log());
    }
}

INSTANTIATE_TEST_SUITE_P(
    DispatchTest, UnknownQuikOutcome,
    ::testing::Values(
        UnknownOutcomeCase{"StillUnknown", {}, {}, nullptr, ""},
        // The order was executed: its row is counted, so only the rest is bought.
        UnknownOutcomeCase{"ListedInTheOrdersTable",
                           {},
                           [](DispatchTest& t, int) { t.ListOrder(4001, "SBER", "B", 1); },
                           "1",
                           ""},
        // Rows that are not the order: another side, another quantity, or one listed before.
        UnknownOutcomeCase{"OtherRowsListed",
                           [](DispatchTest& t) { t.ListOrder(3999, "SBER", "B", 1); },
                           [](DispatchTest& t, int) {
                               t.ListOrder(4001, "SBER", "S", 1);
                               t.ListOrder(4002, "SBER", "B", 3);
                               t.ListOrder(4003, "GAZP", "B", 1);
                           },
                           nullptr, ""},
        UnknownOutcomeCase{"LateReplyAndItsRow",
                           {},
                           [](DispatchTest& t, int id) {
                               t.replies[id] = LateReply(id, 3, 7777, "late reply");
                               t.ListOrder(7777, "SBER", "B", 1);
                           },
                           "1",
                           "late reply"},
        // Accepted late: the leg waits on for its row.
        UnknownOutcomeCase{
            "LateReplyBeforeItsRow",
            {},
            [](DispatchTest& t, int id) { t.replies[id] = LateReply(id, 3, 7777, "late reply"); },
            nullptr,
            "late reply"},
        // Refused late: nothing was placed.
        UnknownOutcomeCase{
            "LateRefusal",
            {},
            [](DispatchTest& t, int id) { t.replies[id] = LateReply(id, 2, 0, "late refusal"); },
            "2",
            "late refusal"},
        // Disconnected, then connected again for the next order.
        UnknownOutcomeCase{"QuikDisconnected",
                           {},
                           [](DispatchTest& t, int) {
                               t.dispatch->QuikConnectionClosed();
                               t.dispatch->QuikConnectionOpened(1, 0);
                           },
                           "2",
                           ""},
        // +2 to -2: the closing sell of 2 is accepted and listed only after the opening sell of
        // 2 was taken. The closing order's row is this program's own: the leg waits on.
        UnknownOutcomeCase{
            "ReversalsClosingOrderListedLate",
            [](DispatchTest& t) { t.listOrders = false; },
            [](DispatchTest& t, int id) { t.ListOrder(5000 + id - 1, "SBER", "S", 2); },
            nullptr,
            "",
            2,
            -2,
            {QuikAnswer::Accept, QuikAnswer::Taken}},
        // Then the opening order's row: the leg holds -2 and a buy to +2 closes those first.
        UnknownOutcomeCase{"ReversalsOpeningOrderListed",
                           [](DispatchTest& t) { t.listOrders = false; },
                           [](DispatchTest& t, int id) {
                               t.ListOrder(5000 + id - 1, "SBER", "S", 2);
                               t.ListOrder(6000, "SBER", "S", 2);
                               t.listOrders = true;
                           },
                           "2",
                           "",
                           2,
                           -2,
                           {QuikAnswer::Accept, QuikAnswer::Taken}}),
    [](const auto& info) { return std::string(info.param.name); });

// How a MetaTrader command left unanswered ends, and the position the leg holds then.
struct UnansweredCase {
    const char* name;
    std::function<void(DispatchTest&, MTUpdateThread&)> after; // after its time-out
    int target;
    std::size_t commands; // sent in all, the timed-out one included
    double volume;        // of the last one
};

void PrintTo(const UnansweredCase& c, std::ostream* os) {
    *os << c.name;
}

class UnansweredMetaTraderCommand : public DispatchTest,
                                    public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(UnansweredMetaTraderCommand, BlocksTheLegUntilItEnds) {
    const UnansweredCase& c = GetParam();
    structure.MaxQuantity = 5;
    AddLeg(1, "EURUSD", -1, 0, 1.2345, 1.2347);
    std::atomic<uint8_t> familyConnected{1};
    auto positions = WorkerThread::Create<MTUpdateThread>(
        QuoteSourceContext{&locks, {}, &structure, &services}, nullptr, nullptr, familyConnected);
    mtNoReply = true;
    Run(1);
    ASSERT_EQ(mtCommands.size(), 1u);

    const std::string blocked =
        "Нет ответа на предыдущую команду, новая команда не отправлена по инструменту 12:EURUSD";
    Run(1);
    Run(1); // a script pass each: one line, one alert
    EXPECT_EQ(mtCommands.size(), 1u) << "a second order was sent";
    EXPECT_EQ(Logged(blocked), 1);
    EXPECT_EQ(Alerted(blocked + ". Новые команды по инструменту не отправляются, пока ответ на "
                                "предыдущую не будет учтен или MetaTrader не будет отключен."),
              1);
    EXPECT_EQ(Alerted(""), 1);

    c.after(*this, *positions);
    Run(c.target);
    ASSERT_EQ(mtCommands.size(), c.commands);
    EXPECT_DOUBLE_EQ(mtCommands.back().volume, c.volume);
    EXPECT_EQ(Logged(blocked), 1);
}

INSTANTIATE_TEST_SUITE_P(
    DispatchTest, UnansweredMetaTraderCommand,
    ::testing::Values(
        UnansweredCase{"StillUnanswered", [](DispatchTest&, MTUpdateThread&) {}, 2, 1, 1},
        // The reply is counted: the leg holds 1 and buys the other one.
        UnansweredCase{"ReplyCounted",
                       [](DispatchTest& t, MTUpdateThread&) { t.mtNoReply = false; }, 2, 2, 1},
        // Filled late, then closed by hand after the alert: the terminal's newer records hold,
        // and a close finds the leg flat.
        UnansweredCase{"NewerPositionRecordKept",
                       [](DispatchTest& t, MTUpdateThread& positions) {
                           positions.SetMTPosition(12, "EURUSD", 1);
                           positions.SetMTPosition(12, "EURUSD", 0);
                           t.mtNoReply = false;
                       },
                       0, 1, 1},
        UnansweredCase{"MetaTraderDisconnected",
                       [](DispatchTest& t, MTUpdateThread&) {
                           t.dispatch->MetaTraderConnectionClosed();
                           t.mtNoReply = false;
                       },
                       2, 2, 2},
        // New legs: a rebuild comes with MetaTrader disconnected.
        UnansweredCase{"LegsRebuilt",
                       [](DispatchTest& t, MTUpdateThread&) {
                           t.structure.Assign(*t.structure.Clone());
                           t.mtNoReply = false;
                       },
                       2, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A late reply is read while Ostrix's lock is held by a hung process: the window's thread neither
// waits for it nor holds the signal lock meanwhile, and the reply is counted once it comes.
TEST_F(DispatchTest, ALateReplyIsReadAwayFromTheWindowAndItsLocks) {
    AddLeg(1, "EURUSD", -1, 0, 1.2345, 1.2347);
    mtNoReply = true;
    Run(1);
    ASSERT_EQ(mtCommands.size(), 1u);

    {
        std::lock_guard<std::mutex> guard(mutex);
        mtHung = true;
        mtNoReply = false; // the reply is there, behind the hung lock
    }
    dispatch->SignalBusy = 1;
    dispatch->SetSpreadPosition(2);
    ASSERT_NO_FATAL_FAILURE(ExpectFreeWhileTheReadHangs(mtHanging));
    EXPECT_EQ(mtCommands.size(), 1u);

    ASSERT_NO_FATAL_FAILURE(ReleaseTheReadAndFinish(mtHung));
    // The late fill of one lot counted, then one more lot bought.
    ASSERT_EQ(mtCommands.size(), 2u);
    EXPECT_DOUBLE_EQ(mtCommands.back().volume, 1);
    EXPECT_EQ(Logged("Нет ответа на предыдущую команду"), 0);
}

// A block belongs to its leg (system, terminal, account and code), whatever object holds the
// leg: the QUIK leg rebuilt into new objects is still held, and another leg made in its place
// (where the allocator may well put it at the old leg's address) trades.
TEST_F(DispatchTest, ABlockFollowsItsLegThroughARebuildAndStopsNoOtherLeg) {
    AddLeg(0, "SBER", -1, 0, 100, 101);
    answers = {QuikAnswer::Taken};
    Run(1);
    ASSERT_EQ(transactions.size(), 1u);

    structure.Assign(*structure.Clone());
    Run(1);
    EXPECT_EQ(transactions.size(), 1u) << "the rebuilt leg was sent an order";
    EXPECT_EQ(Logged("Исход предыдущей заявки неизвестен"), 1) << ::testing::PrintToString(Log());

    std::unique_ptr<TradingStructure> copy = structure.Clone();
    copy->ShortLegs.SetCount(0);
    copy->Instruments.SetCount(0);
    structure.Assign(*copy); // the SBER leg goes, its memory is free
    AddLeg(0, "GAZP", -1, 0, 100, 101);
    services.ClearCalls();
    Run(1);
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_NE(transactions[1].find("SECCODE=GAZP"), std::string::npos) << transactions[1];
    EXPECT_EQ(Logged("Исход предыдущей заявки неизвестен"), 0) << ::testing::PrintToString(Log());
}

// QUIK is disconnected and connected again (as a new system) while an order waits for its reply.
struct ReconnectCase {
    const char* name;
    QuikAnswer answer;
    const char* line; // the order's log line
};

void PrintTo(const ReconnectCase& c, std::ostream* os) {
    *os << c.name;
}

class QuikReconnectedWhileWaiting : public DispatchTest,
                                    public ::testing::WithParamInterface<ReconnectCase> {};

// Still queued: it goes with the old connection, fails at once and is never sent. Taken: its
// outcome is unknown, but the disconnect has ended what the leg would wait for. Either way the
// wait is on the system it was queued by, and the leg trades again on the new connection.
TEST_P(QuikReconnectedWhileWaiting, FailsOrEndsTheWaitWithoutBlockingTheLeg) {
    const ReconnectCase& c = GetParam();
    AddLeg(0, "SBER", -1, 0, 100, 101);
    answers = {c.answer};
    onWait = [this] {
        dispatch->QuikConnectionClosed();
        dispatch->QuikConnectionOpened(2, 4);
    };
    Run(1);
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(Logged(c.line), 1) << ::testing::PrintToString(Log());
    EXPECT_EQ(Logged("Нет ответа от Ambrel, исход заявки неизвестен"),
              c.answer == QuikAnswer::Taken ? 1 : 0);
    EXPECT_EQ(std::set<int>(replySystems.begin(), replySystems.end()), std::set<int>{1})
        << "a reply was looked for on the new connection";

    replySystems.clear();
    Run(1);
    EXPECT_EQ(Logged("Исход предыдущей заявки"), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(transactions.size(), 2u) << "the leg stayed blocked";
}

INSTANTIATE_TEST_SUITE_P(
    DispatchTest, QuikReconnectedWhileWaiting,
    ::testing::Values(
        ReconnectCase{"Queued", QuikAnswer::NoReply,
                      "Ошибка при реализации сигнала по инструменту SBER"},
        ReconnectCase{
            "Taken", QuikAnswer::Taken,
            "Исчерпано время ожидания подтверждения реализации сигнала по инструменту SBER"}),
    [](const auto& info) { return std::string(info.param.name); });

// QUIK is disconnected and connected again while an order is being queued, after its thread has
// looked at the connection and before the transaction is in Gorrick's queue; the new connection
// gets the same system and terminal, as Gorrick hands out the lowest free ones. The order is in
// the old connection's queue before the close voids it, and fails; it never goes into the new
// connection's queue, whose bridge would send it.
TEST_F(DispatchTest, AQuikCloseWhileATransactionIsQueuedNeverHandsItToTheNextConnection) {
    AddLeg(0, "SBER", -1, 0, 100, 101);
    answers = {QuikAnswer::NoReply};
    std::atomic<bool> closing{false};
    std::atomic<bool> reconnected{false};
    std::atomic<bool> go{false};
    std::thread reconnect;
    std::thread watcher;
    onSetCommand = [&] {
        reconnect = std::thread([&] {
            closing = true;
            dispatch->QuikConnectionClosed();
            {
                // Gorrick deletes the system, its queue with it.
                std::lock_guard<std::mutex> guard(mutex);
                unread.clear();
                ++connection;
            }
            dispatch->QuikConnectionOpened(1, 0);
            reconnected = true;
        });
        // The queueing goes on once the reconnection is over, or once it has to wait for it.
        watcher = std::thread([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!reconnected && std::chrono::steady_clock::now() < until) {
                if (closing && !dispatch->QuikSendLock().try_lock())
                    break;
                if (closing)
                    dispatch->QuikSendLock().unlock();
                std::this_thread::yield();
            }
            go = true;
        });
        while (!go)
            std::this_thread::yield();
    };
    Run(1);
    reconnect.join();
    watcher.join();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(sentByNextConnection, std::vector<int>{}) << "sent by the next connection";
    EXPECT_EQ(Logged("Ошибка при реализации сигнала по инструменту SBER"), 1)
        << ::testing::PrintToString(Log());
    EXPECT_EQ(Logged("Нет ответа от Ambrel, исход заявки неизвестен"), 0);

    // The leg trades on the new connection.
    Run(1);
    EXPECT_EQ(transactions.size(), 2u) << "the leg stayed blocked";
}

// A late QUIK reply is read while Gorrick's lock is held by a hung Ambrel: the window's thread
// neither waits for it nor holds the signal lock meanwhile, and the reply is counted once it
// comes.
TEST_F(DispatchTest, ALateQuikReplyIsReadAwayFromTheWindowAndItsLocks) {
    AddLeg(0, "SBER", -1, 0, 100, 101);
    answers = {QuikAnswer::Taken};
    Run(1);
    ASSERT_EQ(transactions.size(), 1u);
    const int id = ids.back();

    {
        std::lock_guard<std::mutex> guard(mutex);
        gorrickHung = true;
        // Refused after all, behind the hung lock: nothing was placed.
        replies[id] = LateReply(id, 2, 0, "late refusal");
    }
    dispatch->SignalBusy = 1;
    dispatch->SetSpreadPosition(1);
    ASSERT_NO_FATAL_FAILURE(ExpectFreeWhileTheReadHangs(gorrickHanging));
    EXPECT_EQ(transactions.size(), 1u);

    ASSERT_NO_FATAL_FAILURE(ReleaseTheReadAndFinish(gorrickHung));
    // The refusal counted and logged: the leg is free, and its order goes again.
    EXPECT_EQ(Logged("late refusal"), 1) << ::testing::PrintToString(Log());
    EXPECT_EQ(Logged("Исход предыдущей заявки неизвестен"), 0);
    ASSERT_EQ(transactions.size(), 2u);
}
