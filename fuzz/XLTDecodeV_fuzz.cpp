// A poked QUIK block from outside: the first byte gives the length of the item text that
// follows, the rest is the XlTable data. The block is decoded and merged into a table with the
// Params columns, as the market-data thread does.
#include "core/marketdata/quik/TDdeQueItem.h"
#include "core/marketdata/quik/TQuikTable.h"
#include "core/marketdata/quik/XlTable.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

using namespace kalvoris;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    std::size_t itemSize = data[0];
    if (size - 1 < itemSize)
        return 0;
    auto block = std::make_unique<TDdeQueItem>();
    block->Item.assign(reinterpret_cast<const char*>(data + 1), itemSize);
    block->Data.assign(data + 1 + itemSize, data + size);

    TVariantTable cells;
    XlTable::XLTDecodeV(block->Data.data(), block->Data.size(), cells);

    static TQuikTable table("[Kalvoris]Params");
    if (table.Table.ColumnCount() == 0) {
        table.Table.AddColumn("NAME", ctString);
        table.Table.AddColumn("CODE", ctString);
        table.Table.AddColumn("bid", ctDouble);
        table.Table.AddColumn("offer", ctDouble);
        table.Table.AddColumn("last", ctDouble);
        table.Table.AddColumn("steppricet", ctDouble);
        table.Table.AddColumn("INDEX", ctInt);
    }
    // Far-down ranges are sound but slow to grow a table to; the decoder above saw them.
    TCellRect rect;
    if (XlTable::DecodeCellAddr(block->Item, rect) && rect.Bottom > 5000)
        return 0;
    std::mutex lock;
    auto item = TIncomingItem::Make(ikQuikBlock, std::move(*block), 1.0);
    table.ProcessBlock(*item, lock);
    // Keep the table from growing across runs.
    if (table.Table.RowCount > 1000)
        table.Clear();
    return 0;
}
