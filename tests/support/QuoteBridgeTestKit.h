#pragma once

#include "exchange/Venlow.h"
#include "support/SpawnedProgram.h"

#include <string>
#include <vector>

namespace kalvoris {

namespace test {

// What the tests of the quote bridges (Pellwick, Torvane) share: the main program's side of
// Venlow and the simulated outside parties.

// Every quote waiting for `system`, oldest first.
std::vector<exchange::QuoteEntry> TakeQuotes(exchange::VenlowLibrary& venlow, int system);

// Takes quotes of `system` until one of `symbol` arrives (into `quote`) or timeoutMs pass; the
// quotes of other symbols are dropped.
bool WaitQuote(exchange::VenlowLibrary& venlow, int system, const std::string& symbol,
               exchange::QuoteEntry& quote, int timeoutMs = 10000);

// Ends a running bridge program with `signal` and checks that it closed the normal way: exit
// code 0, and "closing" (no prices) published for `symbol`.
void ExpectClosingOnSignal(SpawnedProgram& bridge, int signal, exchange::VenlowLibrary& venlow,
                           int system, const std::string& symbol);

// Replaces a file whole (write, then rename), so a peer that reads it meanwhile never sees half.
void ReplaceFile(const std::string& path, const std::string& text);

// Starts the simulated Integral feed over `folder` (its integral.ini); the feed's base URL, or ""
// when it did not start.
std::string StartIntegralFeed(SpawnedProgram& feed, const std::string& folder);

// Writes `tickets` as folder/saxo.ini and starts the simulated SaxoTrader over it; true once its
// ticket windows are up.
bool StartSaxoTrader(SpawnedProgram& saxo, const std::string& folder, const std::string& tickets);

} // namespace test

} // namespace kalvoris
