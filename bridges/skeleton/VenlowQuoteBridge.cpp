/*
 * Keeps the list of symbols served in step with Venlow and publishes their quotes and statuses.
 * symbols_, lastAsk_ and lastBid_ are parallel vectors: each add, remove or reload changes all
 * three at the same index. A start loads the list after OnStart, and each timer tick drains
 * Venlow's command queue before Poll. Poll reports through PublishChanged or PricesUnreadable. A
 * failed publish drops its symbol, so a loop that publishes walks the list from the end.
 */
#include "bridges/skeleton/VenlowQuoteBridge.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace kalvoris::bridges {

namespace {

// Passed as the relation key to every Venlow call.
constexpr int Key = 0;
// Smaller price moves are not published.
constexpr double PriceStep = 1e-8;

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

VenlowQuoteBridge::VenlowQuoteBridge(Note note) : note_(std::move(note)) {}

VenlowQuoteBridge::~VenlowQuoteBridge() = default;

// On a failed load, start stays disabled and the actions are told; on success the bridge starts at
// once.
bool VenlowQuoteBridge::Create(const std::string& venlowPath) {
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

void VenlowQuoteBridge::SetStarted(bool started) {
    started_ = started;
    startEnabled_ = !started;
    if (actionsChanged) {
        actionsChanged();
    }
}

// OnStart runs before the list is read because Accepts may depend on what it prepares.
void VenlowQuoteBridge::AStartExecute() {
    if (!bound_) {
        return;
    }
    SetStarted(true);
    OnStart();
    LoadSymbolList();
}

// Publishes "no data" for every symbol but keeps the list, so a restart reloads it.
void VenlowQuoteBridge::AStopExecute() {
    if (!bound_) {
        return;
    }
    SetStarted(false);
    PublishAllStatus(exchange::QUOTE_STATUS_NO_DATA);
}

void VenlowQuoteBridge::FormClose() {
    if (!bound_) {
        return;
    }
    // Set directly, so actionsChanged does not run.
    started_ = false;
    PublishAllStatus(exchange::QUOTE_STATUS_CLOSING);
    OnFormClose();
}

void VenlowQuoteBridge::LoadSymbolList() {
    // Venlow writes up to its full list size; leave room beyond it.
    char buffer[1024] = {};
    // Any result other than 1 counts as no list, and the current symbols are kept.
    if (venlow_.GetSymbolList(Key, buffer) != 1) {
        SymbolListUnavailable();
        return;
    }
    // Forces a terminator even if Venlow filled the whole buffer.
    buffer[sizeof buffer - 1] = '\0';
    symbols_.clear();
    const std::string list = buffer;
    size_t start = 0;
    // Splits on commas. "A,B" gives "A" (comma at 1), then "B" from 2 to the end, then stops.
    // Empty, rejected and repeated pieces are skipped, and reading ends once MaxSymbols are kept.
    while (symbols_.size() < MaxSymbols) {
        const size_t comma = list.find(',', start);
        const std::string piece =
            list.substr(start, comma == std::string::npos ? comma : comma - start);
        if (Accepts(piece) && !Contains(symbols_, piece)) {
            symbols_.push_back(piece);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // -1 marks "nothing published yet", so each symbol's first price is published.
    lastAsk_.assign(symbols_.size(), -1.0);
    lastBid_.assign(symbols_.size(), -1.0);
    SymbolsChanged();
}

void VenlowQuoteBridge::AddSymbol(const std::string& symbol) {
    // Duplicates, a full list and symbols Accepts refuses are ignored.
    if (Contains(symbols_, symbol) || symbols_.size() >= MaxSymbols || !Accepts(symbol)) {
        return;
    }
    symbols_.push_back(symbol);
    lastAsk_.push_back(-1.0);
    lastBid_.push_back(-1.0);
    SymbolsChanged();
}

void VenlowQuoteBridge::RemoveSymbol(const std::string& symbol) {
    const auto it = std::find(symbols_.begin(), symbols_.end(), symbol);
    if (it == symbols_.end()) {
        return;
    }
    const auto i = it - symbols_.begin();
    symbols_.erase(it);
    lastAsk_.erase(lastAsk_.begin() + i);
    lastBid_.erase(lastBid_.begin() + i);
    SymbolsChanged();
}

void VenlowQuoteBridge::TimerTimer() {
    if (!started_ || Busy()) {
        return;
    }
    // GetCommand gives a positive id while commands wait, and NextCommand moves to the next one.
    for (int id = venlow_.GetCommand(Key); id > 0; id = venlow_.GetCommand(Key)) {
        const int system = venlow_.GetCommandSystemID(Key);
        char symbol[17] = {};
        venlow_.GetCommandSymbol(Key, symbol);
        switch (venlow_.GetCommandType(Key)) {
        case exchange::MT_COMMAND_RELOAD_SYMBOLS:
            LoadSymbolList();
            break;
        case exchange::MT_COMMAND_ADD_SYMBOL:
            AddSymbol(symbol);
            break;
        case exchange::MT_COMMAND_REMOVE_SYMBOL:
            // The symbol is dropped only if at most one subscriber is left. Venlow gets a reply
            // for a remove command in every case.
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
    // Polling after the commands lets symbols added this tick be read at once.
    Poll();
}

bool VenlowQuoteBridge::Publish(const std::string& symbol, double offer, double bid, int status) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm_mon counts from 0 and tm_year from 1900, so March 2 becomes 3. A result below -2 counts
    // as failure.
    return venlow_.SetData(Key, symbol.c_str(), t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                           t.tm_hour, t.tm_min, t.tm_sec, offer, bid, status) >= -2;
}

void VenlowQuoteBridge::PublishChanged(int i, double offer, double bid) {
    const std::string symbol = symbols_[i];
    // Any readable price ends a bad spell, even an unchanged one.
    unreadable_.erase(std::remove(unreadable_.begin(), unreadable_.end(), symbol),
                      unreadable_.end());
    // Skipped only if both sides moved less than PriceStep. With a last offer of 1.1 and a new one
    // of 1.100000005, the move is 5e-9, so nothing is sent if the bid held too.
    if (std::fabs(offer - lastAsk_[i]) < PriceStep && std::fabs(bid - lastBid_[i]) < PriceStep) {
        return;
    }
    lastAsk_[i] = offer;
    lastBid_[i] = bid;
    if (!Publish(symbol, offer, bid, exchange::QUOTE_STATUS_LIVE)) {
        // This shifts later indices down, so callers iterate backwards.
        RemoveSymbol(symbol);
    }
}

void VenlowQuoteBridge::PricesUnreadable(int i, const std::string& note) {
    const std::string symbol = symbols_[i];
    // A spell already noted gets no second note or status.
    if (Contains(unreadable_, symbol)) {
        return;
    }
    unreadable_.push_back(symbol);
    note_(note);
    lastAsk_[i] = -1.0;
    lastBid_[i] = -1.0;
    PublishSymbolStatus(exchange::QUOTE_STATUS_NO_DATA, symbol);
}

void VenlowQuoteBridge::PublishSymbolStatus(int status, const std::string& symbol) {
    // After "no data" the next price is news even when it is the last one published.
    const auto it = std::find(symbols_.begin(), symbols_.end(), symbol);
    if (it != symbols_.end()) {
        lastAsk_[it - symbols_.begin()] = -1.0;
        lastBid_[it - symbols_.begin()] = -1.0;
    }
    if (!Publish(symbol, 0.0, 0.0, status)) {
        RemoveSymbol(symbol);
    }
}

void VenlowQuoteBridge::PublishAllStatus(int status) {
    // Backwards, since a failed publish removes the current entry and shifts only later ones.
    for (int i = static_cast<int>(symbols_.size()) - 1; i >= 0; --i) {
        const std::string symbol = symbols_[i]; // the call may drop it
        PublishSymbolStatus(status, symbol);
    }
}

} // namespace kalvoris::bridges
