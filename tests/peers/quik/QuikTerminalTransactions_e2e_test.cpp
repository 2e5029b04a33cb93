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
                                   {"--scenario", folder.Write("s.txt", "export Orders\nserve\n"),
                                    "--service", kServiceName, "--quik-folder", quikFolder}));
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
