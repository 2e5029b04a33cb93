#pragma once

#include "core/series/TTimeSeriesSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace kalvoris {

namespace test {

// The engine over the build's program folder as the quote tests run it: started with its QUIK
// tables (their queues take every quote), every quote its own spread point, the session over the
// whole day; this thread is the main thread and serves the engine's window messages.
class EngineQuoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.Settings().SessionOpenTime = 0;
        engine.Settings().SessionCloseTime = 240000;
        ASSERT_TRUE(windowCreated) << window.error();
        engine.Start();
        engine.Series().TimeFrame = 0;
        std::string error;
        ASSERT_TRUE(engine.StartQuik(error)) << error;
    }
    void TearDown() override { engine.ShutDown(); }

    TradeInstrument* AddLeg(const std::string& code, int side, int account, TerminalCode kind) {
        auto* leg = new TradeInstrument;
        leg->SecCode = code;
        leg->SpredSide = side;
        leg->Account = account;
        leg->Terminal = static_cast<uint8_t>(kind);
        structure.Instruments.Append(leg);
        (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
        return leg;
    }

    // The main thread's loop: synchronised calls, DDE callbacks and the libraries' window
    // messages, until condition holds.
    bool ServeUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return condition();
            ipc::WindowMessage message{};
            while (window.receive(message))
                engine.Connections().OnWindowMessage(message.message);
            dispatcher.WaitAndServe(1);
        }
        return true;
    }

    // The leg has these prices and the last spread point shows the spread they make.
    bool Quoted(TradeInstrument* leg, double bid, double offer) {
        std::lock_guard<CriticalSection> lock(locks.SeriesLock);
        leg->Lock();
        const bool quoted = leg->Bid == bid && leg->Offer == offer;
        leg->Unlock();
        TTimeSeriesSet& series = engine.Series();
        const int points = series.Dates.Count;
        return quoted && points > 0 &&
               series.BidSerie()->Data.Items[points - 1] == structure.SpreadBid.load();
    }

    IpcTestNamespace ns{60000};
    ipc::MessageWindow window;
    bool windowCreated = window.create();
    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher scopedDispatcher{dispatcher};
    PlainMainWindowServices services{&dispatcher};
    Engine engine{services, {.ProgramFolder = KALVORIS_BIN_DIR, .Window = window.handle()}};
    TradingStructure& structure = engine.Structure();
    SharedLocks& locks = engine.Locks();
};

} // namespace test

} // namespace kalvoris
