#pragma once

#include "core/marketdata/quik/TQuikDDEProvider.h"

#include <vector>

namespace kalvoris {

// The five QUIK tables, created in this order with their columns as the terminal exports them.
enum QuikTableIndex {
    qtChanges = 0,
    qtParams = 1,
    qtSpot = 2,
    qtFutures = 3,
    qtOrders = 4,
    QuikTableCount = 5,
};

// The columns of the Orders table, in the order CreateQuikTables adds them.
enum QuikOrdersColumn {
    ocIndex = 0,
    ocOrderNum = 1,
    ocSecCode = 2,
    ocBuySell = 3,
    ocQty = 4,
    ocBalance = 5,
    ocStatus = 6,
    QuikOrdersColumnCount = 7,
};

// The fixed workbook name of every table topic: "[Kalvoris]Params".
extern const char* const QuikBookName;

// Adds the five tables with their columns to the provider; gives the index of the first.
int CreateQuikTables(TQuikDDEProvider& provider);

} // namespace kalvoris
