#pragma once

#include "peers/trans2quik/QuikOrderBook.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class DynTable;
class TradingStructure;

namespace kalvoris {
class CriticalSection;
}

namespace kalvoris::trans2quik {

// Brings the simulated terminal's order list ("orders.txt" in its folder) into a program's QUIK
// Orders table for headless rigs (tests and benchmarks), on a thread of its own, the way the
// market-data thread applies the terminal's DDE export: under the tables' lock it fills the table
// with the Orders columns and recounts the filled and working volumes of the QUIK legs.
class QuikOrdersTableFeed {
public:
    QuikOrdersTableFeed(std::string quikFolder, DynTable& table, CriticalSection& tablesLock,
                        TradingStructure& structure);
    ~QuikOrdersTableFeed();
    QuikOrdersTableFeed(const QuikOrdersTableFeed&) = delete;
    QuikOrdersTableFeed& operator=(const QuikOrdersTableFeed&) = delete;

    // Gives the table the Orders columns: INDEX, ORDERNUM, SECCODE, BUYSELL, QTY, BALANCE, STATUS.
    static void MakeColumns(DynTable& table);

    void Start();
    void Stop();
    // Applies the file once, if it changed; true when it did.
    bool ApplyOnce();
    // Applies an order list given directly (a rig hosting the terminal's server in-process).
    void Apply(const std::vector<QuikOrder>& orders);
    // Changes applied so far.
    std::uint64_t Applied() const { return applied_.load(); }

private:
    std::string folder_;
    DynTable& table_;
    CriticalSection& tablesLock_;
    TradingStructure& structure_;
    std::string last_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> applied_{0};
    std::thread thread_;
};

} // namespace kalvoris::trans2quik
