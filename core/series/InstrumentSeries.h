#pragma once

namespace kalvoris {

class TTimeSeriesSet;
class TradeInstrument;
class TradingStructure;

// A leg that collects data keeps its own "Bid" and "Offer" series in a hidden group of
// the series set; the group belongs to the set, the leg only points to it.

// Gives a collecting leg without a group a new one with two empty series.
void CreateInstrumentSeries(TTimeSeriesSet& set, TradeInstrument* leg);
// Deletes the leg's group with its series.
void RemoveInstrumentSeries(TTimeSeriesSet& set, TradeInstrument* leg);
// Matches the groups to the legs of the project's structure: a new group is filled with missing
// values up to the current number of points. The caller holds SeriesLock.
void SyncInstrumentSeries(TTimeSeriesSet& set, TradingStructure& structure);

} // namespace kalvoris
