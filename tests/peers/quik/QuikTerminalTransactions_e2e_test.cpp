// The simulated QUIK terminal's transaction side: orders sent through the transaction library
// come back as rows of its Orders table, poked into a DDE server of this process and decoded as
// the market-data thread does.
#include "bridges/ambrel/Trans2Quik.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TDdeExcel.h"

#include "support/ChildProcess.h"
#include "support/OwnerLoop.h"
#include "support/SpawnedProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

using namespace kalvoris;

namespace {

const char* const kServiceName = "Kalvoris";

class QuikTerminalTransactions : public ::testing::Test {
protected:
    kalvoris::test::IpcTestNamespace ns;
    TempFolder folder;
    OwnerLoop owner;
    TQuikDDEProvider provider;
    std::mutex tablesLock;
    std::unique_ptr<TDdeExcel> dde;
    kalvoris::test::SpawnedProgram terminal;
    kalvoris::ambrel::Trans2Quik t2q;
    std::string quikFolder;

    virtual std::string Scenario() const { return "export Orders\nserve\n"; }

    void SetUp() override {
        CreateQuikTables(provider);
        dde = std::make_unique<TDdeExcel>(kServiceName, owner.Executor());
        dde->OnPoke = [this](const std::string& topic, TPokeAction& action,
                             TIncomingQueue*& queue) {
            TQuikTable* table = provider.FindTable(topic);
            action = table ? paAccept : paReject;
            queue = table ? &table->Queue : nullptr;
        };
        quikFolder = folder.Path() + "/quik";
        ASSERT_TRUE(terminal.Start("quik-terminal",
                                   {"--scenario", folder.Write("s.txt", Scenario()), "--service",
                                    kServiceName, "--quik-folder", quikFolder}));
        ASSERT_TRUE(owner.ServeUntil([&] { return Drain(), true; }, 1));
        std::string line;
        ASSERT_TRUE(owner.ServeUntil(
            [&] {
                Drain();
                return !(line = terminal.ReadLine(1)).empty();
            },
            20000));
        ASSERT_EQ(line, "ready");
        t2q.path = quikFolder;
        ASSERT_TRUE(t2q.Load());
        ASSERT_TRUE(t2q.Connect());
    }
    void TearDown() override {
        t2q.Disconnect();
        terminal.Stop();
    }

    void Drain() {
        for (int i = 0; i < provider.Count(); ++i) {
            TQuikTable* table = provider.GetTable(i);
            int count;
            while (auto item = table->Queue.TakeFirst(count)) {
                table->ProcessBlock(*item, tablesLock);
            }
        }
    }

    double Send(const std::string& text) {
        std::int32_t replyCode = 0;
        std::uint32_t transId = 0;
        double number = 0;
        std::string message;
        EXPECT_EQ(t2q.SendSyncTransaction(text, replyCode, transId, number, message), 0);
        EXPECT_EQ(replyCode, 3) << message;
        return number;
    }

    DynTable& Orders() { return provider.GetTable(qtOrders)->Table; }
};

} // namespace

TEST_F(QuikTerminalTransactions, OrdersComeBackInTheOrdersTable) {
    std::ofstream(quikFolder + "/transactions.ini") << "fill=partial\n";
    const double number = Send("ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=3; CLASSCODE=TQBR; "
                               "SECCODE=SBER; ACTION=NEW_ORDER; OPERATION=S; PRICE=250; "
                               "QUANTITY=10;");
    ASSERT_TRUE(owner.ServeUntil(
        [&] {
            Drain();
            std::lock_guard<std::mutex> lock(tablesLock);
            return Orders().RowCount == 1;
        },
        10000));
    {
        std::lock_guard<std::mutex> lock(tablesLock);
        EXPECT_EQ(Orders().GetDouble(1, 0, 0), number);
        EXPECT_EQ(Orders().GetString(2, 0, "?"), "SBER");
        EXPECT_EQ(Orders().GetString(3, 0, "?"), "S");
        EXPECT_EQ(Orders().GetInt(4, 0, 0), 10);
        EXPECT_EQ(Orders().GetInt(5, 0, 0), 5);
        EXPECT_EQ(Orders().GetString(6, 0, "?"), "ACTIVE");
    }

    char key[32];
    std::snprintf(key, sizeof key, "%.0f", number);
    Send(std::string("CLASSCODE=TQBR; SECCODE=SBER; TRANS_ID=4; ACTION=KILL_ORDER; ORDER_KEY=") +
         key + ";");
    EXPECT_TRUE(owner.ServeUntil(
        [&] {
            Drain();
            std::lock_guard<std::mutex> lock(tablesLock);
            return Orders().GetString(6, 0, "?") == "KILLED";
        },
        10000));
    std::lock_guard<std::mutex> lock(tablesLock);
    EXPECT_EQ(Orders().RowCount, 1);
    EXPECT_EQ(Orders().GetInt(5, 0, 0), 5);
}

