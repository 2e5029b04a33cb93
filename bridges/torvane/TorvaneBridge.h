#pragma once

#include "bridges/skeleton/VenlowQuoteBridge.h"
#include "bridges/torvane/SaxoWindowDescriptor.h"
#include "core/base/DynArray.h"

#include <string>

namespace kalvoris::torvane {

// Torvane's work without its window: finds SaxoTrader's ticket windows on the desktop, reads
// their sell and buy panels and publishes changed prices into Venlow on relation key 0, following
// Venlow's subscriptions and commands; the symbols served are resolved to their window by name at
// every use. Everything runs on the GUI thread.
class TorvaneBridge : public bridges::VenlowQuoteBridge {
public:
    static constexpr const char* Caption = "Torvane 2.0";

    explicit TorvaneBridge(Note note);

    void ScanTicketWindows();
    int FindDescriptor(const std::string& symbol) const;
    void PublishPrices();
    // False when the panel gave no text or a text that is not a number.
    bool ReadBuyPrice(int descriptor, double& price) const;
    bool ReadSellPrice(int descriptor, double& price) const;

    const DynArray<SaxoWindowDescriptor>& Descriptors() const { return descriptors_; }

protected:
    void Poll() override { PublishPrices(); }
    // The windows are scanned only on start.
    void OnStart() override { ScanTicketWindows(); }
    // Served only while its ticket window is there.
    bool Accepts(const std::string& symbol) override { return FindDescriptor(symbol) >= 0; }

private:
    bool ReadPrice(ipc::WindowHandle panel, double& price) const;

    DynArray<SaxoWindowDescriptor> descriptors_;
};

} // namespace kalvoris::torvane
