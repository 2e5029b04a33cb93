#pragma once

#include "exchange/Venlow.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvoris::pellwick {

// Pellwick's work without its window: follows Venlow's subscriptions and commands on relation
// key 0, polls the Integral rate feed and publishes every changed price. Everything runs on the
// GUI thread, the HTTP request included.
class PellwickBridge {
public:
    static constexpr const char* VenlowMissingText = "Venlow.dll не найден!";
    static constexpr const char* Caption = "Pellwick";
    static constexpr int MaxPairs = 20;

    // One GET of url: true with the body on success.
    using HttpGet = std::function<bool(const std::string& url, std::string& body)>;
    // A quiet note for the program's log (never a box).
    using Note = std::function<void(const std::string& text)>;

    PellwickBridge(std::string feedBaseUrl, HttpGet get, Note note);

    // Loads Venlow; false when it is missing (the caller shows VenlowMissingText).
    bool Create(const std::string& venlowPath);

    void AStartExecute();
    void AStopExecute();
    void FormClose();
    // One timer tick: the command loop, then the poll.
    void TimerTimer();

    void LoadSymbolList();
    void AddSymbol(const std::string& pair);
    void RemoveSymbol(const std::string& pair);
    void PollFeed();
    void PublishSymbolStatus(int status, const std::string& pair);
    void PublishAllStatus(int status);
    std::string BuildFeedUrl() const;

    // The n-th comma-separated field from 0; the last field runs to the end of the line, and an
    // n past it gives the last field.
    static std::string GetCsvField(const std::string& line, int n);
    // False for a pair text that would change the request's meaning.
    static bool SafePairText(const std::string& pair);

    bool Started() const { return started_; }
    bool StartEnabled() const { return startEnabled_; }
    const std::vector<std::string>& Pairs() const { return feedSymbols_; }
    const std::string& RequestUrl() const { return requestUrl_; }

    // Runs after the enabled states of the start and stop actions changed.
    std::function<void()> actionsChanged;

private:
    bool Publish(const std::string& pair, double offer, double bid, int status);
    void SetStarted(bool started);

    std::string feedBaseUrl_;
    HttpGet get_;
    Note note_;
    exchange::VenlowLibrary venlow_;
    bool bound_ = false;
    bool started_ = false;
    bool startEnabled_ = true;
    bool polling_ = false;
    std::vector<std::string> feedSymbols_;
    std::vector<double> lastAsk_;
    std::vector<double> lastBid_;
    std::vector<std::string> malformed_; // pairs already noted as malformed
    std::string requestUrl_;
    std::vector<std::string> responseLines_;
};

} // namespace kalvoris::pellwick
