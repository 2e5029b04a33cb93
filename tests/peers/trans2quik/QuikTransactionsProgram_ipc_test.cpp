// The simulated terminal's transaction program with the real transaction library, as Ambrel
// loads it from the QUIK folder.
#include "bridges/ambrel/Trans2Quik.h"
#include "peers/trans2quik/QuikOrdersSnapshot.h"
#include "peers/trans2quik/Trans2QuikEntryPoints.h"
#include "support/ChildProcess.h"
#include "support/SpawnedProgram.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace kalvoris;
using kalvoris::ambrel::Trans2Quik;
using kalvoris::quikpeer::QuikOrder;
using kalvoris::quikpeer::QuikOrdersSnapshot;

namespace {

// Each test gets a folder of its own, named by process id and test name, and the terminal program
// is started on it. Trans2Quik is loaded from that same folder, as it would be from the QUIK
// folder. TearDown clears the hooks before stopping the terminal, since a hook set by a test
// captures that test's locals by reference.
class QuikTransactionsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        folder = (std::filesystem::temp_directory_path() /
                  ("quik-tx-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        // Clears anything a previous run left under the same name, so the terminal starts on an
        // empty folder.
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(terminal.Start("quik-transactions", {folder}));
        // The terminal prints "ready" before the library is pointed at the folder, and reading
        // that line first puts the two steps in order.
        ASSERT_EQ(terminal.ReadLine(), "ready");
        t2q.path = folder;
        ASSERT_TRUE(t2q.Load());
    }
    void TearDown() override {
        Trans2Quik::SetHooks(nullptr, nullptr);
        terminal.Stop();
        std::filesystem::remove_all(folder);
    }

    // The terminal's order list once `done` holds for it (within a few seconds).
    template <class Pred> std::vector<QuikOrder> OrdersWhen(Pred done) {
        std::vector<QuikOrder> orders;
        // Polls at most 5000 times with a 1 ms sleep between reads, so about five seconds. On
        // time-out it gives the last list read, and the caller's ASSERT then reports its contents.
        for (int i = 0; i < 5000; ++i) {
            if (QuikOrdersSnapshot::Read(folder, orders) && done(orders)) {
                return orders;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return orders;
    }

    std::int32_t Send(const std::string& text, std::int32_t& replyCode, double& orderNumber,
                      std::string& message) {
        // The transaction id the library gives back is discarded. The result is the library's
        // code, and the tests expect 0 for a sent transaction.
        std::uint32_t transId = 0;
        return t2q.SendSyncTransaction(text, replyCode, transId, orderNumber, message);
    }

    test::IpcTestNamespace ns;
    std::string folder;
    test::SpawnedProgram terminal;
    Trans2Quik t2q;
};

} // namespace

TEST_F(QuikTransactionsProgram, OrdersAndCancellationsReachTheOrderList) {
    ASSERT_TRUE(t2q.Connect());
    EXPECT_TRUE(t2q.IsDllConnected());
    // Written after Connect, so it shapes only the answers to come. With fill=partial, the order
    // of 10 below is expected to keep a balance of 5.
    std::ofstream(folder + "/transactions.ini") << "fill=partial\n";
    std::int32_t replyCode = 0;
    double number = 0;
    std::string message;
    ASSERT_EQ(Send("ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=5; CLASSCODE=TQBR; SECCODE=SBER; "
                   "ACTION=NEW_ORDER; OPERATION=S; PRICE=250.1; QUANTITY=10;",
                   replyCode, number, message),
              0);
    // Reply code 3 is expected for each transaction the terminal accepts, the kill included.
    EXPECT_EQ(replyCode, 3);
    EXPECT_FALSE(message.empty());
    auto orders = OrdersWhen([](const auto& o) { return o.size() == 1; });
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].number, number);
    EXPECT_EQ(orders[0].buySell, "S");
    EXPECT_EQ(orders[0].quantity, 10);
    EXPECT_EQ(orders[0].balance, 5);
    EXPECT_EQ(orders[0].status, "ACTIVE");

    char key[64];
    // "%.0f" prints the order number with no fraction or exponent, e.g. 12345.0 becomes "12345",
    // as ORDER_KEY needs it.
    std::snprintf(key, sizeof key, "%.0f", number);
    ASSERT_EQ(Send(std::string("CLASSCODE=TQBR; SECCODE=SBER; TRANS_ID=6; ACTION=KILL_ORDER; "
                               "ORDER_KEY=") +
                       key + ";",
                   replyCode, number, message),
              0);
    EXPECT_EQ(replyCode, 3);
    // The count alone already holds from the first order, so the wait is on the status changing to
    // KILLED.
    orders = OrdersWhen([](const auto& o) { return o.size() == 1 && o[0].status == "KILLED"; });
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].status, "KILLED");
    // Killing the order leaves the partly filled balance as it was.
    EXPECT_EQ(orders[0].balance, 5);
    EXPECT_TRUE(t2q.Disconnect());
    EXPECT_FALSE(t2q.IsDllConnected());
}

TEST_F(QuikTransactionsProgram, SilentTerminalHoldsTheCallerUntilTheConnectionEnds) {
    ASSERT_TRUE(t2q.Connect());
    // answer=0 keeps the terminal from replying, so the send blocks and runs on another thread.
    std::ofstream(folder + "/transactions.ini") << "answer=0\n";
    auto pending = std::async(std::launch::async, [this] {
        std::int32_t replyCode = 0;
        double number = 0;
        std::string message;
        return Send("ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=9; CLASSCODE=TQBR; SECCODE=SBER; "
                    "ACTION=NEW_ORDER; OPERATION=B; PRICE=1; QUANTITY=1;",
                    replyCode, number, message);
    });
    // Still pending after 300 ms shows that the caller is held rather than failed.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Ending the connection is what releases the held caller, with DllNotConnected.
    terminal.Stop();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(pending.get(), quikpeer::DllNotConnected);
    EXPECT_FALSE(t2q.lastErrorMessage.empty());
    EXPECT_FALSE(t2q.IsDllConnected());
}

TEST_F(QuikTransactionsProgram, ConnectionEventsComeFromTheLibrarysThread) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> events;
    Trans2Quik::SetHooks(
        [&](std::int32_t event, std::int32_t, std::string) {
            std::lock_guard<std::mutex> guard(mutex);
            events.push_back(event);
            changed.notify_all();
        },
        nullptr);
    ASSERT_TRUE(t2q.Connect());
    auto waitFor = [&](std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        // If ten seconds pass with fewer than n events, the predicate form returns false and the
        // ASSERT fails.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
    };
    ASSERT_TRUE(waitFor(2));
    // Connect has produced two events. Each signal and the final stop adds one more, giving 10, 8,
    // 9, 8, 11 in all.
    terminal.Signal(SIGUSR1);
    ASSERT_TRUE(waitFor(3));
    terminal.Signal(SIGUSR2);
    ASSERT_TRUE(waitFor(4));
    terminal.Stop();
    ASSERT_TRUE(waitFor(5));
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(events, (std::vector<int>{10, 8, 9, 8, 11}));
}
