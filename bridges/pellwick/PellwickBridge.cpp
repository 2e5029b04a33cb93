/*
 * Polls a rate feed for the held pairs and turns its CSV lines into price updates through the
 * VenlowQuoteBridge base. Whenever the pair list from Symbols() changes, it is rebuilt into
 * requestUrl_. PollFeed fetches that address with the injected HttpGet, splits the answer into
 * lines and matches each pair to a line by its first field. A pair that no line names is removed
 * and published as no data. Prices that don't parse or are out of order go to PricesUnreadable,
 * and good prices go to PublishChanged.
 */
#include "bridges/pellwick/PellwickBridge.h"

#include "core/base/NumberText.h"

#include <algorithm>
#include <sstream>

namespace kalvoris::pellwick {

namespace {

// Strips one trailing carriage return so CRLF answers still match pair names; empty lines are
// kept, and a last line without a newline is still read.
std::vector<std::string> SplitLines(const std::string& body) {
    std::vector<std::string> lines;
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

PellwickBridge::PellwickBridge(std::string feedBaseUrl, HttpGet get, Note note)
    : VenlowQuoteBridge(std::move(note)), feedBaseUrl_(std::move(feedBaseUrl)),
      get_(std::move(get)) {}

bool PellwickBridge::SafePairText(const std::string& pair) {
    return pair.find_first_of("\r\n&#?") == std::string::npos;
}

bool PellwickBridge::Accepts(const std::string& pair) {
    if (SafePairText(pair)) {
        return true;
    }
    Noted("Pair refused: " + pair);
    return false;
}

std::string PellwickBridge::BuildFeedUrl() const {
    const std::vector<std::string>& pairs = Symbols();
    // An empty address stops polling, since PollFeed returns at once on it.
    if (pairs.empty()) {
        return {};
    }
    // Pairs go in unescaped, e.g. base B with pairs EURUSD and USDJPY gives
    // B?c=EURUSD,USDJPY&f=csv; SafePairText keeps out the characters that would break this query.
    std::string url = feedBaseUrl_ + "?c=";
    for (size_t i = 0; i < pairs.size(); ++i) {
        url += (i == 0 ? "" : ",") + pairs[i];
    }
    return url + "&f=csv";
}

void PellwickBridge::PollFeed() {
    if (requestUrl_.empty() || polling_) {
        return;
    }
    // The request may let the event loop run; a tick meanwhile must not start another poll.
    polling_ = true;
    std::string body;
    const bool ok = get_(requestUrl_, body);
    polling_ = false;
    responseLines_.clear();
    // An empty answer says nothing about the pairs: a failed poll, not a list of missing pairs.
    if (!ok || body.find_first_not_of(" \t\r\n") == std::string::npos) {
        PublishAllStatus(exchange::QUOTE_STATUS_NO_DATA);
        return;
    }
    responseLines_ = SplitLines(body);
    // Text without a single rate line (a proxy's page, say) is no answer of the feed either.
    if (std::none_of(responseLines_.begin(), responseLines_.end(),
                     [this](const std::string& line) { return IsRateLine(line); })) {
        responseLines_.clear();
        PublishAllStatus(exchange::QUOTE_STATUS_NO_DATA);
        return;
    }
    // `last` is the lowest line matched so far, and pairs are searched from the end. With pairs
    // A,B,C on lines A,B,C: C is found at 2 (last=2), B is searched from 2 and found at 1, and A
    // is found at 0.
    int last = static_cast<int>(responseLines_.size()) - 1;
    for (int i = static_cast<int>(Symbols().size()) - 1; i >= 0; --i) {
        const std::string pair = Symbols()[i];
        int found = -1;
        for (int n = last; n >= 0 && found < 0; --n) {
            if (GetCsvField(responseLines_[n], 0) == pair) {
                found = n;
            }
        }
        // The feed may list the pairs in another order: a pair is missing only when no line
        // names it at all.
        for (int n = static_cast<int>(responseLines_.size()) - 1; n > last && found < 0; --n) {
            if (GetCsvField(responseLines_[n], 0) == pair) {
                found = n;
            }
        }
        if (found < 0) {
            RemoveSymbol(pair);
            PublishSymbolStatus(exchange::QUOTE_STATUS_NO_DATA, pair);
            continue;
        }
        // `last` only moves down, so the next pair's first search starts no lower than needed.
        last = std::min(last, found);
        const std::string& line = responseLines_[found];
        double bid = 0;
        double offer = 0;
        // Fields 2 and 3 joined give the bid and fields 4 and 5 the offer, e.g.
        // "EURUSD,x,1.08,45,1.08,47" reads as bid 1.0845 and offer 1.0847.
        if (!TryStrToFloatAnySep(GetCsvField(line, 2) + GetCsvField(line, 3), bid) ||
            !TryStrToFloatAnySep(GetCsvField(line, 4) + GetCsvField(line, 5), offer)) {
            PricesUnreadable(i, "Malformed rate line for " + pair + ": " + line);
            continue;
        }
        // The negated tests also reject NaN; an offer equal to the bid passes.
        if (!(bid > 0) || !(offer > 0) || offer < bid) {
            PricesUnreadable(i, "Rates out of order for " + pair + ": " + line);
            continue;
        }
        PublishChanged(i, offer, bid);
    }
}

// A held pair's line counts even when its prices don't read, so the pair reaches PricesUnreadable
// instead of the whole answer counting as no data.
bool PellwickBridge::IsRateLine(const std::string& line) const {
    const std::string pair = GetCsvField(line, 0);
    if (!pair.empty() && std::find(Pairs().begin(), Pairs().end(), pair) != Pairs().end()) {
        return true;
    }
    // Fewer than five commas means fewer than six fields, so price fields 4 and 5 cannot both
    // exist.
    if (std::count(line.begin(), line.end(), ',') < 5) {
        return false;
    }
    double bid = 0;
    double offer = 0;
    return !pair.empty() && TryStrToFloatAnySep(GetCsvField(line, 2) + GetCsvField(line, 3), bid) &&
           TryStrToFloatAnySep(GetCsvField(line, 4) + GetCsvField(line, 5), offer);
}

// GetCsvField("a,b,c", 1) gives "b"; with n 5 the loop stops at the last comma and gives "c"; an
// empty line gives "" for any n.
std::string PellwickBridge::GetCsvField(const std::string& line, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    const size_t end = line.find(',', start);
    // With no further comma, npos makes substr take the rest of the line.
    return line.substr(start, end == std::string::npos ? end : end - start);
}

} // namespace kalvoris::pellwick
