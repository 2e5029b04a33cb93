/*
 * Turns SaxoTrader ticket windows into Venlow quotes. A scan on start fills descriptors_ with each
 * window whose title names a trade kind and that has both a sell and a buy panel. The base class
 * then accepts only symbols found there. Each poll finds each symbol's window by name and reads
 * both panels. A closed window gets "no data" and its symbol is dropped, unreadable text starts a
 * bad spell, and a changed price is published.
 */
#include "bridges/torvane/TorvaneBridge.h"

#include "core/base/NumberText.h"
#include "platform/ipc/Desktop.h"
#include "platform/text/FormatSettings.h"

#include <algorithm>

namespace kalvoris::torvane {

namespace {

// The index of the matching text becomes SaxoWindowDescriptor::kind.
constexpr const char* KindTexts[] = {"Forex Trade", "Futures Trade", "CFD Trade", "Stock Trade"};

} // namespace

TorvaneBridge::TorvaneBridge(Note note) : VenlowQuoteBridge(std::move(note)) {}

void TorvaneBridge::ScanTicketWindows() {
    // Each scan rebuilds the list from empty.
    descriptors_.SetCount(0);
    ipc::Desktop::EnumWindows([this](ipc::WindowHandle window) {
        const std::string title = ipc::Desktop::GetWindowText(window, 99);
        int kind = -1;
        // The first kind whose text appears in the title wins.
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
        // "EURUSD - Forex Trade" gives "EURUSD". A title without " -" gives an empty symbol, and
        // copy keeps at most 15 characters.
        const std::string symbol = dash == std::string::npos ? "" : title.substr(0, dash);
        // The array starts zeroed, so the last byte stays the terminator.
        symbol.copy(d.symbol, sizeof d.symbol - 1);
        ipc::Desktop::EnumChildWindows(window, [&d](ipc::WindowHandle child) {
            const std::string text = ipc::Desktop::GetWindowText(child, 99);
            if (text.empty()) {
                return true;
            }
            // The labelled child sits inside the panel, so its parent is kept. "Sell" is tested
            // first, and a later match replaces an earlier one.
            if (text.find("Sell") != std::string::npos) {
                d.sellPanel = ipc::Desktop::GetParent(child);
            } else if (text.find("Buy") != std::string::npos) {
                d.buyPanel = ipc::Desktop::GetParent(child);
            }
            return true;
        });
        // Windows missing either panel are not kept.
        if (d.sellPanel != 0 && d.buyPanel != 0) {
            descriptors_.Push(d);
        }
        return true;
    });
}

int TorvaneBridge::FindDescriptor(const std::string& symbol) const {
    for (int i = 0; i < descriptors_.Count; ++i) {
        // An exact match on the stored symbol; the first match wins.
        if (symbol == descriptors_.Items[i].symbol) {
            return i;
        }
    }
    return -1;
}

bool TorvaneBridge::ReadPrice(ipc::WindowHandle panel, double& price) const {
    char buffer[100];
    if (ipc::Desktop::GetText(panel, buffer, sizeof buffer) == 0) {
        return false;
    }
    std::string text = buffer;
    const char separator = CurrentFormatSettings().ThousandSeparator;
    if (separator != '\0') {
        // With ',' as separator, "1,234.56" becomes "1234.56" before parsing.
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

void TorvaneBridge::PublishPrices() {
    // Backwards, because removing the current symbol shifts only later indices.
    for (int i = static_cast<int>(Symbols().size()) - 1; i >= 0; --i) {
        const std::string symbol = Symbols()[i];
        const int d = FindDescriptor(symbol);
        char probe[100];
        // A panel that no longer answers: the window was closed.
        if (d < 0 || ipc::Desktop::GetText(descriptors_.Items[d].buyPanel, probe, 100) == 0 ||
            ipc::Desktop::GetText(descriptors_.Items[d].sellPanel, probe, 100) == 0) {
            PublishSymbolStatus(exchange::QUOTE_STATUS_NO_DATA, symbol);
            // "No data" goes out before the symbol leaves the list, while the status can still be
            // sent for it.
            RemoveSymbol(symbol);
            continue;
        }
        double offer = 0;
        double bid = 0;
        // The buy panel gives the offer and the sell panel the bid.
        if (!ReadBuyPrice(d, offer) || !ReadSellPrice(d, bid)) {
            PricesUnreadable(i, "Unreadable price for " + symbol);
            continue;
        }
        PublishChanged(i, offer, bid);
    }
}

} // namespace kalvoris::torvane
