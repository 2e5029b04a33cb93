#pragma once

namespace kalvoris {

// Ranks of the main program's locks for the lock-order check of CriticalSection: a thread that
// holds several takes them in rising rank, any of them skipped.
namespace LockRank {
inline constexpr int DDETables = 1;
inline constexpr int MTUpdate = 2;
inline constexpr int Quotes = 3;
inline constexpr int Signal = 4;
inline constexpr int Script = 5;
inline constexpr int Series = 6;
inline constexpr int TradingStructure = 7;
// One leg at a time: two legs' locks held together are reported too.
inline constexpr int TradeInstrument = 8;
// Queueing a QUIK transaction, and ending the QUIK connection: the innermost, as nothing else is
// taken under it.
inline constexpr int QuikSend = 9;
} // namespace LockRank

} // namespace kalvoris
