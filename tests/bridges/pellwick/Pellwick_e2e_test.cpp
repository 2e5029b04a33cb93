// Pellwick as a program: the simulated Integral feed, Pellwick and this test as the main program
// reading Venlow, three processes.
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/SpawnedProgram.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace kalvoris;
using kalvoris::exchange::QuoteEntry;

namespace {

constexpr int System = 4;

class PellwickProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::SpawnedProgram::Built("pellwick")) {
            GTEST_SKIP() << "pellwick is built only with the GUI";
        }
        folder = (std::filesystem::temp_directory_path() /
                  ("pellwick-e2e-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::create_directories(folder + "/kalvoris");
        test::loadExchangeLibrary(venlow);
        ASSERT_TRUE(feed.Start("integral-feed", {folder}));
        const std::string line = feed.ReadLine();
        ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
        std::ofstream(folder + "/kalvoris/pellwick.ini")
            << "FeedBaseUrl=http://127.0.0.1:" << line.substr(5) << "/rates/connect.html\n";
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        pellwick.Stop();
        feed.Stop();
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder);
    }

    // The next quote of `symbol` within timeoutMs.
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
    test::SpawnedProgram feed;
    test::SpawnedProgram pellwick;
    std::string folder;
};

} // namespace

TEST_F(PellwickProgram, RatesFlowFromTheFeedToTheMainProgram) {
    ASSERT_EQ(venlow.SetRelation(System, 0, "EUR/USD"), 1);
    ASSERT_TRUE(pellwick.Start("pellwick", {}));
    QuoteEntry quote{};
    ASSERT_TRUE(NextQuote("EUR/USD", quote));
    EXPECT_EQ(quote.status, exchange::QUOTE_STATUS_LIVE);
    EXPECT_DOUBLE_EQ(quote.price1, 1.08530);
    EXPECT_DOUBLE_EQ(quote.price2, 1.08512);

    // A later subscription arrives as a command.
    ASSERT_EQ(venlow.SetRelation(System, 0, "GBP/USD"), 1);
    ASSERT_EQ(venlow.SetCommand(System, 1, 0, "GBP/USD", exchange::MT_COMMAND_ADD_SYMBOL), 1);
    ASSERT_TRUE(NextQuote("GBP/USD", quote));
    EXPECT_DOUBLE_EQ(quote.price2, 1.26401);

    // A second start ends at once and leaves the first one serving.
    test::SpawnedProgram second;
    ASSERT_TRUE(second.Start("pellwick", {}));
    EXPECT_EQ(second.Wait(10000), 0);

    // Replaced whole: the feed reads it on every request while Pellwick polls.
    std::ofstream(folder + "/integral.ini.new") << "rate.EUR/USD=1.08600 1.08620\n";
    std::filesystem::rename(folder + "/integral.ini.new", folder + "/integral.ini");
    ASSERT_TRUE(NextQuote("EUR/USD", quote));
    EXPECT_DOUBLE_EQ(quote.price2, 1.08600);
}
