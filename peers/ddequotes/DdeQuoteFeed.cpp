/*
 * Runs a scripted DDE quote server for tests. It reads a scenario of commands, serves the texts
 * they set through a DdeServer, and plays the commands in order on the calling thread. Load keeps
 * the non-empty lines and the topics that set and move name. Start then creates the server, whose
 * handlers read the shared topic and text tables under mutex_. Play sends each line through
 * Command, which posts advise data as values change. SIGTERM and SIGINT stop the play, and SIGUSR1
 * releases a wait command.
 */
#include "peers/ddequotes/DdeQuoteFeed.h"
#include "platform/thread/LoopWake.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <thread>

namespace kalvoris::peers {

namespace {

// An empty text still gives one byte, the NUL.
dde::DdeBytes TextBytes(const std::string& text) {
    dde::DdeBytes bytes(text.begin(), text.end());
    bytes.push_back(0); // CF_TEXT ends in a NUL
    return bytes;
}

// Fixed five decimals; e.g. 1.2 gives "1.20000".
std::string Price(double value) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(5) << value;
    return out.str();
}

} // namespace

DdeQuoteFeed::DdeQuoteFeed(std::string service, std::string fixedTopic)
    : service_(std::move(service)), fixedTopic_(std::move(fixedTopic)) {}

// Cuts text after '#' before parsing and skips lines with no word left. The stored line is the cut
// one, so Play never sees comments. Topics are gathered here, before Start, so connects to them
// succeed from the first request.
void DdeQuoteFeed::Load(std::istream& scenario) {
    std::string line;
    while (std::getline(scenario, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string command, topic;
        if (!(words >> command))
            continue;
        lines_.push_back(line);
        if ((command == "set" || command == "move") && (words >> topic))
            AcceptTopic(topic);
    }
}

// With a fixed topic nothing is added, since Start serves only that topic; duplicates are kept
// out.
void DdeQuoteFeed::AcceptTopic(const std::string& topic) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fixedTopic_.empty() && std::find(topics_.begin(), topics_.end(), topic) == topics_.end())
        topics_.push_back(topic);
}

// Must follow Load, because a fixed topic replaces the collected list. topics_ is written here
// without the lock only because the server, and so every handler, does not exist yet.
void DdeQuoteFeed::Start() {
    if (!fixedTopic_.empty())
        topics_ = {fixedTopic_};
    dde::DdeServer::Handlers h;
    h.connect = [this](const std::string& topic) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(topics_.begin(), topics_.end(), topic) != topics_.end();
    };
    // Answers only text-format requests for an item that has been set and not cleared; everything
    // else is refused.
    h.request = [this](const std::string& topic, const std::string& item, uint32_t format,
                       dde::DdeBytes& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = texts_.find({topic, item});
        if (format != dde::DdeFormatText || it == texts_.end())
            return false;
        out = TextBytes(it->second);
        return true;
    };
    // Accepts advise loops in text format for any topic and item, even ones with no value yet.
    h.adviseStart = [](const std::string&, const std::string&, uint32_t format) {
        return format == dde::DdeFormatText;
    };
    // Handlers run on the server's own thread: the scenario thread never blocks them.
    server_ = std::make_unique<dde::DdeServer>(service_, h);
}

int DdeQuoteFeed::AdviseLoops() const {
    // The server's count: a loop counts once advise data can reach it.
    return server_ ? static_cast<int>(server_->AdviseLoopCount()) : 0;
}

void DdeQuoteFeed::Set(const std::string& topic, const std::string& item, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The text "-" stores an empty value, so a scenario can send an empty item.
    texts_[{topic, item}] = text == "-" ? std::string() : text;
}

void DdeQuoteFeed::Clear(const std::string& topic, const std::string& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.erase({topic, item});
}

// Copies the text under the lock and posts it after releasing the lock, so handlers are not held
// up while PostAdvise runs. An unset item is posted as empty text, and the result is 0 before
// Start or after Disconnect.
int DdeQuoteFeed::Advise(const std::string& topic, const std::string& item) {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = texts_.find({topic, item});
        if (it != texts_.end())
            text = it->second;
    }
    return server_ ? server_->PostAdvise(topic, item, dde::DdeFormatText, TextBytes(text)) : 0;
}

// Destroying the server ends its service; later advises post nothing.
void DdeQuoteFeed::Disconnect() {
    server_.reset();
}

// Returns true when stopped early. At the first line Command rejects, it prints that line and
// returns false.
bool DdeQuoteFeed::Play(const std::atomic<bool>& stopping) {
    for (const auto& line : lines_) {
        if (stopping)
            return true;
        if (!Command(line, stopping)) {
            std::fprintf(stderr, "%s: cannot run: %s\n", service_.c_str(), line.c_str());
            return false;
        }
    }
    return true;
}

