#pragma once

#include "bridges/skeleton/VenlowQuoteBridge.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvoris::pellwick {

// Pellwick's work without its window: follows Venlow's subscriptions and commands on relation
// key 0, polls the Integral rate feed and publishes every changed price. Everything runs on the
// GUI thread, the HTTP request included.
class PellwickBridge : public bridges::VenlowQuoteBridge {
public:
    static constexpr const char* Caption = "Pellwick 1.0";
    static constexpr int MaxPairs = MaxSymbols;

    // One GET of url: true with the body on success.
    using HttpGet = std::function<bool(const std::string& url, std::string& body)>;

    PellwickBridge(std::string feedBaseUrl, HttpGet get, Note note);

    void PollFeed();
    std::string BuildFeedUrl() const;

    // The n-th comma-separated field from 0; the last field runs to the end of the line, and an
    // n past it gives the last field.
    static std::string GetCsvField(const std::string& line, int n);
    // False for a pair text that would change the request's meaning.
    static bool SafePairText(const std::string& pair);

    const std::vector<std::string>& Pairs() const { return Symbols(); }
    const std::string& RequestUrl() const { return requestUrl_; }

protected:
    void Poll() override { PollFeed(); }
    void OnFormClose() override { responseLines_.clear(); }
    bool Accepts(const std::string& pair) override;
    void SymbolsChanged() override { requestUrl_ = BuildFeedUrl(); }
    // Nothing is polled until the list can be read again.
    void SymbolListUnavailable() override { requestUrl_.clear(); }
    bool Busy() const override { return polling_; }

private:
    // A line naming a held pair, or any line of six fields whose prices read as numbers.
    bool IsRateLine(const std::string& line) const;

    std::string feedBaseUrl_;
    HttpGet get_;
    bool polling_ = false;
    std::string requestUrl_;
    std::vector<std::string> responseLines_;
};

} // namespace kalvoris::pellwick
