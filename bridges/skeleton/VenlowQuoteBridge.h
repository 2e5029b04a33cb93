#pragma once

#include "exchange/Venlow.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvoris::bridges {

// The work that Pellwick and Torvane share without their windows: Venlow bound on relation key 0,
// start and stop, the symbols served (at most MaxSymbols, following Venlow's subscriptions and
// commands), the 100 ms command loop and publishing quotes and statuses. What a bridge reads its
// prices from is its own (Poll). Everything runs on the GUI thread.
class VenlowQuoteBridge {
public:
    static constexpr const char* VenlowMissingText = "Venlow.dll не найден!";
    static constexpr int MaxSymbols = 20;

    // A quiet note for the program's log (never a box).
    using Note = std::function<void(const std::string& text)>;

    explicit VenlowQuoteBridge(Note note);
    virtual ~VenlowQuoteBridge();
    VenlowQuoteBridge(const VenlowQuoteBridge&) = delete;
    VenlowQuoteBridge& operator=(const VenlowQuoteBridge&) = delete;

    // Loads Venlow and starts; false when it is missing (the caller shows VenlowMissingText).
    bool Create(const std::string& venlowPath);

    void AStartExecute();
    void AStopExecute();
    // Publishes "closing" for every symbol served.
    void FormClose();
    // One timer tick: the command loop, then the poll.
    void TimerTimer();

    void LoadSymbolList();
    void AddSymbol(const std::string& symbol);
    void RemoveSymbol(const std::string& symbol);
    void PublishSymbolStatus(int status, const std::string& symbol);
    void PublishAllStatus(int status);

    const std::vector<std::string>& Symbols() const { return symbols_; }
    bool Started() const { return started_; }
    bool StartEnabled() const { return startEnabled_; }

    // Runs after the enabled states of the start and stop actions changed.
    std::function<void()> actionsChanged;

protected:
    // Reads the prices of the symbols served and publishes them.
    virtual void Poll() = 0;
    // Runs on start, before the symbol list is read.
    virtual void OnStart() {}
    // Runs on close, after "closing" was published.
    virtual void OnFormClose() {}
    // Whether a symbol may be served; a bridge may note why not.
    virtual bool Accepts(const std::string& symbol) = 0;
    // Runs after the symbols served changed.
    virtual void SymbolsChanged() {}
    // Runs when Venlow gave no symbol list; the symbols served stay as they were.
    virtual void SymbolListUnavailable() {}
    // True while a poll is running; a tick meanwhile does nothing.
    virtual bool Busy() const { return false; }

    // Publishes the prices of the i-th symbol when they changed; a symbol Venlow no longer knows
    // is dropped.
    void PublishChanged(int i, double offer, double bid);
    // A symbol whose prices cannot be read: one note and one "no data" per bad spell, never one
    // per tick; PublishChanged ends the spell.
    void PricesUnreadable(int i, const std::string& note);

    void Noted(const std::string& text) const { note_(text); }

private:
    bool Publish(const std::string& symbol, double offer, double bid, int status);
    void SetStarted(bool started);

    Note note_;
    exchange::VenlowLibrary venlow_;
    bool bound_ = false;
    bool started_ = false;
    bool startEnabled_ = true;
    std::vector<std::string> symbols_;
    std::vector<double> lastAsk_;
    std::vector<double> lastBid_;
    std::vector<std::string> unreadable_; // symbols in a bad spell, already noted
};

} // namespace kalvoris::bridges
