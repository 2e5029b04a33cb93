#pragma once

// Gorrick, the transaction exchange library, as the program and the QUIK bridge bind it.

#include "exchange/ExchangeLoader.h"
#include "exchange/ExchangeRecords.h"
#include "exchange/GorrickApi.h"

namespace kalvoris::exchange {

KALVORIS_EXCHANGE_TABLE(GorrickExports, "libgorrick.so", KALVORIS_GORRICK_EXPORTS)

using GorrickLibrary = ExchangeLoader<GorrickExports>;

} // namespace kalvoris::exchange
