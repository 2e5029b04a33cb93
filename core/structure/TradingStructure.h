#pragma once

#include "core/base/DynArray.h"
#include "core/base/DynArrayRef.h"
#include "core/base/NumberText.h"
#include "core/structure/LockRank.h"
#include "core/structure/TradeInstrument.h"
#include "platform/thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kalvoris {

// The QUIK table whose quotes make the history of the legs.
enum QuikHistorySourceCode : uint8_t {
    HistoryFromParams = 0,
    HistoryFromChanges = 1,
};

// The project's trading set-up: accounts, the system id, the id counter, the legs split into a
// short and a long side, the signal leg, the quantities that bound trading and the current spread
// bid and offer. Settings dialogs edit a Clone and the caller copies it back with Assign.
//
// The spread is the short side minus the long side: a spread position of +n units means every
// counted short leg holds +n x MinSharesCountStep lots and every counted long leg -n x that.
//
// The quantities and spread prices are written under the structure's lock and read by the script
// without it, so they are atomic. TransID is handed out only by NextTransID.
class TradingStructure {
public:
    TradingStructure() = default;
    TradingStructure(const TradingStructure&) = delete;
    TradingStructure& operator=(const TradingStructure&) = delete;

    std::atomic<int> Locked{0}; // 1 while the lock is held through Lock
    std::string ClientCode;
    std::string MicexAccount;
    std::string FortsAccount;
    std::string MicexForwardAccount;
    int SystemID = 0;
    // The next transaction or command id: the program's one id counter. Take ids with NextTransID.
    std::atomic<int> TransID{1};
    DynArrayRef<TradeInstrument> Instruments; // every leg, owned, in project-file order
    DynArray<TradeInstrument*> ShortLegs;     // SpredSide < 0, in the order of Instruments
    DynArray<TradeInstrument*> LongLegs;      // the others
    TradeInstrument* SignalInstrument = nullptr;
    // Counts the times the legs were replaced by new ones (Assign, a project read or a blank
    // project); main thread.
    std::atomic<unsigned> LegsGeneration{0};
    uint8_t QuikHistorySource = HistoryFromParams; // QuikHistorySourceCode
    std::atomic<int> BalancedQuantity{0};
    std::atomic<int> UnbalancedQuantity{0};
    std::atomic<int> MaxQuantity{2};
    std::atomic<int> TradeQuantity{1};
    std::atomic<double> SpreadBid{MissingValue};
    std::atomic<double> SpreadOffer{MissingValue};

    void Lock();
    void Unlock();

    // Takes the next id under the structure's lock: ids are unique for the whole run and at least
    // 1 (after the largest int, or from a counter below 1, it goes on from 1). With
    // ReserveTransIDs set, ids come only from blocks it reserved, so they are unique across runs
    // too, however a run ended and whatever counter the project file brought.
    int NextTransID();
    // Reserves count ids from the first one at least `from` that no run had and returns it (-1
    // when it could not; ids then go on from the counter). Set once by the program, before any
    // id is taken.
    std::function<int(int from, int count)> ReserveTransIDs;
    static constexpr int TransIDBlock = 100;

    // side < 0: ShortLegs[index], otherwise LongLegs[index]; null outside the list.
    TradeInstrument* GetInstrument(int side, int index) const;
    // The first leg of ShortLegs, then LongLegs, with exactly this code and account; side (-1
    // short, 1 long) and index in that list are written only when found.
    TradeInstrument* FindInstrument(const std::string& secCode, int account, int* side = nullptr,
                                    int* index = nullptr) const;
    // The leg's index in Instruments, -1 for null or a leg not there.
    int IndexOfInstrument(const TradeInstrument* leg) const;

    // A deep copy with its own lock: cloned legs (each one's Source is the leg it copies), side
    // lists and signal leg pointing at the clones. Takes no lock.
    std::unique_ptr<TradingStructure> Clone() const;
    // Replaces this structure's values and legs with copies of other's, as Clone makes them. The
    // old legs are deleted. TransID never goes back: it keeps the larger of the two counters, so
    // ids handed out while a dialog edited its copy are not handed out again. Takes no lock.
    void Assign(const TradingStructure& other);

    // Recomputes BalancedQuantity and UnbalancedQuantity from the legs' positions, taking each
    // leg's lock in turn. Run under the structure's lock.
    void UpdateBalance();

    // Adds the spread bid and offer of the current quotes (or the history quotes) to the totals;
    // 1 when every leg had both prices, 0 (totals partial, not to be used) otherwise.
    int ComputeSpreadPrices(double& bidTotal, double& offerTotal) const;
    int ComputeHistorySpreadPrices(double& bidTotal, double& offerTotal) const;

private:
    void CopyValuesFrom(const TradingStructure& other);
    // The block of ids reserved last, [reservedFrom_, reservedTo_); under the lock.
    int reservedFrom_ = 0;
    int reservedTo_ = 0;

    kalvoris::CriticalSection lock_{
        {.rank = kalvoris::LockRank::TradingStructure, .name = "TradingStructure"}};
};

} // namespace kalvoris
