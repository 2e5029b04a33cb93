/*
 * Gives the market-data tests a DDEUpdateThread built in SetUp from the fixture's own fields, so
 * each test reads and changes the same structure, series, provider tables, locks and recorded
 * window calls that the thread uses. The helpers add legs, build exchange quote records and
 * timestamped incoming items, and read the last point of the series. TearDown stops the thread
 * only if a test has started it. Tests that call its methods directly never start it, and they run
 * everything on the test thread.
 */
#pragma once

#include "core/marketdata/DDEUpdateThread.h"
#include "core/marketdata/TIncomingItem.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "core/series/SpreadPointWriter.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/DateTime.h"

#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace kalvoris {

// A market-data thread over its own structure, series set, indicators, QUIK tables and project
// settings.
class MarketDataTest : public ::testing::Test {
protected:
    TradingStructure structure;
    TTimeSeriesSet series;
    TSerieFunctionSet functions;
    TQuikDDEProvider provider;
    kalvoris::SharedLocks locks;
    kalvoris::ProjectSettings settings;
    kalvoris::PlainMainWindowServices services;
    // Members are built in declaration order, so points must stay below series, functions,
    // structure and settings, which it is bound to.
    SpreadPointWriter points{series, functions, structure, settings};
    // Left empty, the thread's Text lambda gives back each key unchanged. It is read at every
    // call, so a test may set it after SetUp.
    std::function<std::string(const std::string&)> text;
    // Where the thread's synchronised and posted calls go; null: they run on the thread itself.
    kalvoris::MainThreadDispatcher* dispatcher = nullptr;
    std::shared_ptr<DDEUpdateThread> thread;

    // The dispatcher is read only here, so a derived fixture must set it before calling this
    // SetUp.
    void SetUp() override {
        AddSpreadGroups(series);
        series.TimeFrame = 0;
        CreateQuikTables(provider);
        thread = kalvoris::WorkerThread::Create<DDEUpdateThread>(DDEUpdateContext{
            .Structure = structure,
            .Points = points,
            .Provider = provider,
            .Locks = locks,
            .Settings = settings,
            .Services = services,
            .Text = [this](const std::string& key) { return text ? text(key) : key; },
            .Dispatcher = dispatcher,
        });
    }

    // Terminate alone is not enough: WaitFor keeps the thread from touching the fixture's members
    // while they are destroyed.
    void TearDown() override {
        if (thread->Started()) {
            thread->Terminate();
            thread->WaitFor();
        }
    }

    // The sign of side picks the list: a negative side goes to ShortLegs, and zero or positive
    // goes to LongLegs. Every leg is also appended to Instruments.
    TradeInstrument* AddLeg(const std::string& code, int side, int account = 0,
                            uint8_t terminal = TerminalMetaTrader) {
        auto* leg = new TradeInstrument;
        leg->SecCode = code;
        leg->SpredSide = side;
        leg->Account = account;
        leg->Terminal = terminal;
        structure.Instruments.Append(leg);
        (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
        return leg;
    }

    static kalvoris::exchange::QuoteEntry Entry(const char* symbol, int key, double offer,
                                                double bid, int status = 0) {
        kalvoris::exchange::QuoteEntry e{};
        e.key = key;
        // At most sizeof(e.symbol) bytes are copied and no NUL is added, so a symbol that fills
        // the field stays unterminated. Shorter ones end in the zeros of e{}.
        std::memcpy(e.symbol, symbol, std::min(std::strlen(symbol), sizeof(e.symbol)));
        // Every record says 16.12.2024 09:30:15. The arrival time is set separately by Item.
        e.day = 16;
        e.month = 12;
        e.year = 2024;
        e.hour = 9;
        e.minute = 30;
        e.second = 15;
        e.price1 = offer;
        e.price2 = bid;
        e.status = status;
        return e;
    }

    // An item of kind with payload, stamped 16 December 2024 at h:m:s.ms.
    template <class T>
    static std::unique_ptr<TIncomingItem> Item(int kind, T payload, int h = 12, int m = 0,
                                               int s = 0, int ms = 0) {
        // The timestamp is the date plus the time of day, in the same form the tests compare
        // QuoteTime against.
        return TIncomingItem::Make(kind, std::move(payload),
                                   EncodeDate(2024, 12, 16) + EncodeTime(h, m, s, ms));
    }

    TQuikTable& HistoryTable() { return *provider.GetTable(qtParams); }

    int Points() const { return series.Dates.Count; }
    // These index Points() - 1 and need at least one point, so tests assert Points() before
    // calling them.
    double LastBid() const { return series.BidSerie()->Data.Items[Points() - 1]; }
    double LastTime() const { return series.Times.Items[Points() - 1]; }
    int LastDate() const { return static_cast<int>(series.Dates.Items[Points() - 1]); }
};

} // namespace kalvoris
