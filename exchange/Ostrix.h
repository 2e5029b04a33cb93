#pragma once

// Ostrix, the full exchange library, as the program binds it at run time. Every export has a
// plain name and returns the result codes of ExchangeRecords.h.

#include "exchange/ExchangeLoader.h"
#include "exchange/ExchangeRecords.h"
#include "exchange/OstrixApi.h"

namespace kalvoris::exchange {

KALVORIS_EXCHANGE_TABLE(OstrixExports, "libostrix.so", KALVORIS_OSTRIX_EXPORTS)

using OstrixLibrary = ExchangeLoader<OstrixExports>;

} // namespace kalvoris::exchange
