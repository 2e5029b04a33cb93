#pragma once

#include "ServeCallsUntil.h"
#include "core/execution/PositionDispatch.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "exchange/Ostrix.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/WorkerThread.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace kalvoris {

// The program's own order side (the engine's, with the script's trade commands bound to it)
// over a MetaTrader library that fills every command at once: a two-leg spread (short EURUSD,
// long GBPUSD, one lot a unit) and the real position dispatch with its realisation threads.
// Build it on the thread that serves dispatcher.
struct LiveOrderSide {
    struct Command {
        std::string Symbol;
        double Volume; // signed: a sell below 0
        bool operator==(const Command&) const = default;
        friend void PrintTo(const Command& c, std::ostream* out) {
            *out << c.Symbol << " " << c.Volume;
        }
    };

    explicit LiveOrderSide(kalvoris::MainThreadDispatcher& dispatcher,
                           kalvoris::PlainMainWindowServices& services)
        : dispatcher(dispatcher),
          engine(services, {.ProgramFolder = folder.Path(), .Dispatcher = &dispatcher}),
          structure(engine.Structure()) {
        Filler() = this;
        // No library in the folder: the fake's two entries are the only ones bound.
        engine.Start();
        engine.Ostrix().SetCommand = [](int, int id, int, const char* symbol, int type,
                                        double volume, double, double, double, double) {
            LiveOrderSide* self = Filler();
            std::lock_guard guard(self->mutex);
            self->sent.push_back({id, {symbol, type < 0 ? -volume : volume}});
            return 1;
        };
        engine.Ostrix().GetReply = [](int, int id, int key, kalvoris::exchange::ReplyEntry* out) {
            LiveOrderSide* self = Filler();
            std::lock_guard guard(self->mutex);
            for (const auto& [sentId, command] : self->sent) {
                if (sentId != id)
                    continue;
                *out = {};
                out->commandId = id;
                out->key = key;
                out->value = command.Volume < 0 ? -command.Volume : command.Volume;
                return 1;
            }
            return 0;
        };
        engine.StartOrders();
        dispatch = engine.Orders();
        structure.SystemID = 3;
        structure.MaxQuantity = 5;
        ShortLeg = AddLeg("EURUSD", -1, 1.1000, 1.1002);
        LongLeg = AddLeg("GBPUSD", 1, 1.2500, 1.2503);
        services.ClearCalls();
    }
    ~LiveOrderSide() {
        kalvoris::WorkerThread::ShutdownAll();
        Filler() = nullptr;
    }

    // Both legs hold the spread position units (short leg long, long leg short).
    void HoldPosition(int units) {
        ShortLeg->FilledVolume = units;
        LongLeg->FilledVolume = -units;
        structure.BalancedQuantity = units;
    }

    bool ServeUntil(const std::function<bool()>& done) { return ServeCallsUntil(dispatcher, done); }
    // Serves the realisation threads until the dispatch is idle.
    bool ServeUntilIdle() {
        return ServeUntil([this] { return dispatch->SignalBusy.load() == 0; });
    }

    // The commands sent, by symbol: the legs trade on threads of their own.
    std::vector<Command> Commands() {
        std::lock_guard guard(mutex);
        std::vector<Command> commands;
        for (const auto& entry : sent)
            commands.push_back(entry.second);
        std::stable_sort(commands.begin(), commands.end(),
                         [](const Command& a, const Command& b) { return a.Symbol < b.Symbol; });
        return commands;
    }

    kalvoris::MainThreadDispatcher& dispatcher;
    TempFolder folder;
    Engine engine;
    TradingStructure& structure;
    PositionDispatch* dispatch = nullptr;
    TradeInstrument* ShortLeg = nullptr;
    TradeInstrument* LongLeg = nullptr;

private:
    static LiveOrderSide*& Filler() {
        static LiveOrderSide* current = nullptr;
        return current;
    }

    TradeInstrument* AddLeg(const char* symbol, int side, double bid, double offer) {
        auto* leg = new TradeInstrument();
        leg->Terminal = 1;
        leg->SecCode = symbol;
        leg->Account = 12;
        leg->SpredSide = side;
        leg->Bid = bid;
        leg->Offer = offer;
        structure.Instruments.Push(leg);
        (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
        return leg;
    }

    std::mutex mutex;
    std::vector<std::pair<int, Command>> sent;
};

} // namespace kalvoris
