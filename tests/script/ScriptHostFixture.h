#pragma once

#include "core/execution/PositionDispatch.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptMarket.h"
#include "script/ScriptTester.h"
#include "script/ScriptThread.h"
#include "script/TCInterp.h"
#include "script/TVariantList.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvoris {

// The instrument type BasicSystemTester and BoundScriptTester are built with here; Series is left
// null unless a test sets it.
struct FixtureLeg {
    int SpredSide = 1;
    double MinSharesCountStep = 1;
    TMultiTimeSerie* Series = nullptr;
};

// A structure of two legs: a short SBER of account 5 with no quote yet that collects the
// "LegA" series, and a long GAZP of account 7 with a quote and no series.
class FakeMarket : public ScriptMarket {
public:
    struct Leg {
        std::string Code;
        int Account;
        int Side;
        LegQuote Quote;
        TMultiTimeSerie* Series;
    };
    std::vector<Leg> Legs;
    double Bid = 1.7976931348623157e308, Offer = 1.7976931348623157e308;
    int Balanced = 3, Unbalanced = 1, Trade = 2, Max = 4;
    bool Busy = false;
    std::vector<int> Targets;

    // Short legs are searched before long ones, so a code and account on both sides yields the
    // short leg's index; FindLeg("GAZP", 7) gives 1, and an unknown pair gives -1.
    int FindLeg(const std::string& code, int account) override {
        for (int side : {-1, 1})
            for (int i = 0; i < static_cast<int>(Legs.size()); ++i)
                if (Legs[i].Side == side && Legs[i].Code == code && Legs[i].Account == account)
                    return i;
        return -1;
    }
    // Any negative side counts as short and zero or above as long; index counts only legs of that
    // side, so GetLeg(1, 0) gives 1 and GetLeg(-1, 1) gives -1.
    int GetLeg(int side, int index) override {
        const int wanted = side < 0 ? -1 : 1;
        for (int i = 0; i < static_cast<int>(Legs.size()); ++i)
            if (Legs[i].Side == wanted && index-- == 0)
                return i;
        return -1;
    }
    LegQuote Quote(int leg) override { return Legs[leg].Quote; }
    TMultiTimeSerie* LegSeries(int leg) override { return Legs[leg].Series; }
    double SpreadBid() override { return Bid; }
    double SpreadOffer() override { return Offer; }
    int BalancedQuantity() override { return Balanced; }
    int UnbalancedQuantity() override { return Unbalanced; }
    int TradeQuantity() override { return Trade; }
    int MaxQuantity() override { return Max; }
    void SetMaxQuantity(int quantity) override { Max = quantity; }
    // The position dispatch's rule, recording the targets it would hand on.
    void SpreadCommand(int type, int units) override {
        const std::optional<int> target =
            PositionDispatch::CommandTarget(type, units, Balanced, Unbalanced);
        // Busy is set by the first accepted command and nothing shown clears it, so at most one
        // target is recorded per market; a command with no target leaves Busy unset.
        if (!target || Busy)
            return;
        Busy = true;
        Targets.push_back(*target);
    }
};

// Everything a ScriptThread works with, over five points of 5 January 2024 one minute apart
// from 10:00: spread bid 100 + i, offer 101 + i; the leg's bid 50 51 52 52 52 and offer
// 51 52 53 53 53; an indicator "MA" of 10 11 12 (missing) 14.
struct ScriptHost {
    kalvoris::SharedLocks locks;
    TCInterp interp;
    TTimeSeriesSet set;
    BasicSystemTester<FixtureLeg> tester;
    BoundScriptTester<FixtureLeg> boundTester{tester};
    kalvoris::PlainMainWindowServices services;
    TVariantList globals;
    FakeMarket market;
    BuiltinFunctionTable table{};
    std::shared_ptr<ScriptThread> thread;
    std::vector<std::string> errors;

    // fileFolder: where relative names of the file built-ins lie (the program's folder).
    explicit ScriptHost(kalvoris::MainThreadDispatcher* dispatcher = nullptr, int points = 5,
                        const std::string& fileFolder = "")
        : services(dispatcher) {
        // Each single-serie group is created and its one serie taken at once, so the loop below
        // pushes straight into the data.
        TTimeSerie* bid = AddGroup("Bid", {"Bid"})->Series.Items[0];
        TTimeSerie* offer = AddGroup("Offer", {"Offer"})->Series.Items[0];
        TMultiTimeSerie* leg = AddGroup("LegA", {"Bid", "Offer"});
        TTimeSerie* ma = AddGroup("MA", {"MA"})->Series.Items[0];
        const double legBid[] = {50, 51, 52, 52, 52};
        const double maValues[] = {10, 11, 12, MissingValue, 14};
        for (int i = 0; i < points; ++i) {
            set.Dates.Push(20240105);
            // Times are HHMMSS: i / 60 adds an hour and i % 60 a minute, so point 61 is 110100.
            set.Times.Push(100000 + (i / 60) * 10000 + (i % 60) * 100);
            bid->Data.Push(100 + i);
            offer->Data.Push(101 + i);
            // Points past the fifth repeat the last bid of 52 and offer of 53, and MA becomes 20,
            // so tests with 20 points see a flat leg after point 4.
            leg->Series.Items[0]->Data.Push(i < 5 ? legBid[i] : 52);
            leg->Series.Items[1]->Data.Push((i < 5 ? legBid[i] : 52) + 1);
            ma->Data.Push(i < 5 ? maValues[i] : 20);
        }
        // The tester reads the same set the thread gets through Parts.
        tester.Series = &set;
        // The short leg has an empty quote and owns the "LegA" group; the long leg has a quote and
        // no series.
        market.Legs = {{"SBER", 5, -1, {}, leg}, {"GAZP", 7, 1, {150.5, 151, 45296.25}, nullptr}};

        ScriptThread::Parts parts;
        parts.Locks = &locks;
        parts.Interp = &interp;
        parts.Tester = &boundTester;
        parts.Services = &services;
        parts.Series = &set;
        parts.Globals = &globals;
        parts.Market = &market;
        parts.Dispatcher = dispatcher;
        parts.FileFolder = fileFolder;
        thread = kalvoris::WorkerThread::Create<ScriptThread>(parts);
        // The table binds its built-ins to the thread, so it can only be filled once the thread
        // exists.
        FillBuiltinFunctionTable(table, thread.get());
        interp.AddGlobal("null", Variant::null());
        interp.BuiltinTable = table.data();
        // The lambda captures nothing so it converts to the plain callback; the host is reached
        // through ErrorData.
        interp.ErrorCallback = [](void* data, const std::string& message) {
            static_cast<ScriptHost*>(data)->errors.push_back(message);
        };
        interp.ErrorData = this;
    }

    // The group is linked into set.Groups before its series are added, and is returned so callers
    // can push into its series.
    TMultiTimeSerie* AddGroup(const char* name, std::vector<const char*> series) {
        auto* group = new TMultiTimeSerie(&set);
        group->Name = name;
        set.Groups.Push(group);
        for (const char* serie : series)
            group->Series.Push(new TTimeSerie(serie));
        return group;
    }

    // The script's text with lines joined by CR LF.
    static std::string Lines(std::initializer_list<const char*> list) {
        std::string text;
        for (const char* line : list)
            text += std::string(text.empty() ? "" : "\r\n") + line;
        return text;
    }
};

} // namespace kalvoris
