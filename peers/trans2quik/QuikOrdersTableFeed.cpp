/*
 * Mirrors the order file that QuikOrdersSnapshot writes into a DynTable and into the volumes of
 * the trading structure's legs. Start runs a thread that polls ApplyOnce until Stop sets stop_.
 * ApplyOnce reads the raw text, skips it when it equals the text last applied, and hands the
 * parsed orders to Apply, which can also be called directly. Apply holds the shared tables lock
 * while it rewrites every row, then sums the volumes per leg.
 */
#include "peers/trans2quik/QuikOrdersTableFeed.h"

#include "core/DynTable.h"
#include "core/TradeInstrument.h"
#include "core/TradingStructure.h"
#include "peers/trans2quik/QuikOrdersSnapshot.h"
#include "platform/CriticalSection.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

namespace kalvoris::trans2quik {

QuikOrdersTableFeed::QuikOrdersTableFeed(std::string quikFolder, DynTable& table,
                                         CriticalSection& tablesLock, TradingStructure& structure)
    : folder_(std::move(quikFolder)), table_(table), tablesLock_(tablesLock),
      structure_(structure) {}

QuikOrdersTableFeed::~QuikOrdersTableFeed() {
    Stop();
}

void QuikOrdersTableFeed::MakeColumns(DynTable& table) {
    table.AddColumn("INDEX", ctInt);
    table.AddColumn("ORDERNUM", ctDouble);
    table.AddColumn("SECCODE", ctString);
    table.AddColumn("BUYSELL", ctString);
    table.AddColumn("QTY", ctInt);
    table.AddColumn("BALANCE", ctInt);
    table.AddColumn("STATUS", ctString);
}

void QuikOrdersTableFeed::Start() {
    // Any earlier thread is joined first, so only one poller runs. stop_ is reset after that join
    // so the new thread can loop.
    Stop();
    stop_ = false;
    thread_ = std::thread([this] {
        while (!stop_) {
            // The thread sleeps only when the file is missing, unchanged or malformed, so a run of
            // changes is applied back to back.
            if (!ApplyOnce()) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
}

void QuikOrdersTableFeed::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool QuikOrdersTableFeed::ApplyOnce() {
    std::ifstream in(QuikOrdersSnapshot::PathIn(folder_));
    if (!in) {
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Comparing the whole text catches any change, however quickly it follows the last one.
    if (text.str() == last_) {
        return false;
    }
    std::vector<QuikOrder> orders;
    // The file is read a second time for parsing. When it is malformed, last_ keeps its old value,
    // so the same text is tried again on the next poll.
    if (!QuikOrdersSnapshot::Read(folder_, orders)) {
        return false;
    }
    last_ = text.str();
    Apply(orders);
    return true;
}

void QuikOrdersTableFeed::Apply(const std::vector<QuikOrder>& orders) {
    std::lock_guard<CriticalSection> tables(tablesLock_);
    // The row count follows the order list exactly, so rows of orders no longer listed are
    // dropped.
    table_.SetRowCount(static_cast<int>(orders.size()));
    for (int row = 0; row < static_cast<int>(orders.size()); ++row) {
        const QuikOrder& o = orders[row];
        // INDEX is 1-based.
        table_.SetDouble(0, row, row + 1);
        table_.SetDouble(1, row, o.number);
        table_.SetText(2, row, o.secCode.c_str());
        table_.SetText(3, row, o.buySell.c_str());
        table_.SetDouble(4, row, static_cast<double>(o.quantity));
        table_.SetDouble(5, row, static_cast<double>(o.balance));
        table_.SetText(6, row, o.status.c_str());
    }
    // The volumes of the QUIK legs, from the rows of their code; a cancelled order keeps what
    // was filled before.
    for (int i = 0; i < structure_.Instruments.Count; ++i) {
        TradeInstrument* leg = structure_.Instruments[i];
        // Only legs whose Terminal is 0 are recounted. Other legs keep their volumes.
        if (leg->Terminal != 0) {
            continue;
        }
        double filled = 0;
        double active = 0;
        for (const QuikOrder& o : orders) {
            if (o.secCode != leg->SecCode) {
                continue;
            }
            // Any side other than "B" counts as a sell.
            const double sign = o.buySell == "B" ? 1 : -1;
            // Example: a buy of 10 with balance 4 adds 6 to filled and, when ACTIVE, 4 to active.
            // A sell of 5 with balance 5 adds 0 to filled and -5 to active.
            filled += sign * static_cast<double>(o.quantity - o.balance);
            if (o.status == "ACTIVE") {
                active += sign * static_cast<double>(o.balance);
            }
        }
        // Both volumes are written under the leg's own lock, so a reader sees them as a pair.
        leg->Lock();
        leg->FilledVolume = filled;
        leg->ActiveVolume = active;
        leg->Unlock();
    }
    // The counter rises only after both the table and the legs have been updated.
    ++applied_;
}

} // namespace kalvoris::trans2quik
