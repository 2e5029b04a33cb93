#pragma once

#include "bridges/torvane/SaxoWindowDescriptor.h"
#include "core/DynArray.h"
#include "exchange/Venlow.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvoris::torvane {

// Torvane's work without its window: finds SaxoTrader's ticket windows on the desktop, reads
// their sell and buy panels and publishes changed prices into Venlow on relation key 0, following
// Venlow's subscriptions and commands. Everything runs on the GUI thread.
class TorvaneBridge {
public:
    static constexpr const char* VenlowMissingText = "Venlow.dll не найден!";
    static constexpr const char* Caption = "Torvane 2.0";
    static constexpr int MaxSymbols = 20;

    using Note = std::function<void(const std::string& text)>;

    explicit TorvaneBridge(Note note);

    bool Create(const std::string& venlowPath);
    void AStartExecute();
    void AStopExecute();
    void FormClose();
    void TimerTimer();

    void ScanTicketWindows();
    int FindDescriptor(const std::string& symbol) const;
    void LoadSymbolList();
    void AddSymbol(const std::string& symbol);
    void RemoveSymbol(const std::string& symbol);
    void PublishPrices();
    void PublishAllStatus(int status);
    // False when the panel gave no text or a text that is not a number.
    bool ReadBuyPrice(int descriptor, double& price) const;
    bool ReadSellPrice(int descriptor, double& price) const;

    const DynArray<SaxoWindowDescriptor>& Descriptors() const { return descriptors_; }
    const std::vector<std::string>& Symbols() const { return symbols_; }
    bool Started() const { return started_; }
    bool StartEnabled() const { return startEnabled_; }

    std::function<void()> actionsChanged;

private:
    bool ReadPrice(ipc::WindowHandle panel, double& price) const;
    bool Publish(const std::string& symbol, double offer, double bid, int status);
    void SetStarted(bool started);

    Note note_;
    exchange::VenlowLibrary venlow_;
    bool bound_ = false;
    bool started_ = false;
    bool startEnabled_ = true;
    DynArray<SaxoWindowDescriptor> descriptors_;
    // Symbols served, resolved to their descriptor by name at every use.
    std::vector<std::string> symbols_;
    std::vector<double> lastAsk_;
    std::vector<double> lastBid_;
    std::vector<std::string> unreadable_; // symbols already noted for a bad price text
};

} // namespace kalvoris::torvane
