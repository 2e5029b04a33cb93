/*
 * Keeps a table's cell grid and row times in step. Clear empties both, DropRowsBefore removes the
 * same leading rows from both and advances FirstRow, and Merge grows both and writes a block's
 * cells at their offset from FirstRow.
 */
#include "core/marketdata/quik/TQuikTable.h"

#include <algorithm>

namespace kalvoris {

void TQuikTable::Clear() {
    Table.SetRowCount(0);
    RowTimes.SetCount(0);
    FirstRow = 0;
}

void TQuikTable::DropRowsBefore(int row) {
    if (row <= FirstRow)
        return;
    // Fewer rows may be held than are let go. With FirstRow 10, 3 rows held and row 20, three rows
    // are deleted and FirstRow still becomes 20, so EndRow is then 20.
    const int held = std::min(row - FirstRow, Table.RowCount);
    Table.DeleteFirstRows(held);
    RowTimes.DeleteRange(0, held - 1);
    FirstRow = row;
}

bool TQuikTable::Merge(const TVariantTable& block, TDateTime time, const TCellRect& rect) {
    // QUIK row r (1 for the first data row) is held at r - 1 - FirstRow.
    const int rows = rect.Bottom - FirstRow;
    if (Table.RowCount < rows) {
        int old = RowTimes.Count;
        Table.SetRowCount(rows);
        RowTimes.SetCount(rows);
        for (int i = old; i < RowTimes.Count; ++i)
            RowTimes[i] = 0.0;
    }
    if (rect.Left >= Table.ColumnCount())
        return false;
    int lastCol = std::min(rect.Right, Table.ColumnCount() - 1);
    // The header row and rows already let go are never written. With FirstRow 5, a block whose Top
    // is 2 starts at sheet row 6, which is held at row 0.
    const int firstHeld = std::max(rect.Top, FirstRow + 1);
    for (int c = rect.Left; c <= lastCol; ++c) {
        for (int r = firstHeld; r <= rect.Bottom; ++r) {
            const TXlCell& cell = block.Cell(r - rect.Top, c - rect.Left);
            const int row = r - 1 - FirstRow;
            switch (cell.kind) {
            case TXlCell::Skip:
                break;
            case TXlCell::Real:
                Table.SetDouble(c, row, cell.real);
                break;
            default:
                Table.SetText(c, row, cell.TextForm().c_str());
                break;
            }
            // Skip cells still stamp their row's time.
            RowTimes[row] = time;
        }
    }
    return true;
}

} // namespace kalvoris
