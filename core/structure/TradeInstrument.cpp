/*
 * Implements a trading leg's locking, copying and position arithmetic. Lock and Unlock keep the
 * Locked flag at 1 only while the leg's section is held. CopySettingsFrom underlies Clone and
 * Assign, which also point Source at the leg copied from. GetSpreadPosition turns the lots held,
 * filled and active into signed whole counts of the share step, through UnitsInHundredths and the
 * clamping helpers.
 */
#include "core/structure/TradeInstrument.h"

#include <climits>
#include <cmath>

namespace kalvoris {

namespace {

// Returns 0 for NaN as well, since both comparisons fail.
int Sign(double value) {
    if (value > 0)
        return 1;
    if (value < 0)
        return -1;
    return 0;
}

// Saturates instead of casting out of range: NaN gives 0, 3e9 gives INT_MAX, and 2.9 truncates to
// 2.
int ClampToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= INT_MAX)
        return INT_MAX;
    if (value <= INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

void TradeInstrument::Lock() {
    lock_.Enter();
    // Locked is set only after the section is entered, and Unlock clears it before leaving.
    Locked = 1;
}

void TradeInstrument::Unlock() {
    Locked = 0;
    lock_.Leave();
}

// Source, Locked, the lock, BasePosition, FilledVolume and BaseSettlesAtMs are left alone, so the
// target keeps its own.
void TradeInstrument::CopySettingsFrom(const TradeInstrument& other) {
    Terminal = other.Terminal;
    ClassCode = other.ClassCode;
    SecCode = other.SecCode;
    LotSize = other.LotSize;
    MinPriceStep = other.MinPriceStep;
    MinSharesCountStep = other.MinSharesCountStep;
    Weight = other.Weight;
    SpredSide = other.SpredSide;
    StepPriceMode = other.StepPriceMode;
    StepPrice = other.StepPrice;
    DeltaOpenPrice = other.DeltaOpenPrice;
    DeltaOpenPricePerc = other.DeltaOpenPricePerc;
    DeltaOpenPriceType = other.DeltaOpenPriceType;
    DeltaMarketPrice = other.DeltaMarketPrice;
    DeltaMarketPricePerc = other.DeltaMarketPricePerc;
    DeltaMarketPriceType = other.DeltaMarketPriceType;
    Bid = other.Bid;
    Offer = other.Offer;
    Last = other.Last;
    QuikStepPrice = other.QuikStepPrice;
    QuoteTime = other.QuoteTime;
    Position = other.Position.load();
    ActiveVolume = other.ActiveVolume.load();
    UnreadableOrderRows = other.UnreadableOrderRows.load();
    HistBid = other.HistBid;
    HistOffer = other.HistOffer;
    HistStepPrice = other.HistStepPrice;
    DateTimeSource = other.DateTimeSource;
    TimeZoneShift = other.TimeZoneShift;
    Account = other.Account;
    TakeProfit = other.TakeProfit;
    StopLoss = other.StopLoss;
    BidDDEItem = other.BidDDEItem;
    AskDDEItem = other.AskDDEItem;
    CollectData = other.CollectData;
    Series = other.Series;
    FoldedFills = other.FoldedFills.load();
}

std::unique_ptr<TradeInstrument> TradeInstrument::Clone() const {
    auto copy = std::make_unique<TradeInstrument>();
    copy->CopySettingsFrom(*this);
    // The const_cast lets Source record the leg copied from, even though this is const here.
    copy->Source = const_cast<TradeInstrument*>(this);
    return copy;
}

void TradeInstrument::Assign(const TradeInstrument& other) {
    // Self-assignment returns early, so Source never points at the leg itself.
    if (&other == this)
        return;
    CopySettingsFrom(other);
    Source = const_cast<TradeInstrument*>(&other);
}

// With BaseSettleMs at, say, 1000 and settlesAt at 10500, now 10000 gives true, now 10500 gives
// false, and now 9000 gives false. A settlesAt of 0 is never settling.
bool TradeInstrument::BaseSettling(uint64_t nowMs) const {
    const uint64_t settlesAt = BaseSettlesAtMs.load();
    // A time further off than a settle was set on another clock (a test swapping clocks).
    return nowMs < settlesAt && settlesAt - nowMs <= BaseSettleMs;
}

double TradeInstrument::PositionLots() const {
    return BasePosition.load() + FilledVolume.load() + ActiveVolume.load();
}

int64_t TradeInstrument::UnitsInHundredths(double positionLots, double minSharesCountStep) {
    double units = std::fabs(positionLots / minSharesCountStep);
    // trunc(x / 0.01 + 0.5): two decimals, counted in whole hundredths so that ceil and floor
    // below are exact. Beyond the int range the result is clamped there.
    double hundredths = std::trunc(units / 0.01 + 0.5);
    // A zero step with a zero position gives NaN here, while a nonzero position over a zero step
    // gives infinity, which is clamped below.
    if (std::isnan(hundredths))
        return 0;
    // Capping at INT_MAX hundreds keeps hundredths / 100 within int range.
    constexpr double Limit = static_cast<double>(INT_MAX) * 100.0;
    if (hundredths > Limit)
        return static_cast<int64_t>(Limit);
    return static_cast<int64_t>(hundredths);
}

// With SpredSide 1, a position of 2.5 lots and step 1, hundredths is 250 and factor is -1, so
// lower is -2 and upper is -3, which is returned. A position of -2.5 gives 2 and 3.
int TradeInstrument::GetSpreadPosition(int* floorPart, int* ceilingPart) const {
    int lower = 0;
    int upper = 0;
    if (MinSharesCountStep > 0) {
        double p = PositionLots();
        int64_t hundredths = UnitsInHundredths(p, MinSharesCountStep);
        double factor = -static_cast<double>(SpredSide) * Sign(p);
        lower = ClampToInt(factor * static_cast<double>(hundredths / 100));
        upper = ClampToInt(factor * static_cast<double>((hundredths + 99) / 100));
    }
    if (floorPart != nullptr)
        *floorPart = lower;
    if (ceilingPart != nullptr)
        *ceilingPart = upper;
    return upper;
}

} // namespace kalvoris
