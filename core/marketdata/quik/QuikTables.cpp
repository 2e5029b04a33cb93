/*
 * Builds the provider's five QUIK tables from a static description of each sheet. Each table's
 * topic is "[" + QuikBookName + suffix, for example "[Kalvoris]Params", and its columns are added
 * in the listed order, so column positions match QuikTableIndex and QuikOrdersColumn. The tables
 * are appended after any the provider already holds, and the returned index of the first reaches
 * table i at first + i.
 */
#include "core/marketdata/quik/QuikTables.h"

#include "core/base/Assert.h"

#include <string>
#include <vector>

namespace kalvoris {

const char* const QuikBookName = "Kalvoris";

int CreateQuikTables(TQuikDDEProvider& provider) {
    struct Column {
        const char* name;
        DynTableColumnTypes type;
    };
    struct Sheet {
        const char* suffix;
        std::vector<Column> columns;
    };
    // The array order must follow QuikTableIndex and the Orders columns must follow
    // QuikOrdersColumn. The static_assert and the assertion below check only the counts, not the
    // names.
    static const Sheet sheets[] = {
        {"]Changes",
         {{"TIME", ctString},
          {"SECCODE", ctString},
          {"TRADE_DATE_CODE", ctString},
          {"bid", ctDouble},
          {"offer", ctDouble},
          {"steppricet", ctDouble}}},
        {"]Params",
         {{"NAME", ctString},
          {"CODE", ctString},
          {"bid", ctDouble},
          {"offer", ctDouble},
          {"last", ctDouble},
          {"steppricet", ctDouble}}},
        {"]Spot", {{"INDEX", ctInt}, {"SECURITY", ctString}, {"CURRENTBAL", ctInt}}},
        {"]Futures", {{"INDEX", ctInt}, {"SEC_CODE", ctString}, {"TOTAL_NET", ctInt}}},
        {"]Orders",
         {{"INDEX", ctInt},
          {"ORDERNUM", ctDouble},
          {"SECCODE", ctString},
          {"BUYSELL", ctString},
          {"QTY", ctInt},
          {"BALANCE", ctInt},
          {"STATUS", ctString}}},
    };
    static_assert(sizeof(sheets) / sizeof(sheets[0]) == QuikTableCount);
    KALVORIS_ASSERT(sheets[qtOrders].columns.size() == QuikOrdersColumnCount,
                    "the Orders readers address every column of the sheet");
    // Taken before any table is added, so it equals the index AddTable gives the first sheet. With
    // two tables already held, Changes gets 2 and Orders gets 6.
    int first = provider.Count();
    for (const auto& sheet : sheets) {
        int index = provider.AddTable(std::string("[") + QuikBookName + sheet.suffix);
        TQuikTable* table = provider.GetTable(index);
        for (const auto& column : sheet.columns)
            table->Table.AddColumn(column.name, column.type);
    }
    return first;
}

} // namespace kalvoris
