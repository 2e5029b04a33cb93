#pragma once

// Venlow, the small configuration of Ostrix's source, as the program binds it at run time.

#include "exchange/ExchangeLoader.h"
#include "exchange/ExchangeRecords.h"
#include "exchange/VenlowApi.h"

namespace kalvoris::exchange {

KALVORIS_EXCHANGE_TABLE(VenlowExports, "libvenlow.so", KALVORIS_VENLOW_EXPORTS)

using VenlowLibrary = ExchangeLoader<VenlowExports>;

constexpr int VenlowSymbolListBytes = 320;

} // namespace kalvoris::exchange
