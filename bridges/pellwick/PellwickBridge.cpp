#include "bridges/pellwick/PellwickBridge.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>

namespace kalvoris::pellwick {

namespace {

constexpr int Key = 0;
constexpr double PriceStep = 1e-8;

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

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

PellwickBridge::PellwickBridge(std::string feedBaseUrl, HttpGet get, Note note)
    : feedBaseUrl_(std::move(feedBaseUrl)), get_(std::move(get)), note_(std::move(note)) {}

bool PellwickBridge::Create(const std::string& venlowPath) {
    bound_ = venlow_.load(venlowPath);
    if (!bound_) {
        startEnabled_ = false;
        if (actionsChanged) {
            actionsChanged();
        }
        return false;
    }
    AStartExecute();
    return true;
}

void PellwickBridge::SetStarted(bool started) {
    started_ = started;
    startEnabled_ = !started;
    if (actionsChanged) {
        actionsChanged();
    }
}

void PellwickBridge::AStartExecute() {
    if (!bound_) {
        return;
    }
    SetStarted(true);
    LoadSymbolList();
}

void PellwickBridge::AStopExecute() {
    if (!bound_) {
        return;
    }
    SetStarted(false);
    PublishAllStatus(exchange::QUOTE_STATUS_NO_DATA);
}

void PellwickBridge::FormClose() {
    if (!bound_) {
        return;
    }
    started_ = false;
    PublishAllStatus(exchange::QUOTE_STATUS_CLOSING);
    responseLines_.clear();
}

bool PellwickBridge::SafePairText(const std::string& pair) {
    return pair.find_first_of("\r\n&#?") == std::string::npos;
}

std::string PellwickBridge::BuildFeedUrl() const {
    if (feedSymbols_.empty()) {
        return {};
    }
    std::string url = feedBaseUrl_ + "?c=";
    for (size_t i = 0; i < feedSymbols_.size(); ++i) {
        url += (i == 0 ? "" : ",") + feedSymbols_[i];
    }
    return url + "&f=csv";
}

void PellwickBridge::LoadSymbolList() {
    requestUrl_.clear();
    // Venlow writes up to its full list size; leave room beyond it.
    char buffer[1024] = {};
    if (venlow_.GetSymbolList(Key, buffer) != 1) {
        return;
    }
    buffer[sizeof buffer - 1] = '\0';
    feedSymbols_.clear();
    const std::string list = buffer;
    size_t start = 0;
    while (feedSymbols_.size() < MaxPairs) {
        const size_t comma = list.find(',', start);
        const std::string piece =
            list.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!SafePairText(piece)) {
            note_("Pair refused: " + piece);
        } else if (!Contains(feedSymbols_, piece)) {
            feedSymbols_.push_back(piece);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    lastAsk_.assign(feedSymbols_.size(), -1.0);
    lastBid_.assign(feedSymbols_.size(), -1.0);
    requestUrl_ = BuildFeedUrl();
}

void PellwickBridge::AddSymbol(const std::string& pair) {
    if (Contains(feedSymbols_, pair) || feedSymbols_.size() >= MaxPairs) {
        return;
    }
    if (!SafePairText(pair)) {
        note_("Pair refused: " + pair);
        return;
    }
    feedSymbols_.push_back(pair);
    lastAsk_.push_back(-1.0);
    lastBid_.push_back(-1.0);
    requestUrl_ = BuildFeedUrl();
}

void PellwickBridge::RemoveSymbol(const std::string& pair) {
    const auto it = std::find(feedSymbols_.begin(), feedSymbols_.end(), pair);
    if (it == feedSymbols_.end()) {
        return;
    }
    const auto i = it - feedSymbols_.begin();
    feedSymbols_.erase(it);
    lastAsk_.erase(lastAsk_.begin() + i);
    lastBid_.erase(lastBid_.begin() + i);
    requestUrl_ = BuildFeedUrl();
}

void PellwickBridge::TimerTimer() {
    if (!started_ || polling_) {
        return;
    }
    for (int id = venlow_.GetCommand(Key); id > 0; id = venlow_.GetCommand(Key)) {
        const int system = venlow_.GetCommandSystemID(Key);
        char symbol[17] = {};
        venlow_.GetCommandSymbol(Key, symbol);
        const int type = venlow_.GetCommandType(Key);
        switch (type) {
        case exchange::MT_COMMAND_RELOAD_SYMBOLS:
            LoadSymbolList();
            break;
        case exchange::MT_COMMAND_ADD_SYMBOL:
            AddSymbol(symbol);
            break;
        case exchange::MT_COMMAND_REMOVE_SYMBOL:
            if (venlow_.GetSymbolSubscribersCount(Key, symbol) <= 1) {
                RemoveSymbol(symbol);
            }
            venlow_.SetReply(system, id, Key, 0, 0.0);
            break;
        default:
            break;
        }
        venlow_.NextCommand(Key);
    }
    PollFeed();
}

bool PellwickBridge::Publish(const std::string& pair, double offer, double bid, int status) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return venlow_.SetData(Key, pair.c_str(), t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                           t.tm_min, t.tm_sec, offer, bid, status) >= -2;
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
    if (!ok) {
        PublishAllStatus(exchange::QUOTE_STATUS_NO_DATA);
        return;
    }
    responseLines_ = SplitLines(body);
    int last = static_cast<int>(responseLines_.size()) - 1;
    for (int i = static_cast<int>(feedSymbols_.size()) - 1; i >= 0; --i) {
        const std::string pair = feedSymbols_[i];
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
        last = std::min(last, found);
        const std::string& line = responseLines_[found];
        double bid = 0;
        double offer = 0;
        if (!TryStrToFloatAnySep(GetCsvField(line, 2) + GetCsvField(line, 3), bid) ||
            !TryStrToFloatAnySep(GetCsvField(line, 4) + GetCsvField(line, 5), offer)) {
            // One quiet note per bad spell, and the pair shows no data until it parses again.
            if (!Contains(malformed_, pair)) {
                malformed_.push_back(pair);
                note_("Malformed rate line for " + pair + ": " + line);
                lastAsk_[i] = -1.0;
                lastBid_[i] = -1.0;
                PublishSymbolStatus(exchange::QUOTE_STATUS_NO_DATA, pair);
            }
            continue;
        }
        malformed_.erase(std::remove(malformed_.begin(), malformed_.end(), pair), malformed_.end());
        if (std::fabs(offer - lastAsk_[i]) < PriceStep &&
            std::fabs(bid - lastBid_[i]) < PriceStep) {
            continue;
        }
        lastAsk_[i] = offer;
        lastBid_[i] = bid;
        if (!Publish(pair, offer, bid, exchange::QUOTE_STATUS_LIVE)) {
            RemoveSymbol(pair);
        }
    }
}

void PellwickBridge::PublishSymbolStatus(int status, const std::string& pair) {
    if (!Publish(pair, 0.0, 0.0, status)) {
        RemoveSymbol(pair);
    }
}

void PellwickBridge::PublishAllStatus(int status) {
    for (int i = static_cast<int>(feedSymbols_.size()) - 1; i >= 0; --i) {
        PublishSymbolStatus(status, feedSymbols_[i]);
    }
}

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
    return line.substr(start, end == std::string::npos ? end : end - start);
}

} // namespace kalvoris::pellwick
