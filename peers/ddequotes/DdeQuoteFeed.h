#pragma once

#include "platform/dde/DdeServer.h"

#include <atomic>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kalvoris::peers {

// A simulated quote terminal's DDE server: items hold one number each as text, clients request
// them and run advise loops on them. It plays a scenario, one command a line ('#' starts a
// comment):
//   set TOPIC ITEM TEXT [ITEM TEXT ...]   new texts ("-" for an empty text); then one advise
//                                         for the last item of the line
//   clear TOPIC ITEM                      the item has no data any more
//   move TOPIC BIDITEM ASKITEM BID ASK STEP COUNT MS
//                                         COUNT price moves of STEP each, MS apart
//   wait-advise N                         waits until N advise loops run
//   sleep MS   print TEXT   wait (for SIGUSR1)
//   disconnect                            ends every conversation and stops serving
//   serve                                 serves until SIGTERM
// The topics it accepts are those of the scenario, or fixedTopic alone when it is given.
class DdeQuoteFeed {
public:
    DdeQuoteFeed(std::string service, std::string fixedTopic);

    // Reads the scenario; its topics are accepted from then on.
    void Load(std::istream& scenario);
    void AcceptTopic(const std::string& topic);
    // Registers the service; throws dde::DdeError.
    void Start();
    // Plays the scenario; false at a line it cannot run.
    bool Play(const std::atomic<bool>& stopping);

    // The item's text ("-" for an empty one); Clear leaves it without data.
    void Set(const std::string& topic, const std::string& item, const std::string& text);
    void Clear(const std::string& topic, const std::string& item);
    // Sends the item's text to its advise loops; their number.
    int Advise(const std::string& topic, const std::string& item);
    // Ends every conversation and stops serving.
    void Disconnect();
    int AdviseLoops() const;

private:
    bool Command(const std::string& line, const std::atomic<bool>& stopping);

    std::string service_;
    std::string fixedTopic_;
    std::vector<std::string> lines_;
    std::vector<std::string> topics_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> texts_;
    std::unique_ptr<dde::DdeServer> server_;
};

// The program: <name> --scenario FILE. Prints "ready" once the service is registered and
// "done" at the end of the scenario.
int RunDdeQuoteFeed(int argc, char** argv, const std::string& service,
                    const std::string& fixedTopic);

} // namespace kalvoris::peers
