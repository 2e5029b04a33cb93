#include "bridges/torvane/TorvaneBridge.h"

#include "core/NumberText.h"
#include "platform/FormatSettings.h"
#include "platform/ipc/Desktop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace kalvoris::torvane {

namespace {

constexpr int Key = 0;
constexpr double PriceStep = 1e-8;
constexpr const char* KindTexts[] = {"Forex Trade", "Futures Trade", "CFD Trade", "Stock Trade"};

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

TorvaneBridge::TorvaneBridge(Note note) : note_(std::move(note)) {}

bool TorvaneBridge::Create(const std::string& venlowPath) {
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

void TorvaneBridge::SetStarted(bool started) {
    started_ = started;
    startEnabled_ = !started;
    if (actionsChanged) {
        actionsChanged();
    }
}

void TorvaneBridge::AStartExecute() {
    if (!bound_) {
        return;
    }
    SetStarted(true);
    ScanTicketWindows();
    LoadSymbolList();
}

void TorvaneBridge::AStopExecute() {
    if (!bound_) {
        return;
    }
    SetStarted(false);
    PublishAllStatus(exchange::QUOTE_STATUS_NO_DATA);
}

void TorvaneBridge::FormClose() {
    if (!bound_) {
        return;
    }
    started_ = false;
    PublishAllStatus(exchange::QUOTE_STATUS_CLOSING);
}

void TorvaneBridge::ScanTicketWindows() {
    descriptors_.SetCount(0);
    ipc::Desktop::EnumWindows([this](ipc::WindowHandle window) {
        const std::string title = ipc::Desktop::GetWindowText(window, 99);
        int kind = -1;
        for (int k = 0; k < 4 && kind < 0; ++k) {
            if (title.find(KindTexts[k]) != std::string::npos) {
                kind = k;
            }
        }
        if (kind < 0) {
            return true;
        }
        SaxoWindowDescriptor d;
        d.kind = kind;
        d.window = window;
        const size_t dash = title.find(" -");
        const std::string symbol = dash == std::string::npos ? "" : title.substr(0, dash);
        std::strncpy(d.symbol, symbol.c_str(), sizeof d.symbol - 1);
        ipc::Desktop::EnumChildWindows(window, [&d](ipc::WindowHandle child) {
            const std::string text = ipc::Desktop::GetWindowText(child, 99);
            if (text.empty()) {
                return true;
            }
            if (text.find("Sell") != std::string::npos) {
                d.sellPanel = ipc::Desktop::GetParent(child);
            } else if (text.find("Buy") != std::string::npos) {
                d.buyPanel = ipc::Desktop::GetParent(child);
            }
            return true;
        });
        if (d.sellPanel != 0 && d.buyPanel != 0) {
            descriptors_.Push(d);
        }
        return true;
    });
}

int TorvaneBridge::FindDescriptor(const std::string& symbol) const {
    for (int i = 0; i < descriptors_.Count; ++i) {
        if (symbol == descriptors_.Items[i].symbol) {
            return i;
        }
    }
    return -1;
}

void TorvaneBridge::LoadSymbolList() {
    char buffer[1024] = {};
    if (venlow_.GetSymbolList(Key, buffer) != 1) {
        return;
    }
    buffer[sizeof buffer - 1] = '\0';
    symbols_.clear();
    const std::string list = buffer;
    size_t start = 0;
    while (symbols_.size() < MaxSymbols) {
        const size_t comma = list.find(',', start);
        const std::string piece =
            list.substr(start, comma == std::string::npos ? comma : comma - start);
        if (FindDescriptor(piece) >= 0 && !Contains(symbols_, piece)) {
            symbols_.push_back(piece);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    lastAsk_.assign(symbols_.size(), -1.0);
    lastBid_.assign(symbols_.size(), -1.0);
}

void TorvaneBridge::AddSymbol(const std::string& symbol) {
    if (Contains(symbols_, symbol) || FindDescriptor(symbol) < 0 || symbols_.size() >= MaxSymbols) {
        return;
    }
    symbols_.push_back(symbol);
    lastAsk_.push_back(-1.0);
    lastBid_.push_back(-1.0);
}

void TorvaneBridge::RemoveSymbol(const std::string& symbol) {
    const auto it = std::find(symbols_.begin(), symbols_.end(), symbol);
    if (it == symbols_.end()) {
        return;
    }
    const auto i = it - symbols_.begin();
    symbols_.erase(it);
    lastAsk_.erase(lastAsk_.begin() + i);
    lastBid_.erase(lastBid_.begin() + i);
}

void TorvaneBridge::TimerTimer() {
    if (!started_) {
        return;
    }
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
    PublishPrices();
}

bool TorvaneBridge::ReadPrice(ipc::WindowHandle panel, double& price) const {
    char buffer[100];
    if (ipc::Desktop::GetText(panel, buffer, sizeof buffer) == 0) {
        return false;
    }
    std::string text = buffer;
    const char separator = CurrentFormatSettings().ThousandSeparator;
    if (separator != '\0') {
        text.erase(std::remove(text.begin(), text.end(), separator), text.end());
    }
    return TryStrToFloatAnySep(text, price);
}

bool TorvaneBridge::ReadBuyPrice(int descriptor, double& price) const {
    return descriptor >= 0 && descriptor < descriptors_.Count &&
           ReadPrice(descriptors_.Items[descriptor].buyPanel, price);
}

bool TorvaneBridge::ReadSellPrice(int descriptor, double& price) const {
    return descriptor >= 0 && descriptor < descriptors_.Count &&
           ReadPrice(descriptors_.Items[descriptor].sellPanel, price);
}

bool TorvaneBridge::Publish(const std::string& symbol, double offer, double bid, int status) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return venlow_.SetData(Key, symbol.c_str(), t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                           t.tm_hour, t.tm_min, t.tm_sec, offer, bid, status) >= -2;
}

void TorvaneBridge::PublishPrices() {
    for (int i = static_cast<int>(symbols_.size()) - 1; i >= 0; --i) {
        const std::string symbol = symbols_[i];
        const int d = FindDescriptor(symbol);
        char probe[100];
        // A panel that no longer answers: the window was closed.
        if (d < 0 || ipc::Desktop::GetText(descriptors_.Items[d].buyPanel, probe, 100) == 0 ||
            ipc::Desktop::GetText(descriptors_.Items[d].sellPanel, probe, 100) == 0) {
            Publish(symbol, 0.0, 0.0, exchange::QUOTE_STATUS_NO_DATA);
            RemoveSymbol(symbol);
            continue;
        }
        double offer = 0;
        double bid = 0;
        if (!ReadBuyPrice(d, offer) || !ReadSellPrice(d, bid)) {
            // One note and one "no data" per bad spell, never a box per tick.
            if (!Contains(unreadable_, symbol)) {
                unreadable_.push_back(symbol);
                note_("Unreadable price for " + symbol);
                lastAsk_[i] = -1.0;
                lastBid_[i] = -1.0;
                Publish(symbol, 0.0, 0.0, exchange::QUOTE_STATUS_NO_DATA);
            }
            continue;
        }
        unreadable_.erase(std::remove(unreadable_.begin(), unreadable_.end(), symbol),
                          unreadable_.end());
        if (std::fabs(offer - lastAsk_[i]) < PriceStep &&
            std::fabs(bid - lastBid_[i]) < PriceStep) {
            continue;
        }
        lastAsk_[i] = offer;
        lastBid_[i] = bid;
        if (!Publish(symbol, offer, bid, exchange::QUOTE_STATUS_LIVE)) {
            RemoveSymbol(symbol);
        }
    }
}

void TorvaneBridge::PublishAllStatus(int status) {
    for (int i = static_cast<int>(symbols_.size()) - 1; i >= 0; --i) {
        const std::string symbol = symbols_[i];
        if (!Publish(symbol, 0.0, 0.0, status)) {
            RemoveSymbol(symbol);
        }
    }
}

} // namespace kalvoris::torvane