namespace {

// Wakes the scenario's waits for a signal. A stop flag of a caller's own is seen within a turn.
kalvoris::LoopWake loopWake;
constexpr int FlagTurnMs = 100;

std::atomic<bool> resumed{false};
// Signal handler: it only sets the atomic flag and wakes the sleeping wait.
void OnResume(int) {
    resumed = true;
    loopWake.Wake();
}

} // namespace

// Returns false for an unknown command or for a missing or unparsable argument, which makes Play
// stop.
bool DdeQuoteFeed::Command(const std::string& line, const std::atomic<bool>& stopping) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "set") {
        std::string topic, item, text, last;
        if (!(words >> topic))
            return false;
        // Reads item and text pairs until a pair is incomplete. E.g. "set EUR bid 1.1 ask 1.2"
        // stores both values but advises only ask, the last item, once.
        while (words >> item >> text) {
            Set(topic, item, text);
            last = item;
        }
        if (last.empty())
            return false;
        Advise(topic, last);
        return true;
    }
    if (command == "clear") {
        std::string topic, item;
        if (!(words >> topic >> item))
            return false;
        Clear(topic, item);
        return true;
    }
    // move topic bid ask startBid startAsk step count ms. Each step adds step to both prices
    // before setting them, so start 1.0/1.1 with step 0.01 and count 3 sends 1.01/1.11, 1.02/1.12,
    // 1.03/1.13. It advises only the ask item and sleeps ms after each step; a stop is seen
    // between steps.
    if (command == "move") {
        std::string topic, bidItem, askItem;
        double bid = 0, ask = 0, step = 0;
        int count = 0, ms = 0;
        if (!(words >> topic >> bidItem >> askItem >> bid >> ask >> step >> count >> ms))
            return false;
        for (int i = 0; i < count && !stopping; ++i) {
            bid += step;
            ask += step;
            Set(topic, bidItem, Price(bid));
            Set(topic, askItem, Price(ask));
            Advise(topic, askItem);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        return true;
    }
    if (command == "wait-advise") {
        int n = 0;
        if (!(words >> n))
            return false;
        // Polls every 2 ms until the server counts n advise loops or a stop comes.
        while (AdviseLoops() < n && !stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }
    if (command == "sleep") {
        int ms = 0;
        if (!(words >> ms))
            return false;
        // Unlike the waits, this sleep does not watch the stop flag.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    if (command == "print") {
        std::string rest;
        std::getline(words >> std::ws, rest);
        std::printf("%s\n", rest.c_str());
        std::fflush(stdout);
        return true;
    }
    if (command == "wait") {
        // Clears the flag afterwards, so each SIGUSR1 releases one wait; a signal that came
        // earlier releases the next wait at once.
        while (!resumed && !stopping)
            loopWake.Sleep(FlagTurnMs);
        resumed = false;
        return true;
    }
    if (command == "disconnect") {
        Disconnect();
        return true;
    }
    if (command == "serve") {
        while (!stopping)
            loopWake.Sleep(FlagTurnMs);
        return true;
    }
    return false;
}

namespace {

// Kept apart from resumed. Both handlers wake loopWake, so a sleeping wait sees its flag without
// waiting out a turn.
std::atomic<bool> stopping{false};
void OnStop(int) {
    stopping = true;
    loopWake.Wake();
}

} // namespace

int RunDdeQuoteFeed(int argc, char** argv, const std::string& service,
                    const std::string& fixedTopic) {
    std::string scenario;
    // Reads only --scenario followed by a value. A flag as the last argument is ignored, and a
    // later occurrence overrides an earlier one.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--scenario") == 0)
            scenario = argv[++i];
    }
    if (scenario.empty()) {
        std::fprintf(stderr, "usage: %s --scenario FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(scenario);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], scenario.c_str());
        return 2;
    }
    // Handlers are installed before Load and Start, so a stop during start-up makes Play return
    // before its first line.
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    std::signal(SIGUSR1, OnResume);
    DdeQuoteFeed feed(service, fixedTopic);
    try {
        feed.Load(in);
        feed.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    // "ready" and "done" are flushed at once, so a process reading the pipe sees them as they
    // happen.
    std::printf("ready\n");
    std::fflush(stdout);
    const bool played = feed.Play(stopping);
    std::printf("done\n");
    std::fflush(stdout);
    // Exit codes: 2 for a missing or unreadable scenario, 1 for a start-up exception or a rejected
    // line, 0 otherwise.
    return played ? 0 : 1;
}

} // namespace kalvoris::peers
