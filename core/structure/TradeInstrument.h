#pragma once

#include "core/structure/LockRank.h"
#include "platform/thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kalvoris {

class TMultiTimeSerie;

// How long a QUIK leg's position and orders must be quiet after a fresh export of the tables
// before its base is final. The terminal sends a restarted export table after table within a
// fraction of a second and pokes a fill's position change right after the order's row: a second
// covers both, and holds an order after a restart no longer (a user may restart the export
// every few seconds, as the demo terminal does every two).
inline constexpr uint64_t BaseSettleMs = 1000;

// The kinds of terminal: the source of a leg's quotes (only QUIK and MetaTrader legs are traded)
// and the row of the table of kinds (TerminalKinds) that tells them apart.
enum TerminalCode : uint8_t {
    TerminalQuik = 0,
    TerminalMetaTrader = 1,
    TerminalSaxoTrader = 2,
    TerminalQuoteSpeed = 3,
    TerminalIntegral = 4,
    TerminalCqg = 5,
    TerminalRithmic = 6,
    TerminalDxFeed = 7,
    TerminalLmax = 8,
};

// One leg of the spread: its settings (the keys of its project-file section), its live quote and
// position, and its own lock.
//
// The quote fields (Bid, Offer, Last, QuikStepPrice, QuoteTime, Hist*) are written by the
// market-data thread under the leg's lock and read under it by the other threads. The position
// fields are written under the lock too, but GetSpreadPosition reads them without it, so they are
// atomic.
class TradeInstrument {
public:
    TradeInstrument() = default;
    TradeInstrument(const TradeInstrument&) = delete;
    TradeInstrument& operator=(const TradeInstrument&) = delete;

    std::atomic<int> Locked{0}; // 1 while the lock is held through Lock
    uint8_t Terminal = TerminalQuik;
    std::string ClassCode;
    std::string SecCode; // with Account, the leg's key
    int LotSize = 1;
    double MinPriceStep = 0.01;
    double MinSharesCountStep = 1.0; // lots per spread unit; 0: a leading leg
    double Weight = 1.0;
    int SpredSide = 1;         // < 0: short side, else long side
    uint8_t StepPriceMode = 0; // 0 prices as they are, 1 by StepPrice, else by QuikStepPrice
    double StepPrice = 1.0;
    double DeltaOpenPrice = 0;
    double DeltaOpenPricePerc = 0.5;
    uint8_t DeltaOpenPriceType = 1; // 1: the percentage applies, 0: the constant
    double DeltaMarketPrice = 0;
    double DeltaMarketPricePerc = 1.0;
    uint8_t DeltaMarketPriceType = 1;
    double Bid = 0;   // 0: no quote
    double Offer = 0; // 0: no quote
    double Last = 0;
    double QuikStepPrice = 0;
    double QuoteTime = 0; // days since 30 December 1899
    std::atomic<double> Position{0};
    std::atomic<double> ActiveVolume{0}; // signed, of the active orders
    std::atomic<double> FilledVolume{0}; // signed, since the last reset
    std::atomic<int> BasePosition{0};    // from the QUIK Spot or Futures table
    // Rows of the leg's security in the QUIK Orders table that no order can have, as the last
    // recount found them: while any is listed the leg's position is not known.
    std::atomic<int> UnreadableOrderRows{0};
    // A fresh export of a QUIK table came while such a row was listed: BasePosition is fixed
    // once the Orders table reads, as the row's fill may or may not be in the terminal's position.
    std::atomic<bool> BaseAwaitsOrders{false};
    // The QUIK tables are exported one after the other, so an order that fills between the
    // export of the positions and that of its row is in one and not the other. After a fresh
    // export BasePosition is fixed again on every update until the leg's position and orders
    // have been quiet for BaseSettleMs, and the leg takes no order meanwhile: the time
    // (Clock::Current) at which the base becomes final.
    std::atomic<uint64_t> BaseSettlesAtMs{0};
    // Position records the MetaTrader side has written for the leg, so a late order reply can
    // tell whether a newer record has come since.
    std::atomic<unsigned> PositionRecords{0};
    // Signed fill of each QUIK order (by order number) that the last daily reset folded into
    // BasePosition: a row of that order sent again counts only what it adds. Each reset replaces
    // it whole, so it holds one day's orders; it is swapped atomically because Clone copies it
    // without a lock. Null: nothing folded.
    std::atomic<std::shared_ptr<const std::map<double, double>>> FoldedFills;
    double HistBid = 0;
    double HistOffer = 0;
    double HistStepPrice = 0;
    uint8_t DateTimeSource = 1; // 0 terminal time, 1 arrival time
    int TimeZoneShift = 0;      // hours
    int Account = 0;
    double TakeProfit = 0;
    double StopLoss = 0;
    std::string BidDDEItem;
    std::string AskDDEItem;
    uint8_t CollectData = 0;
    TMultiTimeSerie* Series = nullptr; // owned by the series set, not by the leg
    TradeInstrument* Source = nullptr; // the instrument this one was copied from

    void Lock();
    void Unlock();

    // A copy with a lock of its own and every field but Locked, FilledVolume, BasePosition and
    // BaseSettlesAtMs (0); Series and FoldedFills are shared; Source is this instrument. Takes no
    // lock.
    std::unique_ptr<TradeInstrument> Clone() const;
    // Copies the fields Clone copies (FilledVolume and BasePosition keep their values); Source
    // becomes other. Takes no lock.
    void Assign(const TradeInstrument& other);

    // Whether BasePosition is still being fixed after a fresh export, at the time nowMs.
    bool BaseSettling(uint64_t nowMs) const;

    // Position in lots: BasePosition + FilledVolume + ActiveVolume.
    double PositionLots() const;

    // The leg's position in spread units (positive: the spread is bought), rounded to two
    // decimals, then down (floorPart) and up (the result, and ceilingPart). 0 for a leading leg.
    // Reads without locking.
    int GetSpreadPosition(int* floorPart = nullptr, int* ceilingPart = nullptr) const;

    // |position / MinSharesCountStep| in hundredths of a unit, rounded as the balance counts it,
    // and the sign of the position; for UpdateBalance.
    static int64_t UnitsInHundredths(double positionLots, double minSharesCountStep);

private:
    void CopySettingsFrom(const TradeInstrument& other);

    kalvoris::CriticalSection lock_{
        {.rank = kalvoris::LockRank::TradeInstrument, .name = "TradeInstrument"}};
};

} // namespace kalvoris
