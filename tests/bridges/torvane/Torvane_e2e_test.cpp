// Torvane as a program: the simulated SaxoTrader, Torvane and this test as the main program
// reading Venlow, three processes.
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/SpawnedProgram.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace kalvoris;
using kalvoris::exchange::QuoteEntry;

namespace {

constexpr int System = 6;

class TorvaneProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::SpawnedProgram::Built("torvane")) {
            GTEST_SKIP() << "torvane is built only with the GUI";
        }
        folder = (std::filesystem::temp_directory_path() /
                  ("torvane-e2e-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::create_directories(folder);
        test::loadExchangeLibrary(venlow);
    }
    void TearDown() override {
        torvane.Stop();
        saxo.Stop();
        std::filesystem::remove_all(folder);
    }

    bool NextQuote(const std::string& symbol, QuoteEntry& quote, int timeoutMs = 10000) {
        for (int i = 0; i < timeoutMs; ++i) {
            while (venlow.GetData(System, &quote) == 1) {
                if (symbol == quote.symbol) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    test::IpcTestNamespace ns;
    exchange::VenlowLibrary venlow;
    test::SpawnedProgram saxo;
    test::SpawnedProgram torvane;
    std::string folder;
};

} // namespace

TEST_F(TorvaneProgram, TicketPricesFlowToTheMainProgram) {
    std::ofstream(folder + "/saxo.ini") << "EURUSD|Forex Trade|1.0851|1.0853\n";
    ASSERT_TRUE(saxo.Start("saxotrader", {folder}));
    ASSERT_EQ(saxo.ReadLine(), "ready");
    ASSERT_EQ(venlow.SetRelation(System, 0, "EURUSD"), 1);
    ASSERT_TRUE(torvane.Start("torvane", {}));
    QuoteEntry quote{};
    ASSERT_TRUE(NextQuote("EURUSD", quote));
    EXPECT_EQ(quote.status, exchange::QUOTE_STATUS_LIVE);
    EXPECT_DOUBLE_EQ(quote.price1, 1.0853);
    EXPECT_DOUBLE_EQ(quote.price2, 1.0851);

    // Replaced whole, so the terminal never reads half a list.
    std::ofstream(folder + "/saxo.ini.new") << "EURUSD|Forex Trade|1.0855|1.0857\n";
    std::filesystem::rename(folder + "/saxo.ini.new", folder + "/saxo.ini");
    ASSERT_TRUE(NextQuote("EURUSD", quote));
    EXPECT_DOUBLE_EQ(quote.price2, 1.0855);

    // A second start ends at once.
    test::SpawnedProgram second;
    ASSERT_TRUE(second.Start("torvane", {}));
    EXPECT_EQ(second.Wait(10000), 0);
}
