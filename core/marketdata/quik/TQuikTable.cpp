#include "core/marketdata/quik/TQuikTable.h"

#include <algorithm>

namespace kalvoris {

void TQuikTable::Clear() {
    Table.SetRowCount(0);
    RowTimes.SetCount(0);
}

bool TQuikTable::Merge(const TVariantTable& block, TDateTime time, const TCellRect& rect) {
    if (Table.RowCount < rect.Bottom) {
        int old = RowTimes.Count;
        Table.SetRowCount(rect.Bottom);
        RowTimes.SetCount(rect.Bottom);
        for (int i = old; i < RowTimes.Count; ++i)
            RowTimes[i] = 0.0;
    }
    if (rect.Left >= Table.ColumnCount())
        return false;
    int lastCol = std::min(rect.Right, Table.ColumnCount() - 1);
    for (int c = rect.Left; c <= lastCol; ++c) {
        for (int r = std::max(rect.Top, 1); r <= rect.Bottom; ++r) {
            const TXlCell& cell = block.Cell(r - rect.Top, c - rect.Left);
            switch (cell.kind) {
            case TXlCell::Skip:
                break;
            case TXlCell::Real:
                Table.SetDouble(c, r - 1, cell.real);
                break;
            default:
                Table.SetText(c, r - 1, cell.TextForm().c_str());
                break;
            }
            RowTimes[r - 1] = time;
        }
    }
    return true;
}

} // namespace kalvoris
