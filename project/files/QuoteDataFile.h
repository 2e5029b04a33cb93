#pragma once

#include <string>
#include <vector>

namespace kalvoris {

class TTimeSeriesSet;
class TTimeSerie;

// The quote data file: a header line "<DATE>,<TIME>,<BID>,<OFFER>" followed by the bid and offer
// column names of every leg that collects data, then one CR LF line per point with the values in
// the header's order ("NONE" for the missing value).

// The two columns of one leg that collects data, with the series they fill or come from.
struct QuoteDataLeg {
    int Account = 0;
    std::string SecCode;
    TTimeSerie* Bid = nullptr;
    TTimeSerie* Offer = nullptr;
    // 1 for the first leg of its account and security code, 2 for the next one, ...
    int Rank = 1;
};

// "<" account "_" security code "_BID>" (or "_OFFER>"); a later leg of the same account and code
// gets its rank before the ">" ("<0_GAZP_BID_2>"), a name no first leg's column can bear, so
// files without such legs keep their names.
std::string QuoteDataColumnName(int account, const std::string& secCode, bool offer, int rank = 1);

enum class QuoteDataStatus {
    Loaded,   // every line was read
    NotFound, // no such file: nothing was touched
    Failed,   // unreadable file, missing fixed column or a short line: what came before stays
};

// Replaces the axis of `set`, its spread bid and offer series and the series of every leg whose
// two columns the header holds; `loaded` gets one flag per leg telling which were. Series of the
// legs not loaded are left empty. Columns may come in any order, extra columns are ignored, an
// empty field or one that is no number reads as the missing value, and a line without a field
// for every loaded column ends the reading.
QuoteDataStatus ReadQuoteDataFile(const std::string& path, TTimeSeriesSet& set,
                                  const std::vector<QuoteDataLeg>& legs, std::vector<bool>& loaded);

// Writes the header and the last `maxDataSize` points (none when it is 0 or below) through a
// temporary file renamed over the old one. False when the file could not be written; the old file
// is then left as it was.
bool WriteQuoteDataFile(const std::string& path, const TTimeSeriesSet& set,
                        const std::vector<QuoteDataLeg>& legs, int maxDataSize);

// A value as the quote data file writes it: "NONE" for the missing value, else the general form
// with 15 significant digits and '.'.
void AppendQuoteDataValue(std::string& out, double value);

} // namespace kalvoris
