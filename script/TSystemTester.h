#pragma once

#include "core/base/DateCodes.h"
#include "core/base/DynArray.h"
#include "core/base/NumberText.h"
#include "core/series/TTimeSeriesSet.h"

#include <cmath>
#include <cstdlib>

namespace kalvoris {

// One open lot.
struct TTradeAction {
    int Direction; // +1 long, -1 short
    double OpenPrice;
};

// One order waiting for its delay.
struct TDelayedTradeAction {
    int Type;       // 1 buy, -1 sell, 0 close
    int DueIndex;   // point from which it may execute
    double DueTime; // date-time from which it may execute; 0 without a time delay
    int Lots;
};

// One line of the trade list.
struct TTradeRecord {
    double Date; // YYYYMMDD
    double Time; // HHMMSS.mmm
    double Price;
    int Change;   // signed lots traded
    int Position; // position after the trade
    double Balance;
};

class TradeInstrument;

// The strategy tester: replays the recorded quotes of a TTimeSeriesSet for the script, keeps a
// simulated position in spread units filled at the recorded bid and offer, charges commission
// per lot, marks the position to market at every step, delays orders by points and by time,
// and collects the trade statistics and the trade list.
//
// A test runs on the spread's "Bid" and "Offer" series, or on one leg's own pair when
// Instrument is set; then every position in spread units becomes the leg's share in lots. Of
// the leg it reads SpredSide, MinSharesCountStep and Series (its group of "Bid" and "Offer").
//
// The tester takes no lock: its caller holds SeriesLock around Step and around the commands,
// since the market-data thread may extend the series meanwhile.
template <class Leg> class BasicSystemTester {
public:
    int LotsMultiplier = 1;
    DynArray<TTradeAction> Units;
    DynArray<TDelayedTradeAction> Pending;
    TTimeSeriesSet* Series = nullptr;
    int CurrentIndex = 0;
    int Position = 0;
    double Balance = 0;
    double TotalProfit = 0;
    double TotalLoss = 0;
    int TradesCount = 0;
    int ProfitTradesCount = 0;
    int LossTradesCount = 0;
    double ProfitTradesPercent = 0;
    double LossTradesPercent = 0;
    double AvgTrade = 0;
    double AvgProfit = 0;
    double AvgLoss = 0;
    double MaxBalance = 0;
    double Drawdown = 0;
    DynArray<TTradeRecord> Trades;
    int StartIndex = -1;
    int EndIndex = -1;
    Leg* Instrument = nullptr;
    int TestStep = 1;
    int MaxPosition = 1;
    int TickDelay = 0;
    double TimeDelay = 0; // a date-time span
    double Commission = 0;

    // A new test: index 0, the largest position, results and orders of the last test gone,
    // price arrays taken afresh. Also a test too short for a single Step reports its own
    // results, not the previous test's.
    void StartTest(int maxPosition) {
        CurrentIndex = 0;
        MaxPosition = maxPosition;
        ResetResults();
        ChoosePrices();
    }

    double CurrentBid() const { return SpreadValue(Series ? Series->BidSerie() : nullptr); }
    double CurrentAsk() const { return SpreadValue(Series ? Series->OfferSerie() : nullptr); }

    void Buy(int lots) {
        if (Pending.Count > 0 || lots <= 0)
            return;
        Command(1, lots);
    }
    void Sell(int lots) {
        if (Pending.Count > 0 || lots <= 0)
            return;
        Command(-1, lots);
    }
    void ClosePosition() {
        if (Pending.Count > 0)
            return;
        Command(0, 0);
    }

    // Moves the position to `target` spread units at the prices of the current point, or of
    // the last point before it that has prices; never at the missing value.
    void ChangePosition(int target) {
        if (Points() == 0)
            return;
        if (std::abs(target) > MaxPosition)
            target = target < 0 ? -MaxPosition : MaxPosition;
        if (target == Position)
            return;
        const int at = PricePoint();
        if (at < 0)
            return;
        const double bid = BidAt(at), offer = OfferAt(at);
        const int p = Position;
        int close = 0, open = 0;
        if (p < 0) {
            if (target < p)
                open = target - p;
            else if (target > 0)
                close = -p, open = target;
            else
                close = target - p;
        } else {
            if (target > p)
                open = target - p;
            else if (target < 0)
                close = -p, open = target;
            else
                close = target - p;
        }
        if (close != 0)
            Close(std::abs(close), bid, offer);
        if (open != 0)
            Open(open, bid, offer);
        TTradeRecord record{};
        record.Date = Series->Dates.Items[at];
        record.Time = Series->Times.Items[at];
        record.Change = Instrument ? LegLots(target - p) : target - p;
        record.Price = record.Change < 0 ? bid : offer;
        record.Position = Instrument ? LegLots(target) : target;
        record.Balance = Balance;
        Trades.Push(record);
        Position = target;
    }

    void OpenUnits(int n) {
        const int at = PricePoint();
        if (at >= 0)
            Open(n, BidAt(at), OfferAt(at));
    }
    void CloseUnits(int n) {
        const int at = PricePoint();
        if (at >= 0)
            Close(n, BidAt(at), OfferAt(at));
    }

    // Advances one step: marks the position to market and fills the orders that came due.
    void Step() {
        const int points = Points();
        if (StartIndex < 0 || StartIndex >= points)
            StartIndex = 0;
        if (EndIndex < 0 || EndIndex >= points)
            EndIndex = points - 1;
        if (CurrentIndex >= EndIndex)
            return;
        if (CurrentIndex < StartIndex)
            CurrentIndex = StartIndex;
        if (Instrument && !Instrument->Series)
            return;
        if (CurrentIndex == StartIndex) {
            ResetResults();
            ChoosePrices();
        }
        const int step = TestStep < 1 ? 1 : TestStep;
        const int next = CurrentIndex + step < EndIndex ? CurrentIndex + step : EndIndex;
        if (!HasPrices(next)) {
            CurrentIndex = next;
            return;
        }
        // Marked from the last point with prices, so the move across a gap counts once.
        const int from = PricePoint();
        if (Position != 0 && from >= 0) {
            const int v = Instrument ? LegLots(Position) : Position;
            if (v < 0)
                Balance += v * (OfferAt(next) - OfferAt(from));
            else
                Balance += v * (BidAt(next) - BidAt(from));
            UpdateDrawdown();
        }
        CurrentIndex = next;
        for (int i = 0; i < Pending.Count;) {
            const TDelayedTradeAction order = Pending.Items[i];
            const bool due = (CurrentIndex >= order.DueIndex &&
                              (order.DueTime == 0 || order.DueTime <= BarTime(CurrentIndex))) ||
                             CurrentIndex == points - 1;
            if (!due) {
                ++i;
                continue;
            }
            Pending.DeleteRange(i, i);
            ChangePosition(Target(order.Type, order.Lots));
        }
    }

    void ResetResults() {
        Units.SetCount(0);
        Pending.SetCount(0);
        Trades.SetCount(0);
        Position = 0;
        Balance = TotalProfit = TotalLoss = 0;
        TradesCount = ProfitTradesCount = LossTradesCount = 0;
        ProfitTradesPercent = LossTradesPercent = 0;
        AvgTrade = AvgProfit = AvgLoss = 0;
        MaxBalance = Drawdown = 0;
    }

    // The date-time of point i: its date code and time code joined; 0 for a bad code.
    double BarTime(int i) const {
        if (!Series || i < 0 || i >= Series->Dates.Count || i >= Series->Times.Count)
            return 0;
        try {
            return CodeToDate(static_cast<int>(Series->Dates.Items[i])) +
                   CodeMsToTime(Series->Times.Items[i]);
        } catch (...) {
            return 0;
        }
    }

private:
    int Points() const { return Series ? Series->Dates.Count : 0; }

    double SpreadValue(const TTimeSerie* serie) const {
        return serie ? serie->ValueAt(CurrentIndex) : MissingValue;
    }

    void ChoosePrices() {
        bid_ = offer_ = nullptr;
        LotsMultiplier = 1;
        if (Instrument) {
            TMultiTimeSerie* group = Instrument->Series;
            if (group && group->Series.Count >= 2) {
                bid_ = group->Series.Items[0];
                offer_ = group->Series.Items[1];
            }
            const double step = Instrument->MinSharesCountStep;
            if (step >= 1 && step == std::floor(step) && step <= 1e6)
                LotsMultiplier = static_cast<int>(step);
            return;
        }
        if (Series) {
            bid_ = Series->BidSerie();
            offer_ = Series->OfferSerie();
        }
    }

    double BidAt(int i) const { return bid_ ? bid_->ValueAt(i) : MissingValue; }
    double OfferAt(int i) const { return offer_ ? offer_->ValueAt(i) : MissingValue; }
    bool HasPrices(int i) const { return BidAt(i) != MissingValue && OfferAt(i) != MissingValue; }

    // The point whose prices a fill uses: the current one (clamped to the axis), or the last
    // one before it with both prices; -1 when there is none.
    int PricePoint() {
        const int points = Points();
        if (points == 0)
            return -1;
        if (CurrentIndex < 0)
            CurrentIndex = 0;
        if (CurrentIndex > points - 1)
            CurrentIndex = points - 1;
        int at = CurrentIndex;
        while (at >= 0 && !HasPrices(at))
            --at;
        return at;
    }

    // Spread units as the tested leg's lots.
    int LegLots(int units) const { return -(units * Instrument->SpredSide * LotsMultiplier); }

    int Target(int type, int lots) const {
        return type > 0 ? Position + lots : type < 0 ? Position - lots : 0;
    }

    void Command(int type, int lots) {
        const bool pricesNow =
            CurrentIndex >= 0 && CurrentIndex < Points() && HasPrices(CurrentIndex);
        if (TickDelay == 0 && TimeDelay == 0 && pricesNow) {
            ChangePosition(Target(type, lots));
            return;
        }
        double dueTime = 0;
        if (TimeDelay != 0) {
            dueTime = BarTime(CurrentIndex) + TimeDelay;
            if (pricesNow && EndIndex >= CurrentIndex + 1 && BarTime(CurrentIndex + 1) > dueTime) {
                ChangePosition(Target(type, lots));
                return;
            }
        }
        Pending.Push({type, CurrentIndex + TickDelay, dueTime, lots});
    }

    void Open(int n, double bid, double offer) {
        if (Instrument)
            n = LegLots(n);
        if (n == 0)
            return;
        const bool isShort = n < 0;
        const int count = std::abs(n);
        for (int i = 0; i < count; ++i)
            Units.Push({isShort ? -1 : 1, isShort ? bid : offer});
        Balance -= std::fabs((offer - bid) * n) + count * Commission;
        UpdateDrawdown();
    }

    void Close(int n, double bid, double offer) {
        int count = std::abs(n);
        if (Instrument)
            count *= LotsMultiplier;
        if (count > Units.Count)
            count = Units.Count; // never past the open lots
        if (count == 0)
            return;
        TradesCount += count;
        for (int i = 0; i < count; ++i) {
            const TTradeAction& lot = Units.Items[i];
            const double result = lot.Direction < 0 ? lot.OpenPrice - offer - 2 * Commission
                                                    : bid - lot.OpenPrice - 2 * Commission;
            if (result >= 0) {
                TotalProfit += result;
                ++ProfitTradesCount;
            } else {
                TotalLoss += result;
                ++LossTradesCount;
            }
        }
        Units.DeleteRange(0, count - 1);
        Balance -= count * Commission;
        UpdateDrawdown();
        if (TradesCount > 0) {
            ProfitTradesPercent = static_cast<double>(ProfitTradesCount) / TradesCount * 100;
            LossTradesPercent = static_cast<double>(LossTradesCount) / TradesCount * 100;
            AvgTrade = Balance / TradesCount;
        }
        if (ProfitTradesCount > 0)
            AvgProfit = TotalProfit / ProfitTradesCount;
        if (LossTradesCount > 0)
            AvgLoss = TotalLoss / LossTradesCount;
    }

    void UpdateDrawdown() {
        if (Balance >= MaxBalance)
            MaxBalance = Balance;
        else if (Balance - MaxBalance < Drawdown)
            Drawdown = Balance - MaxBalance;
    }

    const TTimeSerie* bid_ = nullptr;
    const TTimeSerie* offer_ = nullptr;
};

using TSystemTester = BasicSystemTester<TradeInstrument>;

} // namespace kalvoris
