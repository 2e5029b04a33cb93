// The command client against the simulated MetaTrader side, a separate process, through Ostrix.
#include "core/marketdata/sources/MTCommandClient.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/TradingStructure.h"
#include "platform/ipc/FileMapping.h"
#include "support/MetaTraderSideTest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kalvoris;

namespace {

// The base runs the simulated MetaTrader side as a separate process under Key. The client sends
// its commands to it through ostrix, and Behave hands the side a behaviour text such as
// notready=2.
class MTCommandClientTest : public test::MetaTraderSideTest {
protected:
    void SetUp() override {
        MetaTraderSideTest::SetUp();
        // TransID and counted start equal, so the first Sent counts from zero.
        structure.TransID = 501;
        counted = 501;
    }

    // Commands sent since the last call.
    size_t Sent() {
        // The growth of structure.TransID is the number of commands sent. counted moves up, so the
        // next call counts only newer ones.
        const int now = structure.TransID;
        const size_t sent = static_cast<size_t>(now - counted);
        counted = now;
        return sent;
    }

    // The map the terminal reported last is gone once the client asked it to close it.
    static bool MapExists(int map) {
        ipc::FileMapping mapping;
        // Opening by name succeeds only while the map named from Key and the given number still
        // exists.
        return mapping.open("OstrixFileMap_" + std::to_string(Key) + "_" + std::to_string(map)) ==
               ipc::FileMapping::Result::Ok;
    }