namespace {

// Balances that follow the fills, and an export restarted on the terminal's clock: the main
// program ignores its tables after a reconfiguration until they come afresh, and a Spot table
// sent afresh sets the legs' base positions, so it must hold the fills of the orders it lists.
class QuikTerminalRestart : public QuikTerminalTransactions {
protected:
    std::string Scenario() const override {
        return "spot SBER 0 10\nspot GAZP 7\nexport Spot\nexport Orders\nrestart 50\nserve\n";
    }

    // Blocks from row 1 each table has had so far.
    int fresh[QuikTableCount] = {};

    void SetUp() override {
        QuikTerminalTransactions::SetUp();
        // Blocks are applied only by Drain, on this thread.
        for (int t = 0; t < QuikTableCount; ++t)
            provider.GetTable(t)->OnClear = [this, t](TQuikTable&) { ++fresh[t]; };
    }

    // The balance column of the security's Spot row; -1 when it has none.
    int Balance(const std::string& code) {
        std::lock_guard<std::mutex> lock(tablesLock);
        DynTable& spot = provider.GetTable(qtSpot)->Table;
        for (int r = 0; r < spot.RowCount; ++r) {
            if (spot.GetString(1, r, "") == code)
                return spot.GetInt(2, r, 0);
        }
        return -1;
    }

    int SpotRows() {
        std::lock_guard<std::mutex> lock(tablesLock);
        return provider.GetTable(qtSpot)->Table.RowCount;
    }
};

TEST_F(QuikTerminalRestart, BalancesFollowTheFillsAndTheExportIsSentAfreshFromRowOne) {
    Send("ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=1; CLASSCODE=TQBR; SECCODE=SBER; "
         "ACTION=NEW_ORDER; OPERATION=B; PRICE=250; QUANTITY=3;");
    std::ofstream(quikFolder + "/transactions.ini") << "fill=partial\n";
    Send("ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=2; CLASSCODE=TQBR; SECCODE=SBER; "
         "ACTION=NEW_ORDER; OPERATION=S; PRICE=250; QUANTITY=4;");
    // A security with a row but no lot size keeps its balance; one without a row gets none.
    Send("ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=3; CLASSCODE=TQBR; SECCODE=GAZP; "
         "ACTION=NEW_ORDER; OPERATION=B; PRICE=150; QUANTITY=2;");
    Send("ACCOUNT=A; CLIENT_CODE=C; TYPE=L; TRANS_ID=4; CLASSCODE=TQBR; SECCODE=LKOH; "
         "ACTION=NEW_ORDER; OPERATION=B; PRICE=150; QUANTITY=2;");
    // Bought 3 lots, then sold 2 of 4: one lot of ten shares is held.
    ASSERT_TRUE(owner.ServeUntil(
        [&] {
            Drain();
            return Balance("SBER") == 10;
        },
        20000))
        << Balance("SBER");
    // Exports from row 1 come again and again, each with the balances as they stand.
    const int spotExports = fresh[qtSpot];
    ASSERT_TRUE(owner.ServeUntil(
        [&] {
            Drain();
            return fresh[qtSpot] >= spotExports + 2 && fresh[qtOrders] >= 3;
        },
        20000));
    EXPECT_EQ(Balance("SBER"), 10);
    EXPECT_EQ(Balance("GAZP"), 7);
    EXPECT_EQ(SpotRows(), 2);
    {
        std::lock_guard<std::mutex> lock(tablesLock);
        EXPECT_EQ(Orders().RowCount, 4);
    }
    // Tables the terminal never exported are not started by a restart.
    EXPECT_EQ(fresh[qtParams], 0);
    EXPECT_EQ(fresh[qtChanges], 0);
}

} // namespace
