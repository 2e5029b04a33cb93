#pragma once

#include "exchange/Ostrix.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/QuoteBridgeTestKit.h"
#include "support/SpawnedProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace kalvoris {

namespace test {

// The simulated MetaTrader side as its own process, serving terminal Key to system System
// through Ostrix, in a namespace and folder of the test's own.
class MetaTraderSideTest : public ::testing::Test {
protected:
    static constexpr int Key = 7;
    static constexpr int System = 2;

    void SetUp() override {
        loadExchangeLibrary(ostrix);
        ASSERT_EQ(ostrix.SetRelation(System, Key, "EURUSD"), 1);
        ASSERT_TRUE(side.Start("metatrader-side", {std::to_string(Key), folder}));
        ASSERT_EQ(side.ReadLine(), "ready");
    }
    void TearDown() override { side.Stop(); }

    // The simulator's switches, replaced whole: it reads them while it runs.
    void Behave(const std::string& text) { ReplaceFile(folder + "/metatrader.ini", text); }

    IpcTestNamespace ns;
    TempFolder temp;
    const std::string folder = temp.Path();
    exchange::OstrixLibrary ostrix;
    SpawnedProgram side;
};

} // namespace test

} // namespace kalvoris
