/*
 * Implements the structure's id counter, its leg look-ups, its deep copy, and the two computations
 * that read every leg: the balance of positions in spread units and the spread bid and offer.
 * Assign builds the cloned legs, side lists and signal leg in local containers first, then moves
 * them in. Each side-list pointer is mapped through its index in Instruments, so the clones keep
 * the same roles. UpdateBalance and the spread-price functions walk ShortLegs, then LongLegs.
 * NextTransID advances the counter under the structure's lock and, when a reservation callback is
 * set, takes a new block of ids.
 */
#include "core/structure/TradingStructure.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace kalvoris {

namespace {

// Reads the prices and step price of one leg, current or history.
struct LegPrices {
    double bid;
    double offer;
    double quikStepPrice;
};

LegPrices CurrentPrices(const TradeInstrument& leg) {
    return {leg.Bid, leg.Offer, leg.QuikStepPrice};
}

LegPrices HistoryPrices(const TradeInstrument& leg) {
    return {leg.HistBid, leg.HistOffer, leg.HistStepPrice};
}

// A zero bid or offer is how a leg marks a missing price, so either one makes the leg unquoted.
bool HasQuote(const LegPrices& prices) {
    // NaN compares unequal to everything, so test it apart.
    return prices.bid != 0 && prices.offer != 0 && !std::isnan(prices.bid) &&
           !std::isnan(prices.offer);
}

// The leg's bid and offer as the spread counts them, scaled by its step price and weight.
void WeightedPrices(const TradeInstrument& leg, const LegPrices& prices, double& bid,
                    double& offer) {
    bid = prices.bid;
    offer = prices.offer;
    // A leading leg counts at its mid price on both sides: bid 99 and offer 101 both become 100.
    if (leg.MinSharesCountStep == 0) {
        bid = (prices.bid + prices.offer) * 0.5;
        offer = bid;
    }
    double factor = 1;
    // The factor turns a price into money per price step. With MinPriceStep 0.01, StepPrice 0.5
    // and weight 2, a bid of 100 becomes 100 x 50 x 2 = 10000. A step price or MinPriceStep that
    // is not positive leaves the factor at 1.
    if (leg.StepPriceMode != 0) {
        double stepPrice = leg.StepPriceMode == 1 ? leg.StepPrice : prices.quikStepPrice;
        if (leg.MinPriceStep > 0 && stepPrice > 0)
            factor = stepPrice / leg.MinPriceStep;
    }
    bid *= factor * leg.Weight;
    offer *= factor * leg.Weight;
}

// Adds to the totals rather than resetting them, so the caller's starting values stay in. Returns
// 0 at the first unquoted leg, with the legs before it already added.
template <class Prices>
int SpreadPrices(const TradingStructure& structure, double& bidTotal, double& offerTotal,
                 Prices pricesOf) {
    for (TradeInstrument* leg : structure.ShortLegs) {
        LegPrices prices = pricesOf(*leg);
        if (!HasQuote(prices))
            return 0;
        double bid, offer;
        WeightedPrices(*leg, prices, bid, offer);
        bidTotal += bid;
        offerTotal += offer;
    }
    for (TradeInstrument* leg : structure.LongLegs) {
        LegPrices prices = pricesOf(*leg);
        if (!HasQuote(prices))
            return 0;
        double bid, offer;
        WeightedPrices(*leg, prices, bid, offer);
        // Crossed on purpose. Selling the spread sells the short side at its bid and buys back the
        // long side at its offer. Example: a short leg at 100/101 and a long leg at 50/51 give bid
        // 100-51=49 and offer 101-50=51.
        bidTotal -= offer;
        offerTotal -= bid;
    }
    return 1;
}

// Folds one counted leg into the balance; direction is 1 for the short side, -1 for the long.
void CountLeg(TradeInstrument& leg, int direction, int64_t& maxUnits, int64_t& minUnits) {
    leg.Lock();
    double lots = leg.PositionLots();
    leg.Unlock();
    int64_t hundredths = TradeInstrument::UnitsInHundredths(lots, leg.MinSharesCountStep);
    // lower is the floor and upper the ceiling of the whole units: 250 hundredths give 2 and 3,
    // and 300 give 3 and 3.
    int64_t lower = hundredths / 100;
    int64_t upper = (hundredths + 99) / 100;
    int sign = lots > 0 ? 1 : (lots < 0 ? -1 : 0);
    // A long leg holding negative lots counts as a bought spread, since direction -1 flips its
    // sign to +1.
    sign *= direction;
    // Comparisons are by magnitude, and the sign is applied after. Example: a short leg at +3.00
    // units sets max 3 and min 3. A long leg at -2.50 then leaves max at 3 and lowers min to 2.
    if (std::llabs(maxUnits) < upper)
        maxUnits = sign * upper;
    if (std::llabs(minUnits) > lower)
        minUnits = sign * lower;
}

// Saturates instead of wrapping when the int64 counts do not fit the int quantities.
int ClampToInt(int64_t value) {
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

void TradingStructure::Lock() {
    lock_.Enter();
    // Set only after the lock is entered and cleared before it is left, so Locked is 1 only while
    // the lock is held.
    Locked = 1;
}

void TradingStructure::Unlock() {
    Locked = 0;
    lock_.Leave();
}

int TradingStructure::NextTransID() {
    Lock();
    int id = TransID.load();
    // A counter at 0 or below, as a project file may bring, restarts ids at 1.
    if (id < 1)
        id = 1;
    // A new block is asked for only when id falls outside the last one. Example: the callback
    // returns 500, so ids 500 to 599 follow; the next id, 600, asks again from 600. A reply below
    // id (such as -1) or one whose block would pass INT_MAX drops the block, and the id comes from
    // the counter.
    if (ReserveTransIDs && (id < reservedFrom_ || id >= reservedTo_)) {
        const int first = ReserveTransIDs(id, TransIDBlock);
        if (first >= id && first <= INT_MAX - TransIDBlock) {
            id = first;
            reservedFrom_ = first;
            reservedTo_ = first + TransIDBlock;
        } else {
            reservedFrom_ = reservedTo_ = 0;
        }
    }
    // After INT_MAX the counter wraps to 1 instead of overflowing.
    TransID = id == INT_MAX ? 1 : id + 1;
    Unlock();
    return id;
}

TradeInstrument* TradingStructure::GetInstrument(int side, int index) const {
    if (index < 0)
        return nullptr;
    const DynArray<TradeInstrument*>& legs = side < 0 ? ShortLegs : LongLegs;
    if (index >= legs.Count)
        return nullptr;
    return legs[index];
}

// Null entries are skipped. side and index keep their values when nothing matches.
TradeInstrument* TradingStructure::FindInstrument(const std::string& secCode, int account,
                                                  int* side, int* index) const {
    const DynArray<TradeInstrument*>* lists[] = {&ShortLegs, &LongLegs};
    for (int list = 0; list < 2; ++list) {
        const DynArray<TradeInstrument*>& legs = *lists[list];
        for (int i = 0; i < legs.Count; ++i) {
            TradeInstrument* leg = legs[i];
            if (leg == nullptr || leg->Account != account || leg->SecCode != secCode)
                continue;
            if (side != nullptr)
                *side = list == 0 ? -1 : 1;
            if (index != nullptr)
                *index = i;
            return leg;
        }
    }
    return nullptr;
}

int TradingStructure::IndexOfInstrument(const TradeInstrument* leg) const {
    if (leg == nullptr)
        return -1;
    for (int i = 0; i < Instruments.Count; ++i) {
        if (Instruments[i] == leg)
            return i;
    }
    return -1;
}

// Copies the settings and quantities only. The legs, TransID, Locked, the reserved block and
// ReserveTransIDs are not copied.
void TradingStructure::CopyValuesFrom(const TradingStructure& other) {
    ClientCode = other.ClientCode;
    MicexAccount = other.MicexAccount;
    FortsAccount = other.FortsAccount;
    MicexForwardAccount = other.MicexForwardAccount;
    SystemID = other.SystemID;
    QuikHistorySource = other.QuikHistorySource;
    BalancedQuantity = other.BalancedQuantity.load();
    UnbalancedQuantity = other.UnbalancedQuantity.load();
    MaxQuantity = other.MaxQuantity.load();
    TradeQuantity = other.TradeQuantity.load();
    SpreadBid = other.SpreadBid.load();
    SpreadOffer = other.SpreadOffer.load();
}

std::unique_ptr<TradingStructure> TradingStructure::Clone() const {
    auto copy = std::make_unique<TradingStructure>();
    copy->Assign(*this);
    // Takes the counter as it is, even below 1, where Assign would keep the fresh structure's 1.
    copy->TransID = TransID.load();
    return copy;
}

void TradingStructure::Assign(const TradingStructure& other) {
    if (&other == this)
        return;
    // The new legs are built apart first, so a failed allocation leaves this structure whole.
    DynArrayRef<TradeInstrument> legs;
    for (TradeInstrument* leg : other.Instruments) {
        if (leg == nullptr) {
            legs.Append(nullptr);
            continue;
        }
        // Released only after Append succeeds: if Append throws, the unique_ptr still deletes the
        // clone.
        std::unique_ptr<TradeInstrument> clone = leg->Clone();
        legs.Append(clone.get());
        clone.release();
    }
    DynArray<TradeInstrument*> shortLegs;
    DynArray<TradeInstrument*> longLegs;
    for (TradeInstrument* leg : other.ShortLegs) {
        // A side leg that is not in Instruments has no clone and is dropped from the copy's list.
        // A null signal leg maps to -1 the same way.
        int index = other.IndexOfInstrument(leg);
        if (index >= 0)
            shortLegs.Push(legs[index]);
    }
    for (TradeInstrument* leg : other.LongLegs) {
        int index = other.IndexOfInstrument(leg);
        if (index >= 0)
            longLegs.Push(legs[index]);
    }
    int signalIndex = other.IndexOfInstrument(other.SignalInstrument);

    CopyValuesFrom(other);
    ShortLegs = std::move(shortLegs);
    LongLegs = std::move(longLegs);
    Instruments = std::move(legs);
    SignalInstrument = signalIndex >= 0 ? Instruments[signalIndex] : nullptr;
    // Readers compare this count to learn that every leg pointer they kept is stale.
    ++LegsGeneration;

    // Never backwards: ids taken since the copy was made must not come again.
    int otherId = other.TransID.load();
    int current = TransID.load();
    // compare_exchange_weak reloads current on failure. A concurrent NextTransID that has already
    // moved the counter past otherId therefore ends the loop without lowering it.
    while (current < otherId && !TransID.compare_exchange_weak(current, otherId)) {
    }
}

void TradingStructure::UpdateBalance() {
    int64_t maxUnits = 0;
    // Start value for the smallest floor. If no leg is counted it stays, and it becomes 0 below,
    // giving 0 and 0.
    int64_t minUnits = 999999999;
    for (TradeInstrument* leg : ShortLegs) {
        // Legs with MinSharesCountStep 0 or below (the leading legs) have no position in spread
        // units and are skipped.
        if (leg->MinSharesCountStep > 0)
            CountLeg(*leg, 1, maxUnits, minUnits);
    }
    for (TradeInstrument* leg : LongLegs) {
        if (leg->MinSharesCountStep > 0)
            CountLeg(*leg, -1, maxUnits, minUnits);
    }
    if (minUnits == 999999999)
        minUnits = 0;
    BalancedQuantity = ClampToInt(minUnits);
    // The largest ceiling minus the smallest floor. In the CountLeg example, 3 - 2 = 1 unit is
    // unbalanced and 2 are balanced.
    UnbalancedQuantity = ClampToInt(maxUnits - minUnits);
}

int TradingStructure::ComputeSpreadPrices(double& bidTotal, double& offerTotal) const {
    return SpreadPrices(*this, bidTotal, offerTotal, CurrentPrices);
}

// Reads HistBid, HistOffer and HistStepPrice instead of the live quote, with the same weighting.
int TradingStructure::ComputeHistorySpreadPrices(double& bidTotal, double& offerTotal) const {
    return SpreadPrices(*this, bidTotal, offerTotal, HistoryPrices);
}

} // namespace kalvoris
