#pragma once

#include "core/base/DynArray.h"
#include "core/base/DynTable.h"
#include "core/marketdata/TIncomingQueue.h"
#include "core/marketdata/quik/TCellRect.h"
#include "core/marketdata/quik/TDdeQueItem.h"
#include "core/marketdata/quik/TVariantTable.h"
#include "core/marketdata/quik/XlTable.h"
#include "platform/text/DateTime.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>

namespace kalvoris {

class TQuikTable;
using TQuikTableEvent = std::function<void(TQuikTable& table)>;

// One QUIK DDE table: its topic, its cells (row r is the QUIK table's data row FirstRow + r,
// that is its row FirstRow + r + 1; the header row is never stored), the arrival time of every
// row, and the queue of its incoming blocks. Rows its handler is done with may be let go
// (DropRowsBefore), so a table that grows all day, as Changes does, holds only the rows still
// to be read.
class TQuikTable {
public:
    std::string Name; // "[book]sheet", the DDE topic, compared exactly
    DynTable Table;
    DynArray<double> RowTimes;
    // The data row that Table's row 0 holds; the rows before it were let go.
    int FirstRow = 0;
    TIncomingQueue Queue;
    TQuikTableEvent OnClear;
    TQuikTableEvent OnUpdate;
    // When set and false, nothing reads the table's rows now: a block is checked against its
    // rectangle but not decoded, and its rows count as let go (a whole day's export into a table
    // nobody reads would cost as much memory as the day).
    std::function<bool()> RowsRead;

    TQuikTable() = default;
    explicit TQuikTable(std::string name) : Name(std::move(name)) {}
    TQuikTable(const TQuikTable&) = delete;
    TQuikTable& operator=(const TQuikTable&) = delete;

    // Drops every row; the columns stay, and the table starts again at data row 0.
    void Clear();
    // One past the last data row held.
    int EndRow() const { return FirstRow + Table.RowCount; }
    // Lets go of the data rows before row: they are not read again, and cells that later blocks
    // bring for them are not kept. Until Clear, no row before it is held again.
    void DropRowsBefore(int row);

    // Merges a decoded block whose cells cover rect, stamping its rows with time. The table
    // lock is held while the table is cleared and while the cells are merged, and released
    // before OnClear and OnUpdate run (they take it themselves). A block whose size is not the
    // rectangle's is dropped whole: false.
    template <class Lock>
    bool ApplyBlock(const TVariantTable& block, TDateTime time, const TCellRect& rect,
                    Lock& tablesLock) {
        if (block.Rows != rect.Rows() || block.Cols != rect.Cols())
            return false;
        if (rect.Top == 0) {
            {
                std::lock_guard<Lock> lock(tablesLock);
                Clear();
            }
            if (OnClear)
                OnClear(*this);
        }
        bool merged;
        {
            std::lock_guard<Lock> lock(tablesLock);
            merged = Merge(block, time, rect);
        }
        if (merged && OnUpdate)
            OnUpdate(*this);
        return true;
    }

    // Decodes a queued QUIK block and applies it with the item's arrival time. A block whose
    // item or data does not parse, or does not fit its rectangle, is dropped: false.
    template <class Lock> bool ProcessBlock(const TIncomingItem& item, Lock& tablesLock) {
        const TDdeQueItem* block = item.DataAs<TDdeQueItem>();
        TCellRect rect;
        TVariantTable cells;
        int rows = 0, cols = 0;
        // The header is checked against the range first, so a block that cannot fit costs
        // no decoding.
        if (!block || !XlTable::DecodeCellAddr(block->Item, rect) ||
            !XlTable::XLTHeader(block->Data.data(), block->Data.size(), rows, cols) ||
            rows != rect.Rows() || cols != rect.Cols())
            return false;
        if (RowsRead && !RowsRead())
            return PassOver(rect, tablesLock);
        if (!XlTable::XLTDecodeV(block->Data.data(), block->Data.size(), cells))
            return false;
        return ApplyBlock(cells, item.Time, rect, tablesLock);
    }

    // A block of a table whose rows nothing reads: the table is cleared as ApplyBlock clears it
    // and the handlers run as they would, but no cell is kept.
    template <class Lock> bool PassOver(const TCellRect& rect, Lock& tablesLock) {
        if (rect.Top == 0) {
            {
                std::lock_guard<Lock> lock(tablesLock);
                Clear();
            }
            if (OnClear)
                OnClear(*this);
        }
        {
            std::lock_guard<Lock> lock(tablesLock);
            DropRowsBefore(std::max(EndRow(), rect.Bottom));
        }
        if (rect.Left < Table.ColumnCount() && OnUpdate)
            OnUpdate(*this);
        return true;
    }

    // Grows the table to the block's last row and writes the cells of the table's columns (of
    // the rows held or to be held). False when the block lies wholly right of the columns.
    bool Merge(const TVariantTable& block, TDateTime time, const TCellRect& rect);
};

} // namespace kalvoris