    // services and structure are declared before client, and members are initialised in
    // declaration order, so both exist when the client is built with them.
    PlainMainWindowServices services;
    ::TradingStructure structure;
    int counted = 0;
    MTCommandClient client{ostrix, System, services, structure, {.Terminal = Key}};
};

// Returns the EErr that call throws. If nothing is thrown, it returns code 0, so a test expecting
// a negative code fails visibly.
template <typename F> EErr Raised(F&& call) {
    try {
        call();
    } catch (const EErr& e) {
        return e;
    }
    return EErr(0, "nothing raised");
}

TEST_F(MTCommandClientTest, AnswersSymbolQueriesWithFreshIds) {
    double value = 0;
    EXPECT_EQ(client.GetMTMarketInfo("EURUSD", 9, value), 0);
    EXPECT_DOUBLE_EQ(value, 1.2345);
    std::string text;
    EXPECT_EQ(client.GetMTSymbolInfo("USDJPY", 0, text, value), 0);
    EXPECT_EQ(text, "USDJPY");
    EXPECT_EQ(value, 3);
    EXPECT_EQ(client.GetMTSymbolCount(), 4);
    EXPECT_EQ(client.GetMTSymbol(3), "XAUUSD");
    // Taken from the structure's counter that the order side shares.
    EXPECT_EQ(Sent(), 4u);
    // Four commands moved the counter from 501 to 505, and 505 is the id handed out next.
    EXPECT_EQ(structure.NextTransID(), 505);
}

TEST_F(MTCommandClientTest, CommandFailuresCarryTheirCodesAndMessages) {
    double value = 0;
    std::string text;
    // An error reply from the side gives code -3 for both queries. The message names the command
    // and the side's error, 1.
    EErr e = Raised([&] { client.GetMTMarketInfo("NOSUCH", 9, value); });
    EXPECT_EQ(e.Code, -3);
    EXPECT_EQ(e.Message, "Command MT_COMMAND_GET_MARKET_INFO return error 1");
    e = Raised([&] { client.GetMTSymbolInfo("NOSUCH", 0, text, value); });
    EXPECT_EQ(e.Code, -3);
    EXPECT_EQ(e.Message, "Command MT_COMMAND_GET_SYMBOL_INFO return error 1");

    client.Settings.Terminal = 99; // no relation: the command cannot even be queued
    // With no relation for terminal 99, the market-info query fails with -1 before any reply is
    // awaited.
    e = Raised([&] { client.GetMTMarketInfo("EURUSD", 9, value); });
    EXPECT_EQ(e.Code, -1);
    EXPECT_EQ(e.Message, "Set command MT_COMMAND_GET_MARKET_INFO error");

    // Key is restored first, so what fails next is the missing reply, not the queueing.
    client.Settings.Terminal = Key;
    side.Stop();
    // The wait for the stopped side is shortened to 300 ms. GetMTSymbolInfo reports that timeout
    // as -2.
    client.Settings.CommandTimeoutMs = 300;
    e = Raised([&] { client.GetMTSymbolInfo("EURUSD", 0, text, value); });
    EXPECT_EQ(e.Code, -2);
    EXPECT_EQ(e.Message, "Timeout command MT_COMMAND_GET_SYMBOL_INFO response");
}

TEST_F(MTCommandClientTest, BarsCountWaitsForAStableCount) {
    Behave("notready=2\n");
    EXPECT_EQ(client.GetMTBarsCount("EURUSD", 60), 100);
    // two not-ready replies, then the count four times over
    EXPECT_EQ(Sent(), 6u);
}

TEST_F(MTCommandClientTest, NotReadyTerminalTimesOut) {
    Behave("notready=1000\n");
    // Against a side that is not ready 1000 times, the 1500 ms data timeout ends the wait first,
    // with -4.
    client.Settings.DataTimeoutMs = 1500;
    const EErr e = Raised([&] { client.GetMTBarsCount("EURUSD", 60); });
    EXPECT_EQ(e.Code, -4);
    EXPECT_EQ(e.Message, "Timeout GetMTBarsCount function");

    double value = 7;
    // The bar queries return -2 instead of throwing, and leave value at its 7.
    EXPECT_EQ(client.GetMTBarIndex("EURUSD", 60, 0, 5, 0, value), -2);
    EXPECT_EQ(client.GetMTBarInfo("EURUSD", 60, 0, 5, 0, 0, value), -2);
    EXPECT_EQ(value, 7);
}

TEST_F(MTCommandClientTest, BarQueriesRetryWhileNotReady) {
    // One not-ready reply is retried past, and both queries then return 0 with their values.
    Behave("notready=1\n");
    double value = 0;
    EXPECT_EQ(client.GetMTBarInfo("EURUSD", 60, 0, 4, 0, 0, value), 0);
    EXPECT_NEAR(value, 1.1043, 1e-12);
    EXPECT_EQ(client.GetMTBarIndex("EURUSD", 60, 0, 17, 0, value), 0);
    EXPECT_EQ(value, 17);
}

TEST_F(MTCommandClientTest, SeriesComeThroughTheFileMapAndTheMapIsClosed) {
    // Each kind is read as 3 values through the file map and checked against the side's numbers.
    struct Case {
        int kind;
        std::vector<double> expected;
    } cases[] = {
        {5, {1.1003, 1.1013, 1.1023}},
        {0, {20240101, 20240102, 20240103}},
        {1, {100000, 100100, 100200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DynArray<double> values;
        ASSERT_EQ(client.GetMTSerie("EURUSD", 60, 0, 3, 0, c.kind, values), 0);
        ASSERT_EQ(values.Count, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(values.Items[i], c.expected[i], 1e-12);
        }
        EXPECT_FALSE(MapExists(0));
    }
    // Three series calls made three StepProgress calls.
    EXPECT_EQ(services.CallsStartingWith("StepProgress").size(), 3u);
}

TEST_F(MTCommandClientTest, SeriesFaultsRaiseTheirCodesAndStillCloseTheMap) {
    // A short data timeout keeps the held-lock case brief.
    client.Settings.DataTimeoutMs = 500;
    struct Case {
        const char* behaviour;
        int count;
        int code;
        std::string message;
        size_t commands; // 203, then the 204 of the clean-up when a map was reported
    } cases[] = {
        {"", 0, -4, "Error FileMap object number", 1},
        {"fail.203=5\n", 4, -2, "Command MT_COMMAND_FILE_MAP_SERIE return error 5", 1},
        {"mapnumber=3\n", 4, -6, "Error open file mapping OstrixFileMap_7_3", 2},
        {"shortmap=1\n", 10, -9, "Data reading error", 2},
        {"holdmaplock=1\n", 4, -8, "Timeout mutex OstrixFileMapMutex_7_0", 2},
    };
    // Every case ends with map 0 gone, whether the series call fails early or late. The cases with
    // 2 commands are those where a 204 followed the 203.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Behave(c.behaviour);
        // This call resets the count, so each case counts only its own commands.
        Sent();
        DynArray<double> values;
        const EErr e = Raised([&] { client.GetMTSerie("EURUSD", 60, 0, c.count, 0, 5, values); });
        EXPECT_EQ(e.Code, c.code);
        EXPECT_EQ(e.Message, c.message);
        EXPECT_EQ(Sent(), c.commands);
        EXPECT_FALSE(MapExists(0));
    }
}

TEST_F(MTCommandClientTest, CleanUpGivesUpOnASilentTerminalAndKeepsTheFirstError) {
    // The terminal keeps the map's lock, so the read times out, and never answers the 204 of the
    // clean-up.
    Behave("holdmaplock=1\nsilent=204\n");
    // The data timeout ends the read under the held lock. The command timeout then bounds the wait
    // for the unanswered 204.
    client.Settings.DataTimeoutMs = 300;
    client.Settings.CommandTimeoutMs = 400;
    DynArray<double> values;
    const EErr e = Raised([&] { client.GetMTSerie("EURUSD", 60, 0, 4, 0, 5, values); });
    // The first error, -8 for the lock, is kept, not replaced by the clean-up's timeout.
    EXPECT_EQ(e.Code, -8);
    EXPECT_EQ(e.Message, "Timeout mutex OstrixFileMapMutex_7_0");
    // The two commands are the 203 and the clean-up's 204.
    EXPECT_EQ(Sent(), 2u);
    // Unserved, the 204 left the map open.
    EXPECT_TRUE(MapExists(0));
}

TEST_F(MTCommandClientTest, SilentOrFailingMapCommandsRaiseTheirCodes) {
    // Generous, as every case waits for it to pass at least once.
    client.Settings.CommandTimeoutMs = 3000;
    struct Case {
        const char* behaviour;
        int code;
        std::string message;
        size_t commands; // the 204 of the clean-up follows a failed 204 as well
    } cases[] = {
        {"silent=203\n", -3, "Timeout command MT_COMMAND_FILE_MAP_SERIE response", 1},
        {"fail.204=6\n", -11, "Command MT_COMMAND_CLOSE_FILE_MAP return error 6", 3},
        {"silent=204\n", -12, "Timeout command MT_COMMAND_CLOSE_FILE_MAP response", 3},
    };
    // A failing or silent 204 is followed by the clean-up's own 204, which makes 3 commands. A
    // silent 203 is followed by nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Behave(c.behaviour);
        Sent();
        DynArray<double> values;
        const EErr e = Raised([&] { client.GetMTSerie("EURUSD", 60, 0, 3, 0, 5, values); });
        EXPECT_EQ(e.Code, c.code);
        EXPECT_EQ(e.Message, c.message);
        EXPECT_EQ(Sent(), c.commands);
    }
}

} // namespace
